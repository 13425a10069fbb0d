#include "app/AppController.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "app/IOSConfig.h"
#include "app/LaunchRules.h"
#include "app/RootViewController.h"
#include "kite/2d/Sprite.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/IOSGameShellCom.h"
#include "shell/LogRedaction.h"
#include "shell/ScreenOverlay.h"
#include "shell/sdk/ZRXCoreEntity.h"
#include "shell/voice/RecorderManager.h"

namespace {

constexpr const char* kSplashImage = "dara.png";

}  // namespace

AppController::AppController(AppDelegate& application) : _application(application) {
  _application.setPlatformDelegate(this);
}

AppController::~AppController() {
  // The main loop has ended: no other thread waits on the main thread from here on; reminders
  // still on their way are handed over (for a little while); the voice stops. The game is torn
  // down next, and the rest of the program's end follows (AppDelegate).
  kite::endProgram(kite::EndStep::kVoice);
  _application.setPlatformDelegate(nullptr);
  removeSplash();
  if (_viewController) _viewController->release();
  if (_window) _window->release();
}

bool AppController::didFinishLaunching(const LaunchOptions& options) {
  kite::CCEAGLView::setHeadless(options.headless);
  // There is no screen mode to read here: a desktop screen is never notched.
  const bool notched = isNotchedScreen(std::nullopt, false);
  kite::Rect frame = launchWindowFrame(notched, kite::Size(640, 960));
  if (!options.headless) {
    // A phone-shaped window that fits on the desktop.
    const kite::Rect screen = kite::CCEAGLView::mainScreenBounds();
    const float fit = std::min(1.0f, screen.size.height * 0.9f / frame.size.height);
    frame.size =
        kite::Size(float(int(frame.size.width * fit)), float(int(frame.size.height * fit)));
  }
  _window = kite::CCEAGLView::viewWithFrame(frame, kite::kEAGLColorFormatRGBA8,
                                            kite::kDepth24Stencil8, false, false, 0);
  if (!_window) {
    kite::log("cannot make the GL surface view");
    return false;
  }
  _window->retain();

  _viewController = RootViewController::create();
  _viewController->retain();
  _viewController->setWantsFullScreenLayout(true);
  _viewController->setView(_window);

  kite::GLView* view = kite::GLView::createWithEAGLView(_window);
  if (!view) return false;
  kite::Director::getInstance()->setOpenGLView(view);

  _application.run();

  ZRXCoreEntity::sharedInstance()->application_didFinishLaunchingWithOptions();
  IOSGameShellAPI::getInstance()->setSDKDelegate(_viewController);
  // Script runs draw only what their script builds: no loading screen, no splash.
  if (!options.showSplash) IOSGameShellAPI::getInstance()->hideLogeLoading();
  _viewController->initAndRegisterSDK();
  // There is no push notification service to register with on this platform.
  IOSGameShellCom::callGameFunction("ToGame_StartUp", "");
  if (options.showSplash) showSplash();
  return true;
}

void AppController::applicationWillResignActive() { kite::Director::getInstance()->pause(); }

void AppController::applicationDidBecomeActive() { kite::Director::getInstance()->resume(); }

void AppController::windowDidEnterBackground() {
  applicationWillResignActive();
  applicationDidEnterBackground();
}

void AppController::windowWillEnterForeground() {
  applicationWillEnterForeground();
  applicationDidBecomeActive();
}

void AppController::applicationDidEnterBackground() {
  _notifyingApplication = true;
  _application.applicationDidEnterBackground();
  _notifyingApplication = false;
  kite::Director::getInstance()->pause();
  RecorderManager::sharedManager()->cancelRecording();
  IOSGameShellCom::callGameFunction("ToGame_RecorderSendToServer", "");
  ZRXCoreEntity::sharedInstance()->applicationDidEnterBackground();
}

void AppController::applicationWillEnterForeground() {
  kite::Director::getInstance()->resume();
  _notifyingApplication = true;
  _application.applicationWillEnterForeground();
  _notifyingApplication = false;
  ZRXCoreEntity::sharedInstance()->applicationWillEnterForeground();
}

bool AppController::applicationHandleOpenURL(const std::string& url) {
  return ZRXCoreEntity::sharedInstance()->application_handleOpenURL(url);
}

bool AppController::applicationOpenURL(const std::string& url,
                                       const std::string& sourceApplication) {
  return ZRXCoreEntity::sharedInstance()->application_openURL(url, sourceApplication);
}

int AppController::supportedInterfaceOrientationsForWindow() {
  return ZRXCoreEntity::sharedInstance()->application_supportedInterfaceOrientationsForWindow();
}

void AppController::applicationDidReceiveMemoryWarning() {
  kite::Director::getInstance()->purgeCachedData();
}

void AppController::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token,
                                                                     bool notificationsEnabled) {
  kite::log("device token: %s", kite::loggedText(shell::redactedValue(token)).c_str());
  if (notificationsEnabled) {
    IOSConfig::getInstance()->setConfigVal("userId", kite::Value(token));
  } else {
    kite::log("User refused to receive push notifications");
  }
}

void AppController::showSplash() {
  // A bundle without the image shows no splash, as an empty image view shows nothing.
  kite::FileUtils* files = kite::FileUtils::getInstance();
  if (!files || !files->isFileExist(files->fullPathForFilename(kSplashImage))) return;
  kite::Director* director = kite::Director::getInstance();
  kite::Sprite* splash = kite::Sprite::create(kSplashImage);
  if (!splash) return;
  // Over everything, filling the screen.
  const kite::Size screen = director->getVisibleSize();
  const kite::Size image = splash->getContentSize();
  if (image.width > 0 && image.height > 0) {
    splash->setScaleX(screen.width / image.width);
    splash->setScaleY(screen.height / image.height);
  }
  splash->setPosition(kite::Point(screen.width / 2, screen.height / 2));
  kite::Node* overlay = shell::screenOverlay();
  if (!overlay) return;
  // Over the loading screen. Kept until removed, even when the director goes first.
  overlay->addChild(splash);
  splash->retain();
  _splash = splash;
  _splashElapsed = 0;
  _splashScheduler = director->getScheduler();
  _splashScheduler->retain();
  _splashScheduler->schedulePerFrame(
      [this](float dt) {
        _splashElapsed += dt;
        if (_splashElapsed >= kSplashSeconds + kSplashCloseSeconds) removeSplash();
      },
      this, 0, false);
}

void AppController::removeSplash() {
  if (!_splash) return;
  _splashScheduler->unscheduleUpdate(this);
  _splashScheduler->release();
  _splashScheduler = nullptr;
  _splash->removeFromParent();
  _splash->release();
  _splash = nullptr;
}
