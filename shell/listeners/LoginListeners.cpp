/*
 * Handles the login-road calls from the game. Most handlers pass their text argument to the login
 * delegate, the shell API or the notification center, then answer the empty text. The identity
 * request is the one path with a later stage. callHandle shows the waiting indicator, reports step
 * 15 and sends an asynchronous form POST. Its reply is moved onto the main thread into
 * handleIdentityReply, which hides the indicator and stores the parsed reply as the bridge info.
 * Only when isAccepted finds a zero "code" does it forward the body to the game, post
 * "AuthSuccess" and report step 16. The request timeout lives in s_identityTimeout, which
 * setRequestTimeout changes.
 */
#include "shell/listeners/LoginListeners.h"

#include <map>
#include <optional>

#include "kite/base/Log.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/IOSGameShellCom.h"
#include "shell/LogRedaction.h"
#include "shell/MainThread.h"
#include "shell/NotificationCenter.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellConfig.h"
#include "shell/ShellValues.h"
#include "shell/VersionCompare.h"
#include "shell/listeners/ReportListeners.h"
#include "shell/net/ShellHttp.h"

namespace {

// Cap on the reply body that gets parsed. The request's own limit is set one byte above it, so a
// body that reaches that limit is over the cap and is never parsed.
constexpr size_t kMaxIdentityReply = GetIdentityListener::kMaxReplyBytes;
// Seconds allowed for the identity request. It is read when each request is built, so
// setRequestTimeout only affects requests sent after it.
long s_identityTimeout = 10;

void identityFailed() { IOSGameShellAPI::getInstance()->showAlertInMainThread("auth failed"); }

// The identity reply, on the main thread.
void handleIdentityReply(const ShellHttpResponse& response) {
  // The waiting indicator shown by callHandle is hidden first, because each later path returns
  // early.
  IOSGameShellCom::callGameFunction(std::string("ToGame_hideWaiting"), std::nullopt);
  // A transport error (including a time-out) ends with the alert, and the bridge info is left as
  // it was.
  if (response.transportError) {
    kite::log("Httperror:%s %d", kite::loggedText(response.errorDescription).c_str(),
              response.errorCode);
    identityFailed();
    return;
  }
  kite::log("HttpResponseCode:%d", static_cast<int>(response.statusCode));
  kite::log("HttpResponseBody %s",
            kite::loggedText(shell::redactSecrets(response.body), kite::kLoggedBodyBytes).c_str());
  // reply stays nullopt for an oversized body or a body that is not a JSON object.
  std::optional<kite::ValueMap> reply;
  if (response.body.size() <= kMaxIdentityReply) reply = shell::parseJsonObject(response.body);
  if (!reply) kite::log("identity reply is not a JSON object (%zu bytes)", response.body.size());
  // The bridge info is replaced even when parsing failed. In that case it becomes an empty map, so
  // any identityId stored before is gone for later game-step reports.
  SDKDataMgr::getInstance()->setBridgeInfo(reply.value_or(kite::ValueMap()));

  // The HTTP status code is only logged; acceptance depends on the reply's "code" alone.
  const bool accepted = GetIdentityListener::isAccepted(reply);
  if (!accepted) {
    identityFailed();
    return;
  }
  // The game receives the raw body text, not the parsed map.
  IOSGameShellCom::callGameFunction(std::string("ToGame_IdentityResult"), response.body);
  // "AuthSuccess" goes through another main-thread hop rather than being posted inline here.
  shell::runInMainThread([] { GetIdentityListener::postInMainThread(); });
  // appStep skips this when the stored "shellStep" is already 16 or higher.
  PlayerStepListener::appStep(16);
}

}  // namespace

kite::Value ServerListResultListener::callHandle(const kite::Value& jsonParams) {
  // The argument is stored as text, without being parsed here.
  IOSGameShellAPI::getInstance()->getLoginDelegate()->setAllServerList(shell::textOf(jsonParams));
  return kite::Value("");
}

kite::Value PlayerInfoListener::callHandle(const kite::Value& jsonParams) {
  IOSGameShellAPI::getInstance()->getLoginDelegate()->setPlayerInfo(shell::textOf(jsonParams));
  // Posted after the store, so observers of the notification read the new player info.
  NotificationCenter::defaultCenter()->postNotification("ToShell_PlayerInfo");
  return kite::Value("");
}

bool VersionUpdateCheckerListener::requiresUpdate(const std::string& required,
                                                  const std::string& current) {
  // A missing version on either side never asks for an update. For example, a server without
  // "clientVer" ends the check without the dialog.
  if (required.empty() || current.empty()) return false;
  // A positive order means `required` is newer. Zero means the versions are equal, and a negative
  // order is only logged; both answer false.
  const int order = compareVersions(required, current);
  if (order < 0) {
    kite::log("break clientVersionArray   clientVersionArraystr =%s,verArray = %s",
              kite::loggedText(current).c_str(), kite::loggedText(required).c_str());
  }
  return order > 0;
}

