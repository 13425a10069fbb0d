#pragma once

#include <optional>
#include <string>

#include "kite/base/Value.h"

// The shell's store of what the login road learned: the server list and its map by server
// id text, the chosen server, the player's data, the last SDK login and the last identity
// reply. Fields start absent (an empty map) and are replaced whole. Nothing is persisted.
// Process-wide singleton. Main thread, except the identity reply (`setBridgeInfo`).
class SDKDataMgr {
 public:
  static SDKDataMgr* getInstance();
  static void destroyInstance();

  const kite::ValueMap& getLoginServerJson() const { return loginServerJson; }
  void setLoginServerJson(kite::ValueMap value) { loginServerJson = std::move(value); }
  const kite::ValueMap& getServerMap() const { return serverMap; }
  void setServerMap(kite::ValueMap value) { serverMap = std::move(value); }
  const kite::ValueMap& getPayerInfoJson() const { return payerInfoJson; }
  void setPayerInfoJson(kite::ValueMap value) { payerInfoJson = std::move(value); }
  const std::optional<std::string>& getSelServerId() const { return selServerId; }
  void setSelServerId(std::optional<std::string> value) { selServerId = std::move(value); }
  const kite::ValueMap& getLoginSDKInfo() const { return loginSDKInfo; }
  void setLoginSDKInfo(kite::ValueMap value) { loginSDKInfo = std::move(value); }
  const kite::ValueMap& getBridgeInfo() const { return bridgeInfo; }
  void setBridgeInfo(kite::ValueMap value) { bridgeInfo = std::move(value); }

 private:
  SDKDataMgr() = default;

  kite::ValueMap loginServerJson;
  kite::ValueMap serverMap;
  kite::ValueMap payerInfoJson;
  std::optional<std::string> selServerId;
  kite::ValueMap loginSDKInfo;
  kite::ValueMap bridgeInfo;
};
