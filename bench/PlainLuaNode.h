#pragma once

#include <new>

#include "lua.hpp"

// The plain Lua way of binding a native object, the baseline the engine's bindings are
// measured against: a userdata holding a position, whose methods check their receiver with
// luaL_checkudata and whose metatable is its own method table.
namespace bench {

struct PlainLuaNode {
  double x = 0;
  double y = 0;
};

inline constexpr const char* kPlainLuaNodeType = "bench.PlainLuaNode";

inline int plainLuaNodeSetPosition(lua_State* L) {
  auto* node = static_cast<PlainLuaNode*>(luaL_checkudata(L, 1, kPlainLuaNodeType));
  node->x = luaL_checknumber(L, 2);
  node->y = luaL_checknumber(L, 3);
  return 0;
}

// The receiver check alone: the floor of any method call from Lua.
inline int plainLuaNodeCheck(lua_State* L) {
  luaL_checkudata(L, 1, kPlainLuaNodeType);
  return 0;
}

inline int plainLuaNodeGetPositionX(lua_State* L) {
  auto* node = static_cast<PlainLuaNode*>(luaL_checkudata(L, 1, kPlainLuaNodeType));
  lua_pushnumber(L, node->x);
  return 1;
}

// Pushes a new plain node.
inline void pushPlainLuaNode(lua_State* L) {
  new (lua_newuserdata(L, sizeof(PlainLuaNode))) PlainLuaNode();
  if (luaL_newmetatable(L, kPlainLuaNodeType)) {
    static const luaL_Reg methods[] = {{"setPosition", plainLuaNodeSetPosition},
                                       {"getPositionX", plainLuaNodeGetPositionX},
                                       {"check", plainLuaNodeCheck},
                                       {nullptr, nullptr}};
    luaL_register(L, nullptr, methods);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
}

// A global function `name`() answering a new plain node.
inline void registerPlainLuaNodeMaker(lua_State* L, const char* name) {
  lua_pushcfunction(L, [](lua_State* state) {
    pushPlainLuaNode(state);
    return 1;
  });
  lua_setglobal(L, name);
}

}  // namespace bench
