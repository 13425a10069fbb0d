#pragma once

#include <string>

#include "kite/math/Geometry.h"

class AppDelegate;
class RootViewController;

namespace kite {
class CCEAGLView;
class Node;
class Scheduler;
}  // namespace kite

// The platform side of the launch: builds the GL surface view, hands it to the engine, runs
// the engine application (AppDelegate: configuration script, version check, main script),
// starts the publisher SDK with the root view controller as the shell's SDK delegate, tells
// the scripts the application has started ("ToGame_StartUp") and shows the splash
// "dara.png" for three seconds. It also turns the platform's life-cycle
// notifications into the engine's. One instance, owned by the program's entry, living for
// the whole run. Main thread only.
class AppController {
 public:
  struct LaunchOptions {
    bool headless = false;
    bool showSplash = true;
  };

  // Becomes the application's platform delegate for its lifetime.
  explicit AppController(AppDelegate& application);
  ~AppController();
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  // The launch; false only when no GL surface can be made.
  bool didFinishLaunching(const LaunchOptions& options);

  void applicationWillResignActive();
  void applicationDidBecomeActive();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  void applicationWillTerminate() {}
  // The window's notices, as the platform delivers them: resigning active then entering
  // the background; entering the foreground then becoming active.
  void windowDidEnterBackground();
  void windowWillEnterForeground();
  // Whether the controller is calling the application's own handlers right now.
  bool isNotifyingApplication() const { return _notifyingApplication; }
  void applicationDidReceiveMemoryWarning();
  // Forwarded to the publisher SDK, with its answers.
  bool applicationHandleOpenURL(const std::string& url);
  bool applicationOpenURL(const std::string& url, const std::string& sourceApplication);
  int supportedInterfaceOrientationsForWindow();
  // The push token, logged redacted; stored as the shell's "userId" when notifications are
  // allowed.
  void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token,
                                                        bool notificationsEnabled);

  // The surface view (retained), null before the launch.
  kite::CCEAGLView* window() const { return _window; }
  // The controller owning the view and answering the publisher SDK (retained).
  RootViewController* viewController() const { return _viewController; }
  bool isSplashShown() const { return _splash != nullptr; }

  // Seconds the splash stays, and the length of its closing animation.
  static constexpr float kSplashSeconds = 3.0f;
  static constexpr float kSplashCloseSeconds = 0.5f;

 private:
  void showSplash();
  void removeSplash();

  AppDelegate& _application;
  kite::CCEAGLView* _window = nullptr;
  RootViewController* _viewController = nullptr;
  kite::Node* _splash = nullptr;  // retained; in the screen overlay while shown
  // The scheduler that times the splash (retained): it outlives the director's teardown.
  kite::Scheduler* _splashScheduler = nullptr;
  float _splashElapsed = 0;
  bool _notifyingApplication = false;
};
