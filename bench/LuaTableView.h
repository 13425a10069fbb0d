#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "extensions/scroll/TableView.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"

// The Lua engine, installed as the script engine (nothing changes when it already is), and
// its state.
inline lua_State* installedLuaState() {
  kite::LuaEngine* engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  return engine->getLuaStack()->getLuaState();
}

// A 200 × 200 table view of `rows` rows 44 points high whose cells Lua makes, recycles and
// counts, kept in the Lua global `benchTable` and retained (the caller releases it). Null,
// with the Lua error printed, when the script fails.
inline kite::extension::TableView* newLuaTableView(lua_State* L, ssize_t rows) {
  const std::string code = "local rows = " + std::to_string(rows) + "\n" + R"(
    benchTable = cc.TableView:create({width = 200, height = 200})
    benchTable:registerScriptHandler(function(t, i) return 44, 200 end, 6)
    benchTable:registerScriptHandler(function(t, i)
      local cell = t:dequeueCell()
      if not cell then
        cell = cc.TableViewCell:new()
        cell:addChild(cc.LayerColor:create({r = 200, g = 120, b = 40, a = 255}, 200, 42))
      end
      return cell
    end, 7)
    benchTable:registerScriptHandler(function(t) return rows end, 8)
    benchTable:retain()
    benchTable:reloadData()
  )";
  if (luaL_dostring(L, code.c_str()) != 0) {
    std::printf("table view: %s\n", lua_tostring(L, -1));
    lua_settop(L, 0);
    return nullptr;
  }
  lua_getglobal(L, "benchTable");
  auto* table = static_cast<kite::extension::TableView*>(tolua_tousertype(L, -1, nullptr));
  lua_pop(L, 1);
  return table;
}
