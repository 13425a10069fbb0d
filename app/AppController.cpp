#include "app/AppController.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "app/IOSConfig.h"
#include "app/LaunchRules.h"
#include "kite/2d/Sprite.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace {

constexpr const char* kSplashImage = "dara.png";

}  // namespace

std::string redactIdentifier(const std::string& text) {
  const size_t shown = std::min<size_t>(4, text.size());
  return "[" + std::to_string(text.size()) + " chars, ..." + text.substr(text.size() - shown) + "]";
}

AppController::~AppController() {
  removeSplash();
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

  kite::GLView* view = kite::GLView::createWithEAGLView(_window);
  if (!view) return false;
  kite::Director::getInstance()->setOpenGLView(view);

  _application.run();

  if (options.showSplash) showSplash();
  return true;
}

void AppController::applicationWillResignActive() { kite::Director::getInstance()->pause(); }

void AppController::applicationDidBecomeActive() { kite::Director::getInstance()->resume(); }

void AppController::applicationDidEnterBackground() {
  _application.applicationDidEnterBackground();
  kite::Director::getInstance()->pause();
}

void AppController::applicationWillEnterForeground() {
  kite::Director::getInstance()->resume();
  _application.applicationWillEnterForeground();
}

void AppController::applicationDidReceiveMemoryWarning() {
  kite::Director::getInstance()->purgeCachedData();
}

void AppController::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token,
                                                                     bool notificationsEnabled) {
  kite::log("device token: %s", redactIdentifier(token).c_str());
  if (notificationsEnabled) {
    IOSConfig::getInstance()->setConfigVal("userId", kite::Value(token));
  } else {
    kite::log("User refused to receive push notifications");
  }
}

void AppController::showSplash() {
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
  splash->onEnter();
  director->setNotificationNode(splash);
  _splash = splash;
  _splashElapsed = 0;
  director->getScheduler()->schedulePerFrame(
      [this](float dt) {
        _splashElapsed += dt;
        if (_splashElapsed >= kSplashSeconds + kSplashCloseSeconds) removeSplash();
      },
      this, 0, false);
}

void AppController::removeSplash() {
  if (!_splash) return;
  kite::Director* director = kite::Director::getInstance();
  director->getScheduler()->unscheduleUpdate(this);
  if (director->getNotificationNode() == _splash) {
    _splash->onExit();
    director->setNotificationNode(nullptr);
  }
  _splash = nullptr;
}
