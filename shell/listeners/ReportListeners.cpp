/*
 * Sends a player's progress reports to the game's report server and builds the over-the-air
 * install link. Install, shell-step and game-step reports are form bodies posted through
 * postReport. The reply of each report hops to the main thread, and only an HTTP 200 advances a
 * high-water mark in the user defaults. Those marks are "shellStep", the "gameStep" map keyed by
 * "<server id>+<player name>", and "packageKey" for the install report. appStep and gameStep read
 * those marks before sending, so a step at or below the stored one is never sent again. The report
 * timeout is shared through s_reportTimeout. AutoDownloadListener rewrites a download address into
 * an install link and reports step 7 only when the link was opened.
 */
#include "shell/listeners/ReportListeners.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/DeviceIdentifiers.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/LogRedaction.h"
#include "shell/MainThread.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellConfig.h"
#include "shell/ShellValues.h"
#include "shell/UrlOpener.h"
#include "shell/VersionCompare.h"
#include "shell/net/ShellHttp.h"

namespace {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Seconds allowed for each report, read when the request is built.
long s_reportTimeout = 10;

std::string reportConfigText(const std::string& key) {
  return shell::textOf(shell::getConfigVal(key));
}

std::string reportClientVersion() {
  return IOSGameShellAPI::getInstance()->getClientVersion().value_or("");
}

kite::PlatformUserDefaults* userDefaults() { return kite::PlatformUserDefaults::getInstance(); }

// The stored text of a user default, "" when absent.
std::string storedText(const std::string& key) {
  // objectForKey gives null for a missing key, and that becomes "".
  const kite::Value* value = userDefaults()->objectForKey(key);
  return value ? shell::textOf(*value) : std::string();
}

// "%d+%@" of the selected server id and the player's name.
std::string gameStepKey() {
  // For server 12 and player "Ann", the key is "12+Ann". An absent player name leaves the key as
  // "12+" followed by textOf of the absent value.
  IOSGameShellLogin* login = IOSGameShellAPI::getInstance()->getLoginDelegate();
  return std::to_string(login->getSelectServerId()) + "+" +
         shell::textOf(login->getPlayerInfoByKey("playerName"));
}

kite::ValueMap storedGameSteps() {
  const kite::Value* value = userDefaults()->objectForKey("gameStep");
  // A missing or non-map "gameStep" counts as no step stored, so any game step is sent.
  if (!value || value->getType() != kite::Value::Type::MAP) return {};
  return value->asValueMap();
}

// The main screen's size in points: the GL surface's bounds, or the screen's.
kite::Size screenSizeInPoints() {
  kite::GLView* view = kite::Director::getInstance()->getOpenGLView();
  // Falls back to the main screen's bounds when there is no GL view or it has no EAGL view yet.
  if (view && view->getEAGLView()) return view->getEAGLView()->bounds().size;
  return kite::CCEAGLView::mainScreenBounds().size;
}

// Posts the report body to "Service_Url"; the reply reaches `onReply` on the main thread. A
// game configured without a report server sends nothing.
void postReport(const std::string& body, std::function<void(const ShellHttpResponse&)> onReply) {
  const std::string address = reportConfigText("Service_Url");
  // With no "Service_Url", no request goes out and onReply never runs, so nothing is stored or
  // logged.
  if (address.empty()) return;
  ShellHttpRequest request;
  request.url = ShellHttp::urlWithTimestamp(address);
  request.body = body;
  request.timeoutSeconds = s_reportTimeout;
  kite::log("valueStr %s",
            kite::loggedText(shell::redactSecrets(body), kite::kLoggedBodyBytes).c_str());
  ShellHttp::sendAsynchronous(std::move(request),
                              [onReply = std::move(onReply)](const ShellHttpResponse& response) {
                                // onReply is copied into the main-thread task, so each reply runs
                                // its own copy there.
                                shell::runInMainThread([onReply, response] { onReply(response); });
                              });
}

// Logs a reply that did not acknowledge; answers whether it did (HTTP 200).
bool acknowledged(const ShellHttpResponse& response, const char* codeLine) {
  // A transport error is checked first; statusCode is only read when the transport succeeded.
  if (response.transportError) {
    kite::log("Httperror:%s %d", kite::loggedText(response.errorDescription).c_str(),
              response.errorCode);
    return false;
  }
  if (response.statusCode != 200) {
    // codeLine is used as the format string, so each caller's text must hold exactly one %d.
    kite::log(codeLine, static_cast<int>(response.statusCode));
    return false;
  }
  return true;
}

void sendInstallReport() {
  const std::string version = reportClientVersion();
  const kite::Size screen = screenSizeInPoints();
  // The sizes are screen points truncated to int. For example, a width of 375.5 is sent as "375".
  const std::string body = ShellHttp::formBody(FormFields{
      {"action", "install"},
      {"uuid", reportConfigText("uuid")},
      {"gameKey", reportConfigText("Game_Key")},
      {"qdKey", reportConfigText("QD_Key")},
      {"packageKey", version},
      {"widthPixels", std::to_string(static_cast<int>(screen.width))},
      {"heightPixels", std::to_string(static_cast<int>(screen.height))},
      {"density", "3.0"},
      {"densityDPI", "1"},
      {"manufacture", "apple"},
      {"model", "Linux"},
      {"os", kite::device::systemVersion()},
      {"installType", "1"},
      {"oldPackageKey", storedText("packageKey")},
  });
  // The version is captured at send time and stored only on a 200. A failed install report is
  // therefore sent again the next time step 1 finds the same condition.
  postReport(body, [version](const ShellHttpResponse& response) {
    if (!acknowledged(response, "install appStep HttpResponseCode:%d")) return;
    userDefaults()->setObject("packageKey", kite::Value(version));
    userDefaults()->synchronize();
  });
}

void sendStepReport(int step) {
  const std::string version = reportClientVersion();
  const std::string body = ShellHttp::formBody(FormFields{
      {"action", "step"},
      {"uuid", reportConfigText("uuid")},
      {"gameKey", reportConfigText("Game_Key")},
      {"qdKey", reportConfigText("QD_Key")},
      {"packageKey", version},
      {"resVer", version},
      {"step", std::to_string(step)},
  });
  postReport(body, [step](const ShellHttpResponse& response) {
    if (!acknowledged(response, "appStep HttpResponseCode:%d")) return;
    // A later step acknowledged first stays: steps only move forward.
    const int stored = shell::intValueOf(storedText("shellStep"));
    userDefaults()->setObject("shellStep", kite::Value(std::to_string(std::max(stored, step))));
    userDefaults()->synchronize();
  });
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // scanned again. replaceAll("aa", "a", "aa") gives "aaaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

void PlayerStepListener::setRequestTimeout(long seconds) { s_reportTimeout = seconds; }
long PlayerStepListener::requestTimeout() { return s_reportTimeout; }

kite::Value PlayerStepListener::callHandle(const kite::Value& jsonParams) {
  const int step = shell::intValueOf(jsonParams);
  // Only these five numbers are routed to appStep; every other number, including 1 to 12, goes to
  // gameStep.
  const bool shellStep = step == 13 || step == 14 || step == 17 || step == 18 || step == 19;
  if (shellStep) {
    appStep(step);
  } else {
    gameStep(step);
  }
  return kite::Value("");
}

void PlayerStepListener::appStep(int step) {
  // High-water check. With "shellStep" at 16, appStep(15) returns without sending anything, and
  // step 1 is skipped too, install report included.
  if (shell::intValueOf(storedText("shellStep")) >= step) return;
  if (step == 1) {
    const kite::Value* packageKey = userDefaults()->objectForKey("packageKey");
    // The install report goes out when no "packageKey" is stored, or when compareVersions of the
    // current version against the stored key is negative.
    if (!packageKey || compareVersions(reportClientVersion(), shell::textOf(*packageKey)) < 0) {
      sendInstallReport();
    }
  }
  // The step report is sent even when the install report went out as well. The two requests and
  // their replies are independent.
  sendStepReport(step);
}

void PlayerStepListener::gameStep(int step) {
  kite::log("==stepInfo == %d=>", step);
  const kite::ValueMap steps = storedGameSteps();
  // The key is built from the server and player selected when the step is sent.
  auto stored = steps.find(gameStepKey());
  if (stored != steps.end() && shell::intValueOf(stored->second) >= step) return;

  IOSGameShellLogin* login = IOSGameShellAPI::getInstance()->getLoginDelegate();
  const std::string body = ShellHttp::formBody(FormFields{
      {"action", "gameStep"},
      {"uuid", reportConfigText("uuid")},
      {"serverId", std::to_string(login->getSelectServerId())},
      {"playerName", shell::textOf(login->getPlayerInfoByKey("playerName"))},
      {"lvl", shell::textOf(login->getPlayerInfoByKey("lvl"))},
      {"identityId", shell::member(SDKDataMgr::getInstance()->getBridgeInfo(), "identityId")},
      {"step", std::to_string(step)},
      {"qdCode1", reportConfigText("QD_Code1")},
      {"qdCode2", reportConfigText("QD_Code2")},
  });
  postReport(body, [step](const ShellHttpResponse& response) {
    if (!acknowledged(response, "gameStep HttpResponseCode:%d")) return;
    // The key of the server and player chosen by the time the reply arrives.
    kite::ValueMap steps = storedGameSteps();
    const std::string key = gameStepKey();
    auto stored = steps.find(key);
    // For example, a stored "4" and a reply for step 6 store "6". With no entry yet, the step
    // itself is stored.
    const int larger =
        std::max(stored == steps.end() ? 0 : shell::intValueOf(stored->second), step);
    // The step is stored as text, matching what intValueOf reads back.
    steps[key] = kite::Value(std::to_string(larger));
    userDefaults()->setObject("gameStep", kite::Value(std::move(steps)));
    userDefaults()->synchronize();
  });
}

std::string AutoDownloadListener::installLink(const std::string& address, const std::string& qdKey,
                                              const std::string& gameKey, float systemVersion,
                                              long long unixSeconds) {
  // Only addresses with the "{channelKey}" placeholder are rewritten; any other address is
  // returned unchanged.
  if (address.find("{channelKey}") == std::string::npos) return address;
  std::string rewritten = replaceAll(address, "{channelKey}", qdKey);
  rewritten = replaceAll(rewritten, "{gameKey}", gameKey);
  // Replaces every occurrence anywhere in the address. For example, "h/Client/{channelKey}.apk"
  // with qdKey "q" becomes "h/IOS/q.plist".
  rewritten = replaceAll(rewritten, "Client", "IOS");
  rewritten = replaceAll(rewritten, ".apk", ".plist");
  rewritten = replaceAll(rewritten, "https://", "");
  rewritten = replaceAll(rewritten, "http://", "");
  // 7.0 selects the http template, while 7.1 and 8.0 select https.
  const std::string scheme = systemVersion < 7.1f ? "http://" : "https://";
  return "itms-services://?action=download-manifest&url=" + scheme + rewritten +
         "&t=" + std::to_string(unixSeconds);
}

kite::Value AutoDownloadListener::callHandle(const kite::Value& jsonParams) {
  const std::string address = shell::textOf(jsonParams);
  // The channel and game keys come from the bundle's SDKConfig.plist here, not from the shell
  // config the reports use.
  const kite::ValueMap sdkConfig = kite::FileUtils::getInstance()->getValueMapFromFile(
      kite::FileUtilsLinux::getBundlePath() + "SDKConfig.plist");
  const std::string qdKey = shell::member(sdkConfig, "QD_Key");
  const std::string gameKey = shell::member(sdkConfig, "Game_Key");
  std::string link = address;
  if (address.find("{channelKey}") != std::string::npos) {
    // strtof reads the leading number, so "7.1.2" gives 7.1. Text it cannot parse gives 0, which
    // selects the http template.
    const float version = std::strtof(kite::device::systemVersion().c_str(), nullptr);
    kite::log("version:%f", version);
    // Whole seconds since the epoch, passed as the link's "&t=" value.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    link = installLink(address, qdKey, gameKey, version,
                       std::chrono::duration_cast<std::chrono::seconds>(now).count());
  }
  kite::log("download url = %s", kite::loggedText(shell::redactSecrets(link)).c_str());
  // Only web addresses reach the desktop; an install link is logged there and left alone,
  // and the step that says the link was opened is not reported.
  if (shell::openURL(link)) PlayerStepListener::appStep(7);
  return kite::Value("");
}
