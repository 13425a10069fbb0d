/*
 * Runs the shell's service singleton: it cancels scheduled reminders when first made, builds a
 * loading screen from a retained sprite and spinner that it adds to and removes from the screen
 * overlay, forwards login, payment and web requests to the SDK delegate, and sends alerts and
 * waiting-indicator events to the main thread. The loading screen is built by setSDKDelegate and
 * taken down by hideLogeLoading, which keeps both nodes for a later call. The delegate pointer is
 * borrowed; the two nodes are owned through retain and release.
 */
#include "shell/IOSGameShellAPI.h"

#include "kite/2d/Sprite.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "shell/IOSGameShellCom.h"
#include "shell/LoadingSpinner.h"
#include "shell/LocalNotifications.h"
#include "shell/MainThread.h"
#include "shell/ScreenOverlay.h"
#include "shell/ShellAlert.h"
#include "shell/ShellConfig.h"
#include "shell/ShellValues.h"
#include "shell/WebPage.h"
#include "shell/listeners/ReportListeners.h"

namespace {

// Created lazily by getInstance and cleared by destroyInstance; no locking, so only the main
// thread may touch it.
IOSGameShellAPI* s_sharedAPI = nullptr;
constexpr const char* kLoadingImage = "ios_loading_bg.jpg";

}  // namespace

// Cancelling here means every reminder already scheduled is gone once the singleton exists, before
// any script can schedule new ones.
IOSGameShellAPI::IOSGameShellAPI() : _loginDelegate(std::make_unique<IOSGameShellLogin>()) {
  shell::cancelAllLocalNotifications();
}

IOSGameShellAPI::~IOSGameShellAPI() {
  hideLogeLoading();
  // Balances the retain taken in setSDKDelegate; a node still in the overlay was removed from it
  // just above by hideLogeLoading.
  if (_bgImage) _bgImage->release();
  if (_spreed) _spreed->release();
}

IOSGameShellAPI* IOSGameShellAPI::getInstance() {
  if (!s_sharedAPI) s_sharedAPI = new IOSGameShellAPI();
  return s_sharedAPI;
}

void IOSGameShellAPI::destroyInstance() {
  // Sent while the instance still exists: callGameFunction runs at once on the main thread and
  // waits from others, so the scripts' handler has returned before the delete.
  IOSGameShellCom::callGameFunction(std::string("ToGame_GetLocalNotificationData"), std::string());
  delete s_sharedAPI;
  s_sharedAPI = nullptr;
}

void IOSGameShellAPI::setSDKDelegate(ISDKDelegate* delegate) {
  _SDKDelegate = delegate;
  // A null delegate only clears the field: no loading screen and no step report.
  if (!delegate) return;
  kite::Node* view = shell::screenOverlay();
  if (view) {
    kite::FileUtils* files = kite::FileUtils::getInstance();
    if (!_bgImage && files->isFileExist(files->fullPathForFilename(kLoadingImage))) {
      _bgImage = kite::Sprite::create(kLoadingImage);
      // Retained so the sprite outlives removal from the overlay and can be shown again by a later
      // call.
      if (_bgImage) _bgImage->retain();
    }
    if (!_spreed) {
      _spreed = LoadingSpinner::create(kite::Color3B(0, 255, 255));
      if (_spreed) _spreed->retain();
    }
    const kite::Size size = kite::Director::getInstance()->getVisibleSize();
    // The parent check keeps a repeated call from adding the node to the overlay twice.
    if (_bgImage && !_bgImage->getParent()) {
      const kite::Size image = _bgImage->getContentSize();
      _bgImage->setAnchorPoint(kite::Point(0, 0));
      _bgImage->setPosition(kite::Point(0, 0));
      // Stretches each axis on its own to fill the visible area, e.g. a 1024x512 image on a
      // 1136x640 screen gets scale 1.109 by 1.25; a zero-sized image is left unscaled to avoid
      // dividing by zero.
      if (image.width > 0 && image.height > 0) {
        _bgImage->setScaleX(size.width / image.width);
        _bgImage->setScaleY(size.height / image.height);
      }
      view->addChild(_bgImage);
    }
    if (_spreed && !_spreed->getParent()) {
      _spreed->setPosition(kite::Point(size.width * 0.5f, size.height * 0.5f));
      view->addChild(_spreed);
    }
    // Restarted on every call, including when the spinner was already in the overlay.
    if (_spreed) _spreed->startAnimating();
  } else {
    kite::log("no GL view: the loading screen is not drawn");
  }
  // Reported whether or not a GL view existed.
  PlayerStepListener::appStep(1);
}

void IOSGameShellAPI::loginSDK() {
  if (!_SDKDelegate) return;
  _SDKDelegate->loginSDK();
  // Step 3 is reported only when a delegate took the login.
  PlayerStepListener::appStep(3);
}

void IOSGameShellAPI::paySDK(const kite::ValueMap& order) {
  if (_SDKDelegate) _SDKDelegate->paySDK(order);
}

void IOSGameShellAPI::openWebSDK(const std::string& address) {
  if (!_SDKDelegate) {
    kite::log(
        "not opening \"%s\" as a web page: the SDK delegate is not set yet (the web page opens "
        "from the scripts' ToGame_StartUp@BR@ event on)",
        kite::loggedText(address).c_str());
    return;
  }
  shell::showWebPage(address);
}

std::optional<std::string> IOSGameShellAPI::getClientVersion() {
  const std::string configured = shell::textOf(shell::getConfigVal("ClientVersion"));
  if (configured.empty()) return std::nullopt;
  // A configured value of more than three characters is used as is; a shorter one is replaced by
  // "CFBundleVersion", and the result is absent when that is empty too.
  if (configured.size() > 3) return configured;
  const std::string bundleVersion = shell::textOf(shell::getConfigVal("CFBundleVersion"));
  if (bundleVersion.empty()) return std::nullopt;
  return bundleVersion;
}

void IOSGameShellAPI::showAlertInMainThread(const std::string& message) {
  // The message is captured by reference, which holds because the call waits for the main thread;
  // false means the block never ran.
  const bool shown = shell::runInMainThreadAndWait([&message] {
    AlertView alert;
    alert.title = "提示";
    alert.message = message;
    alert.cancelButtonTitle = "确认";
    shell::showAlert(alert);
  });
  if (!shown) {
    kite::log("the alert \"%s\" is not shown: the client is ending",
              kite::loggedText(message).c_str());
  }
}

void IOSGameShellAPI::showWaitViewInMainThread() {
  shell::runInMainThread(
      [] { IOSGameShellCom::callGameFunction(std::string("ToGame_showWaiting"), std::nullopt); });
}

void IOSGameShellAPI::hideWaitViewInMainThread() {
  shell::runInMainThread(
      [] { IOSGameShellCom::callGameFunction(std::string("ToGame_hideWaiting"), std::nullopt); });
}

void IOSGameShellAPI::hideLogeLoading() {
  if (_bgImage && _bgImage->getParent()) _bgImage->removeFromParent();
  if (_spreed) {
    // Stopped before removal so a hidden spinner does not keep animating.
    _spreed->stopAnimating();
    if (_spreed->getParent()) _spreed->removeFromParent();
  }
}

// Only the spinner is checked, since the background image may be missing from the bundle.
bool IOSGameShellAPI::isLoadingScreenShown() const { return _spreed && _spreed->getParent(); }