kite::Value VersionUpdateCheckerListener::callHandle(const kite::Value& jsonParams) {
  const std::string serverId = shell::textOf(jsonParams);
  // The selection is stored before the lookup, so it holds even when the server turns out to be
  // unknown.
  SDKDataMgr::getInstance()->setSelServerId(serverId);
  kite::ValueMap server =
      IOSGameShellAPI::getInstance()->getLoginDelegate()->getSelectServerInfo(serverId);
  // An unknown server id gives an empty map, and the check ends without comparing versions.
  if (server.empty()) {
    IOSGameShellCom::callGameFunction(std::string("ToGame_EndCheckUpdate"), std::nullopt);
    return kite::Value("");
  }
  const std::string required = shell::member(server, "clientVer");
  // A missing client version becomes "", so requiresUpdate answers false and the game gets
  // "ToGame_EndCheckUpdate".
  const std::string current = IOSGameShellAPI::getInstance()->getClientVersion().value_or("");
  kite::log("clientVersion = %s", kite::loggedText(current).c_str());
  kite::log("ver = %s", kite::loggedText(required).c_str());
  if (requiresUpdate(required, current)) {
    kite::ValueMap versions{{"curVersion", kite::Value(current)},
                            {"version", kite::Value(required)}};
    IOSGameShellCom::callGameFunction(std::string("ToGame_ShowVersionUpdateDlg"),
                                      shell::toJson(versions));
  } else {
    IOSGameShellCom::callGameFunction(std::string("ToGame_EndCheckUpdate"), std::nullopt);
  }
  return kite::Value("");
}

void GetIdentityListener::setRequestTimeout(long seconds) { s_identityTimeout = seconds; }

std::string GetIdentityListener::identityBody(int serverId, const kite::ValueMap& loginData) {
  // The body starts with "&". For server 7 and login data {"uid":"9","name":"x"}, the result is
  // "&serverId=7&name=x&uid=9".
  std::string body = "&serverId=" + std::to_string(serverId);
  // Copying into std::map sorts the pairs by key, so the same login data always gives the same
  // body, whatever order the ValueMap iterates in.
  const std::map<std::string, kite::Value> ordered(loginData.begin(), loginData.end());
  for (const auto& [key, value] : ordered) {
    body += "&" + ShellHttp::formEncode(key) + "=" + ShellHttp::formEncode(shell::textOf(value));
  }
  return body;
}

bool GetIdentityListener::isAccepted(const std::optional<kite::ValueMap>& reply) {
  if (!reply) return false;
  auto code = reply->find("code");
  if (code == reply->end()) return false;
  // For example, a "code" of 0 or "0" is accepted, 1 is refused, and a boolean or map "code" is
  // refused without being converted.
  const kite::Value::Type type = code->second.getType();
  // Only a number or a text has an integer value; any other "code" is a refusal.
  const bool hasNumber = type == kite::Value::Type::INTEGER || type == kite::Value::Type::DOUBLE ||
                         type == kite::Value::Type::STRING;
  return hasNumber && shell::intValueOf(code->second) == 0;
}

void GetIdentityListener::postInMainThread() {
  NotificationCenter::defaultCenter()->postNotification("AuthSuccess");
}

kite::Value GetIdentityListener::callHandle(const kite::Value& jsonParams) {
  // Hidden again in handleIdentityReply, whatever the reply turns out to be.
  IOSGameShellCom::callGameFunction(std::string("ToGame_showWaiting"), std::nullopt);
  PlayerStepListener::appStep(15);
  // The server id arrives as text and is converted with intValueOf.
  const int serverId = shell::intValueOf(jsonParams);

  ShellHttpRequest request;
  // The configured "AuthUrl" gets a timestamp added by urlWithTimestamp before it is sent.
  request.url = ShellHttp::urlWithTimestamp(shell::textOf(shell::getConfigVal("AuthUrl")));
  request.body =
      identityBody(serverId, IOSGameShellAPI::getInstance()->getLoginDelegate()->loginParams());
  request.timeoutSeconds = s_identityTimeout;
  request.maxBodyBytes = kMaxIdentityReply + 1;
  // The url and form body are passed through redactSecrets before logging, because the body
  // carries the login data.
  kite::log("url %s", kite::loggedText(shell::redactSecrets(request.url)).c_str());
  kite::log("valueStr %s",
            kite::loggedText(shell::redactSecrets(request.body), kite::kLoggedBodyBytes).c_str());
  // The callback gets only a reference, so a copy of the response is captured for the main-thread
  // task that runs handleIdentityReply.
  ShellHttp::sendAsynchronous(std::move(request), [](const ShellHttpResponse& response) {
    shell::runInMainThread([response] { handleIdentityReply(response); });
  });
  return kite::Value("");
}

kite::Value SDKLoginListener::callHandle(const kite::Value&) {
  IOSGameShellAPI::getInstance()->loginSDK();
  return kite::Value("");
}

kite::Value PayListener::callHandle(const kite::Value& jsonParams) {
  // An order that is not a JSON object is dropped without a log line or a reply to the game.
  if (auto order = shell::parseJsonObject(shell::textOf(jsonParams))) {
    IOSGameShellAPI::getInstance()->paySDK(*order);
  }
  return kite::Value("");
}

kite::Value CloseLogoListener::callHandle(const kite::Value&) {
  IOSGameShellCom::callGameFunction(std::string("ToGame_LogoClosed"), std::nullopt);
  // The game is told first, then the loading screen is hidden and step 2 is reported.
  IOSGameShellAPI::getInstance()->hideLogeLoading();
  PlayerStepListener::appStep(2);
  return kite::Value("");
}

kite::Value ChangeAccountListener::callHandle(const kite::Value&) {
  NotificationCenter::defaultCenter()->postNotification("ToShell_ChangeAccount");
  return kite::Value("");
}

kite::Value OpenUserCenterListener::callHandle(const kite::Value&) {
  NotificationCenter::defaultCenter()->postNotification("ToShell_OpenUserCenter");
  return kite::Value("");
}

kite::Value OpenWebViewListener::callHandle(const kite::Value& jsonParams) {
  IOSGameShellAPI::getInstance()->openWebSDK(shell::textOf(jsonParams));
  return kite::Value("");
}
