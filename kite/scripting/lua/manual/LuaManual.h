#pragma once

#include <cstddef>

#include "lua.hpp"

// Shared pieces of the hand-written "cc" methods (register_all_kite_manual). Main thread.
namespace kite::lua {

struct Method {
  const char* name;
  lua_CFunction function;
};

// Sets the methods, raw and in order, into the class table of the Lua type `type`, replacing
// generated methods of the same names; a class nobody declared is skipped.
template <size_t N>
void addMethods(lua_State* L, const char* type, const Method (&methods)[N]) {
  lua_pushstring(L, type);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) {
    for (const Method& method : methods) {
      lua_pushstring(L, method.name);
      lua_pushcfunction(L, method.function);
      lua_rawset(L, -3);
    }
  }
  lua_pop(L, 1);
}

}  // namespace kite::lua

// The "cc.Layer" methods (LuaLayerManual.cpp).
void registerLayerManual(lua_State* L);
// The "cc.Sequence" and "cc.Spawn" creators (LuaActionManual.cpp).
void registerActionManual(lua_State* L);
// The "cc.Menu" and menu item creators and handlers (LuaMenuManual.cpp).
void registerMenuManual(lua_State* L);
// The "cc.Label" creators and "cc.SpriteBatchNode" extras (LuaLabelManual.cpp).
void registerLabelManual(lua_State* L);
// The "cc.TransitionEaseScene" method (LuaTransitionManual.cpp).
void registerTransitionManual(lua_State* L);
