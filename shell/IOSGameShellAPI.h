#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/IOSGameShellLogin.h"
#include "shell/ISDKDelegate.h"

// The shell's service object: holds the SDK delegate (borrowed; the application's root view
// controller, set at launch), owns the login delegate, shows alerts, tells the scripts when
// to show or hide their waiting indicator, and answers the client version.
// Process-wide singleton. Main thread, except the *InMainThread operations.
class IOSGameShellAPI {
 public:
  static IOSGameShellAPI* getInstance();
  // Tells the scripts "ToGame_GetLocalNotificationData" (empty payload), then goes.
  static void destroyInstance();

  void setSDKDelegate(ISDKDelegate* delegate);
  ISDKDelegate* getSDKDelegate() const { return _SDKDelegate; }
  IOSGameShellLogin* getLoginDelegate() { return _loginDelegate.get(); }

  // Forwarded to the SDK delegate; nothing without one.
  void loginSDK();
  void paySDK(const kite::ValueMap& order);
  void openWebSDK(const std::string& address);

  // "ClientVersion" of the shell configuration; absent when not configured.
  std::optional<std::string> getClientVersion();

  // An alert titled "提示" with the message and the single button "确认". Any thread: the
  // caller waits until it has been shown on the main thread.
  void showAlertInMainThread(const std::string& message);
  // "ToGame_showWaiting" / "ToGame_hideWaiting" (absent payload), queued on the main thread
  // without waiting. Any thread.
  void showWaitViewInMainThread();
  void hideWaitViewInMainThread();

  // Removes the loading screen (nothing is drawn for it on this platform).
  void hideLogeLoading();

 private:
  IOSGameShellAPI();

  std::unique_ptr<IOSGameShellLogin> _loginDelegate;
  ISDKDelegate* _SDKDelegate = nullptr;
};
