#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/IOSGameShellLogin.h"
#include "shell/ISDKDelegate.h"

namespace kite {
class Sprite;
}
class LoadingSpinner;

// The shell's service object: holds the SDK delegate (borrowed; the application's root view
// controller, set at launch), owns the login delegate, shows the loading screen, shows
// alerts, tells the scripts when to show or hide their waiting indicator, and answers the
// client version.
// Process-wide singleton. Main thread, except the *InMainThread operations.
class IOSGameShellAPI {
 public:
  // Made on first use; every scheduled reminder is cancelled then.
  static IOSGameShellAPI* getInstance();
  // Tells the scripts "ToGame_GetLocalNotificationData" (empty payload), then goes.
  static void destroyInstance();

  // Keeps the delegate and, for a delegate (not null), puts the loading screen over the
  // game: the bundle's "ios_loading_bg.jpg" filling the screen when there is one, and a
  // cyan spinner at the centre, turning. Then reports step 1. The screen needs a GL view;
  // without one nothing is drawn.
  void setSDKDelegate(ISDKDelegate* delegate);
  ISDKDelegate* getSDKDelegate() const { return _SDKDelegate; }
  IOSGameShellLogin* getLoginDelegate() { return _loginDelegate.get(); }

  // Forwarded to the SDK delegate; nothing without one. The login reports step 3.
  void loginSDK();
  void paySDK(const kite::ValueMap& order);
  // The web page screen (shell::showWebPage): a local file's UTF-8 text as an HTML page, or
  // an http or https address, in the user's browser; without an SDK delegate (before the
  // launch sets it) nothing but one log line.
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

  // Takes the loading screen away; its image and spinner are kept for a later
  // setSDKDelegate.
  void hideLogeLoading();
  // Whether the loading screen is on the screen (its spinner in the overlay).
  bool isLoadingScreenShown() const;

 private:
  IOSGameShellAPI();
  ~IOSGameShellAPI();

  std::unique_ptr<IOSGameShellLogin> _loginDelegate;
  ISDKDelegate* _SDKDelegate = nullptr;
  kite::Sprite* _bgImage = nullptr;   // retained; null when the bundle has no image
  LoadingSpinner* _spreed = nullptr;  // retained
};
