/*
 * Adds cjson to package.preload, so require "cjson" runs luaopen_cjson on first use, and defines a
 * global println that discards its arguments.
 */
#include "game/scripting/LuaGameCore.h"

#include "lua.hpp"

extern "C" int luaopen_cjson(lua_State* L);

namespace {

//: _G println(any...) -> nothing | writes nothing
int println(lua_State*) { return 0; }

}  // namespace

void lua_register_extensions(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, luaopen_cjson);
  lua_setfield(L, -2, "cjson");
  lua_pop(L, 2);
}

int register_global_functions(lua_State* L) {
  lua_getglobal(L, "_G");
  lua_pushcfunction(L, println);
  lua_setfield(L, -2, "println");
  lua_pop(L, 1);
  return 0;
}
