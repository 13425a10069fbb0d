#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <functional>

#include "kite/math/BlendFunc.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "lua.hpp"

namespace kite {
class LuaEngine;
}

// Shared pieces of the hand-written "cc" methods (register_all_kite_manual). Main thread.
namespace kite::lua {

// The script engine installed in the engine's script manager when it is the Lua engine;
// null otherwise (callbacks that outlive the engine then call nothing).
LuaEngine* currentLuaEngine();

// Runs the handler now on the engine's main thread, whichever thread called the binding
// that runs it: `push` puts the arguments on the main state it is given and answers how many
// it pushed. Answers the handler's result as LuaStack::executeFunction converts it (0
// without an engine, a function or on error). The main state's stack is left at the height
// it had, so a handler run from a binding called in a coroutine leaves nothing behind there.
int callHandlerOnMainState(int handler, const std::function<int(lua_State*)>& push);

// A new handler id for the function held under `handler` (for a clone that owns its own);
// 0 without an engine or when the id holds no function. Every stack is left as it was.
int copyHandler(int handler);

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

// The manual setBlendFunc of the Lua type `luaType`: (source, destination), both integers;
// any other call does nothing.
template <class Blended, const char* luaType>
int setBlendFunc(lua_State* L) {
  Blended* self = nullptr;
  if (!toSelf(L, luaType, "setBlendFunc", &self)) return 0;
  if (lua_gettop(L) != 3) return 0;
  int source = 0;
  int destination = 0;
  if (!luaval_to_int32(L, 2, &source) || !luaval_to_int32(L, 3, &destination)) return 0;
  self->setBlendFunc(BlendFunc{GLenum(source), GLenum(destination)});
  return 0;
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
// The call-function, spline and Bezier creators join registerActionManual; the multiplexer
// creator and the reverse of camera and grid actions (LuaActionManual.cpp).
void registerLayerMultiplexManual(lua_State* L);
void registerActionReverseManual(lua_State* L);
// Blend functions, polygons, shader programs, textures, user defaults and files
// (LuaExtrasManual.cpp); the second adds the later blend setters and the tile properties.
void registerExtrasManual(lua_State* L);
void registerExtrasBlendManual(lua_State* L);
// Keyboard, touch, mouse, custom and acceleration listeners (LuaListenerManual.cpp).
void registerListenerManual(lua_State* L);
// cc.Console's wait, send and addCommand (LuaListenerManual.cpp).
void registerConsoleManual(lua_State* L);
