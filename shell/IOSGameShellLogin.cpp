/*
 * Fills and reads the SDKDataMgr store with the login's JSON documents. Server lists and player
 * info are checked for size, parsed as JSON objects and stored; the server list is also indexed by
 * each server's id for lookups of the chosen server. login stores the SDK's data together with the
 * configured game key and then notifies the scripts. All state is held in the SDKDataMgr
 * singleton, not in this object.
 */
#include "shell/IOSGameShellLogin.h"

#include "kite/base/Log.h"
#include "shell/IOSGameShellCom.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellConfig.h"
#include "shell/ShellValues.h"
#include "shell/listeners/ReportListeners.h"

namespace {

std::optional<kite::ValueMap> parseLoginDocument(const std::string& text, const char* what) {
  // The size check comes before parsing, so documents over 4 MiB (4 << 20 = 4194304 bytes) are
  // never parsed.
  if (text.size() > IOSGameShellLogin::kMaxDocumentBytes) {
    kite::log("%s of %zu bytes is too long; ignored", what, text.size());
    return std::nullopt;
  }
  std::optional<kite::ValueMap> document = shell::parseJsonObject(text);
  if (!document) kite::log("%s is not a JSON object", what);
  return document;
}

}  // namespace

void IOSGameShellLogin::setAllServerList(const std::string& text) {
  SDKDataMgr* store = SDKDataMgr::getInstance();
  std::optional<kite::ValueMap> document = parseLoginDocument(text, "server list");
  // A rejected document stores an empty map, yet the server map below is left as it was.
  store->setLoginServerJson(document.value_or(kite::ValueMap()));
  if (!document) return;
  auto servers = document->find("serversList");
  if (servers == document->end()) return;
  kite::ValueMap serverMap;
  // A "serversList" that is not an array still replaces the map, with an empty one.
  if (servers->second.getType() == kite::Value::Type::VECTOR) {
    for (const kite::Value& server : servers->second.asValueVector()) {
      if (server.getType() != kite::Value::Type::MAP) continue;
      // Non-object entries are skipped; servers sharing an id keep the last one in the list.
      serverMap[shell::member(server.asValueMap(), "id")] = server;
    }
  }
  store->setServerMap(std::move(serverMap));
}

void IOSGameShellLogin::setPlayerInfo(const std::string& text) {
  SDKDataMgr::getInstance()->setPayerInfoJson(
      parseLoginDocument(text, "player info").value_or(kite::ValueMap()));
}

kite::Value IOSGameShellLogin::getPlayerInfoByKey(const std::string& key) {
  const kite::ValueMap& info = SDKDataMgr::getInstance()->getPayerInfoJson();
  auto found = info.find(key);
  // A key present with a null value is treated as missing.
  if (found == info.end() || found->second.isNull()) {
    kite::log("IOSGameShellLogin, getPlayerInfoByKey key[%s] == nil",
              kite::loggedText(key).c_str());
    return kite::Value("");
  }
  return found->second;
}

int IOSGameShellLogin::getSelectServerId() {
  // With no selection, the empty text is what reaches intValueOf.
  return shell::intValueOf(SDKDataMgr::getInstance()->getSelServerId().value_or(""));
}

kite::ValueMap IOSGameShellLogin::getSelectServerInfo() {
  const auto& selected = SDKDataMgr::getInstance()->getSelServerId();
  return selected ? getSelectServerInfo(*selected) : kite::ValueMap();
}

kite::ValueMap IOSGameShellLogin::getSelectServerInfo(const std::string& serverId) {
  const kite::ValueMap& servers = SDKDataMgr::getInstance()->getServerMap();
  auto found = servers.find(serverId);
  // An id whose entry is not an object answers as if unknown.
  if (found == servers.end() || found->second.getType() != kite::Value::Type::MAP) return {};
  return found->second.asValueMap();
}

void IOSGameShellLogin::login(const kite::ValueMap& loginData) {
  kite::ValueMap copy = loginData;
  // Overwrites any "gameKey" the SDK supplied; the caller's map is untouched because a copy is
  // changed.
  copy["gameKey"] = kite::Value(shell::textOf(shell::getConfigVal("Game_Key")));
  SDKDataMgr::getInstance()->setLoginSDKInfo(std::move(copy));
  // Stored first so a script handler reading loginParams during "ToGame_LoginSuccess" sees the new
  // data, since callGameFunction runs at once or waits.
  IOSGameShellCom::callGameFunction(std::string("ToGame_LoginSuccess"), std::nullopt);
  PlayerStepListener::appStep(5);
}

const kite::ValueMap& IOSGameShellLogin::loginParams() {
  // The reference points into the store and reflects the next login's data once setLoginSDKInfo
  // replaces it.
  return SDKDataMgr::getInstance()->getLoginSDKInfo();
}
