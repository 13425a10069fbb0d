#pragma once

#include <string>

#include "kite/base/Value.h"

// The login delegate: fills and reads the SDKDataMgr store for the listeners and for the
// root view controller. Owned by IOSGameShellAPI. Main thread.
class IOSGameShellLogin {
 public:
  // Parses the server list; "serversList" entries go into the server map under the text of
  // their "id" (a document without "serversList" keeps the old map). Documents (here and
  // for the player) longer than kMaxDocumentBytes count as no JSON.
  static constexpr size_t kMaxDocumentBytes = 4 << 20;
  void setAllServerList(const std::string& text);
  void setPlayerInfo(const std::string& text);
  // The player's value, or the empty text (logged) when the info or the key is missing.
  kite::Value getPlayerInfoByKey(const std::string& key);
  // The chosen server's id as an integer, 0 when none.
  int getSelectServerId();
  // The chosen server's object; an empty map when none.
  kite::ValueMap getSelectServerInfo();
  kite::ValueMap getSelectServerInfo(const std::string& serverId);
  // Stores a copy of the SDK's login data plus "gameKey", tells the scripts
  // "ToGame_LoginSuccess" and reports step 5.
  void login(const kite::ValueMap& loginData);
  const kite::ValueMap& loginParams();
};
