#include "game/runtime/GameConfig.h"

#include <cstdlib>
#include <functional>

#include "kite/base/Log.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "tolua++.h"

namespace {

constexpr const char* kConfigError = "读取Config.lua配置数据错误!";

LogSettings s_logSettings;

// The configuration error, followed by what was wrong with which setting.
[[noreturn]] void raiseConfigError(lua_State* L, const std::string& detail) {
  const std::string message = std::string(kConfigError) + " " + detail;
  tolua_error(L, message.c_str(), nullptr);
  std::abort();  // not reached: tolua_error raises a Lua error
}

// "GameConfig.<key> is a number, not a boolean".
[[noreturn]] void raiseWrongKind(lua_State* L, const std::string& key, const char* wanted) {
  raiseConfigError(L, "GameConfig." + key + " is a " + luaL_typename(L, -1) + ", not " + wanted);
}

// Pushes the value stored under a key whose text form is `key`; answers false (pushing
// nothing) when there is none. `GameConfig` must be at the top of the stack.
bool pushValue(lua_State* L, const std::string& key) {
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    const int type = lua_type(L, -2);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      // Converting a copy keeps the key itself intact for lua_next.
      lua_pushvalue(L, -2);
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      const bool match = key.size() == length && key.compare(0, length, text, length) == 0;
      lua_pop(L, 1);
      if (match) {
        lua_remove(L, -2);
        return true;
      }
    }
    lua_pop(L, 1);
  }
  return false;
}

std::string textOf(lua_State* L, int index) {
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return std::string(text, length);
}

// One read, run in a protected call so that a configuration error outside any script call
// cannot reach Lua's panic handler.
struct Read {
  std::function<void(lua_State*)> body;
};

int runRead(lua_State* L) {
  auto* read = static_cast<Read*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  read->body(L);
  return 0;
}

// Answers whether the read completed. Inside a script call a failure is raised again to
// the calling script.
bool protectedRead(lua_State* L, const std::function<void(lua_State*)>& body) {
  const int top = lua_gettop(L);
  Read read{body};
  lua_pushcfunction(L, kite::luaCFunction<runRead>);
  lua_pushlightuserdata(L, &read);
  const int status = lua_pcall(L, 1, 0, 0);
  if (status == 0) {
    lua_settop(L, top);
    return true;
  }
  const std::string message = lua_isstring(L, -1) ? textOf(L, -1) : "(no message)";
  lua_settop(L, top);
  lua_Debug caller;
  if (lua_getstack(L, 0, &caller) != 0) {
    lua_pushlstring(L, message.data(), message.size());
    lua_error(L);
  }
  kite::log("GameConfig: %s; the default is used",
            kite::loggedText(message, kite::kLoggedBodyBytes).c_str());
  return false;
}

lua_State* engineState() { return kite::LuaEngine::getInstance()->getLuaStack()->getLuaState(); }

}  // namespace

void GameConfig::pushTable(lua_State* L, const std::string& key) {
  lua_getglobal(L, "GameConfig");
  if (!lua_istable(L, -1)) {
    const std::string kind = luaL_typename(L, -1);
    lua_pop(L, 1);
    raiseConfigError(L, "The global GameConfig is " + kind + ", not a table, so its field " + key +
                            " cannot be read: Config/Config.lua sets it (a --script run does "
                            "not read that file; set GameConfig = {} first)");
  }
}

bool GameConfig::hasKey(lua_State* L, const std::string& key) {
  bool found = false;
  protectedRead(L, [&](lua_State* state) {
    pushTable(state, key);
    found = pushValue(state, key);
  });
  return found;
}

std::string GameConfig::getString(const std::string& key, const std::string& defaultValue) {
  std::string value = defaultValue;
  protectedRead(engineState(), [&](lua_State* L) {
    pushTable(L, key);
    if (!pushValue(L, key)) return;
    const int type = lua_type(L, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) raiseWrongKind(L, key, "a string");
    value = textOf(L, -1);
  });
  return value;
}

bool GameConfig::getBool(const std::string& key, bool defaultValue) {
  bool value = defaultValue;
  protectedRead(engineState(), [&](lua_State* L) {
    pushTable(L, key);
    if (!pushValue(L, key)) return;
    if (!lua_isboolean(L, -1)) raiseWrongKind(L, key, "a boolean");
    value = lua_toboolean(L, -1) != 0;
  });
  return value;
}

void GameConfig::getStringArray(const std::string& key, std::vector<std::string>& list) {
  std::vector<std::string> values;
  const bool read = protectedRead(engineState(), [&](lua_State* L) {
    pushTable(L, key);
    if (!pushValue(L, key)) return;
    if (!lua_istable(L, -1)) raiseWrongKind(L, key, "a table");
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
      if (lua_isstring(L, -1)) values.push_back(textOf(L, -1));
      lua_pop(L, 1);
    }
  });
  if (read) list.insert(list.end(), values.begin(), values.end());
}

int logLevelFromName(const std::string& name) {
  if (name == "DEBUG") return 1;
  if (name == "INFO") return 2;
  if (name == "WARN") return 3;
  if (name == "ERROR") return 4;
  return 0;
}

void loadLogSettings() {
  s_logSettings.exclusive.clear();
  s_logSettings.show = GameConfig::getBool("Log_Show", false);
  GameConfig::getStringArray("Log_Exclusive", s_logSettings.exclusive);
  s_logSettings.limitLevel = logLevelFromName(GameConfig::getString("Log_Limit_Level", "DEBUG"));
}

const LogSettings& getLogSettings() { return s_logSettings; }
