#pragma once

#include <string>
#include <vector>

struct lua_State;

// Reads single settings from the scripts' global table `GameConfig` (defined by
// "Config/Config.lua") in the Lua engine's state, leaving the Lua stack as it was. A missing
// key gives the default. A value of the wrong kind, or no `GameConfig` table, is the
// configuration error "读取Config.lua配置数据错误!", followed by the setting read and what
// was wrong with it: inside a script call it is raised as a Lua error to the calling script;
// otherwise it is logged and the default is used. Main thread only.
class GameConfig {
 public:
  // Pushes `GameConfig`; raises the configuration error, naming the global and `key` (the
  // field about to be read), when it is not a table.
  static void pushTable(lua_State* L, const std::string& key);
  // Whether a key of `GameConfig` (a string, or a number in its text form) equals `key`;
  // without a table, the configuration error (and false when it is not raised).
  static bool hasKey(lua_State* L, const std::string& key);

  // The value's text for a string or a number.
  static std::string getString(const std::string& key, const std::string& defaultValue);
  static bool getBool(const std::string& key, bool defaultValue);
  // Appends the text of each value of the table under `key`, in table traversal order.
  static void getStringArray(const std::string& key, std::vector<std::string>& list);
};

// The game core's logging settings, read from `GameConfig` by loadLogSettings.
struct LogSettings {
  bool show = false;
  std::vector<std::string> exclusive;
  int limitLevel = 0;
};

// 1 "DEBUG", 2 "INFO", 3 "WARN", 4 "ERROR" (exactly so), 0 for anything else.
int logLevelFromName(const std::string& name);
// show <- "Log_Show" (false), exclusive <- "Log_Exclusive" (emptied first), limit level <-
// "Log_Limit_Level" ("DEBUG").
void loadLogSettings();
const LogSettings& getLogSettings();
