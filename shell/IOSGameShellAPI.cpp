#include "shell/IOSGameShellAPI.h"

#include "kite/base/Log.h"
#include "shell/IOSGameShellCom.h"
#include "shell/MainThread.h"
#include "shell/ShellAlert.h"
#include "shell/ShellConfig.h"
#include "shell/ShellValues.h"
#include "shell/UrlOpener.h"

namespace {

IOSGameShellAPI* s_sharedAPI = nullptr;

}  // namespace

IOSGameShellAPI::IOSGameShellAPI() : _loginDelegate(std::make_unique<IOSGameShellLogin>()) {}

IOSGameShellAPI* IOSGameShellAPI::getInstance() {
  if (!s_sharedAPI) s_sharedAPI = new IOSGameShellAPI();
  return s_sharedAPI;
}

void IOSGameShellAPI::destroyInstance() {
  IOSGameShellCom::callGameFunction(std::string("ToGame_GetLocalNotificationData"), std::string());
  delete s_sharedAPI;
  s_sharedAPI = nullptr;
}

void IOSGameShellAPI::setSDKDelegate(ISDKDelegate* delegate) { _SDKDelegate = delegate; }

void IOSGameShellAPI::loginSDK() {
  if (_SDKDelegate) _SDKDelegate->loginSDK();
}

void IOSGameShellAPI::paySDK(const kite::ValueMap& order) {
  if (_SDKDelegate) _SDKDelegate->paySDK(order);
}

void IOSGameShellAPI::openWebSDK(const std::string& address) {
  if (!_SDKDelegate) return;
  shell::openURL(address);
}

std::optional<std::string> IOSGameShellAPI::getClientVersion() {
  const std::string configured = shell::textOf(shell::getConfigVal("ClientVersion"));
  if (configured.empty()) return std::nullopt;
  if (configured.size() > 3) return configured;
  const std::string bundleVersion = shell::textOf(shell::getConfigVal("CFBundleVersion"));
  if (bundleVersion.empty()) return std::nullopt;
  return bundleVersion;
}

void IOSGameShellAPI::showAlertInMainThread(const std::string& message) {
  shell::runInMainThreadAndWait([&message] {
    AlertView alert;
    alert.title = "提示";
    alert.message = message;
    alert.cancelButtonTitle = "确认";
    shell::showAlert(alert);
  });
}

void IOSGameShellAPI::showWaitViewInMainThread() {
  shell::runInMainThread(
      [] { IOSGameShellCom::callGameFunction(std::string("ToGame_showWaiting"), std::nullopt); });
}

void IOSGameShellAPI::hideWaitViewInMainThread() {
  shell::runInMainThread(
      [] { IOSGameShellCom::callGameFunction(std::string("ToGame_hideWaiting"), std::nullopt); });
}

void IOSGameShellAPI::hideLogeLoading() { kite::log("loading screen removed"); }
