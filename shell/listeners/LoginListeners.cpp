#include "shell/listeners/LoginListeners.h"

#include <cctype>
#include <vector>

#include "kite/base/Log.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/IOSGameShellCom.h"
#include "shell/NotificationCenter.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellValues.h"

namespace {

std::vector<std::string> splitAtDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// Negative, zero or positive as a is below, equal to or above b; runs of digits compare by
// their value, everything else by character.
int compareNumeric(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t endA = i;
      size_t endB = j;
      while (endA < a.size() && isDigit(a[endA])) ++endA;
      while (endB < b.size() && isDigit(b[endB])) ++endB;
      while (i < endA - 1 && a[i] == '0') ++i;
      while (j < endB - 1 && b[j] == '0') ++j;
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      if (int order = a.compare(i, endA - i, b, j, endB - j)) return order;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j])
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  return (i < a.size()) - (j < b.size());
}

}  // namespace

kite::Value ServerListResultListener::callHandle(const kite::Value& jsonParams) {
  IOSGameShellAPI::getInstance()->getLoginDelegate()->setAllServerList(shell::textOf(jsonParams));
  return kite::Value("");
}

kite::Value PlayerInfoListener::callHandle(const kite::Value& jsonParams) {
  IOSGameShellAPI::getInstance()->getLoginDelegate()->setPlayerInfo(shell::textOf(jsonParams));
  NotificationCenter::defaultCenter()->postNotification("ToShell_PlayerInfo");
  return kite::Value("");
}

bool VersionUpdateCheckerListener::requiresUpdate(const std::string& required,
                                                  const std::string& current) {
  if (required.empty() || current.empty()) return false;
  const std::vector<std::string> requiredParts = splitAtDots(required);
  const std::vector<std::string> currentParts = splitAtDots(current);
  const size_t common = std::min(requiredParts.size(), currentParts.size());
  for (size_t i = 0; i < common; ++i) {
    int order = compareNumeric(requiredParts[i], currentParts[i]);
    if (order < 0) {
      kite::log("break clientVersionArray   i=%zu,clientVersionArraystr =%s,verArray = %s", i,
                currentParts[i].c_str(), requiredParts[i].c_str());
      return false;
    }
    if (order > 0) return true;
  }
  return false;
}

kite::Value VersionUpdateCheckerListener::callHandle(const kite::Value& jsonParams) {
  const std::string serverId = shell::textOf(jsonParams);
  SDKDataMgr::getInstance()->setSelServerId(serverId);
  kite::ValueMap server =
      IOSGameShellAPI::getInstance()->getLoginDelegate()->getSelectServerInfo(serverId);
  if (server.empty()) {
    IOSGameShellCom::callGameFunction(std::string("ToGame_EndCheckUpdate"), std::nullopt);
    return kite::Value("");
  }
  const std::string required = shell::member(server, "clientVer");
  const std::string current = IOSGameShellAPI::getInstance()->getClientVersion().value_or("");
  kite::log("clientVersion = %s", current.c_str());
  kite::log("ver = %s", required.c_str());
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

kite::Value SDKLoginListener::callHandle(const kite::Value&) {
  IOSGameShellAPI::getInstance()->loginSDK();
  return kite::Value("");
}

kite::Value PayListener::callHandle(const kite::Value& jsonParams) {
  if (auto order = shell::parseJsonObject(shell::textOf(jsonParams))) {
    IOSGameShellAPI::getInstance()->paySDK(*order);
  }
  return kite::Value("");
}

kite::Value CloseLogoListener::callHandle(const kite::Value&) {
  IOSGameShellCom::callGameFunction(std::string("ToGame_LogoClosed"), std::nullopt);
  IOSGameShellAPI::getInstance()->hideLogeLoading();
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
