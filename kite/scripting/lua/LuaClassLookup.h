#pragma once

#include <span>

#include "lua.hpp"

// Fast paths under tolua++'s classes, for the calls scripts make most: `obj:method(...)`.
//
// Method lookup. tolua++ finds a method by calling a C handler that walks the chain of class
// tables on every call. `cacheClassLookups` makes each class table (which is also the
// metatable of its objects) its own `__index`, as plain Lua classes do: the virtual machine
// then finds an own function with one raw lookup and an inherited one by following the
// class chain itself, and sees every change to any class table at once.
//
// Objects with a peer table need their peer looked at first, which only a handler can do.
// A class therefore goes back to a handler, for good, when one of its objects is seen with
// a peer: set by tolua.setpeer or debug.setfenv, made by a field stored into the object, or
// brought along when an object takes a more specialised class (`notePeer`). That handler
// looks in the peer, then in the class table, then in a per-class cache naming the base
// class that held the key the last time; a miss walks the chain once as tolua++ does and
// fills the cache. A cached entry is checked on use: the base must still hold the key and
// no class in between may have gained it. Classes holding C++ variables (".get" or
// ".geti" tables, in themselves or a base, when `cacheClassLookups` runs) keep the handler
// from the start; native code that adds C++ variables to class tables after scripts have
// run calls `forgetClassLookups`.
//
// It also gives class tables a `__newindex` that stores a new function raw (or sets a C++
// variable of that name): tolua++'s own handler recurses without end on a class that has a
// base, so `function cc.Node:f() end` works.
//
// Receiver check. Functions registered with `registerMethods` carry their class's "kinds"
// table (the metatables of that class and of every class found derived from it) and the
// last metatable they accepted, so `receiverOf` answers a run of calls on one class with one
// comparison and any other known class with one table lookup, falling back to tolua++'s
// check by type name (and remembering a success) for a metatable not seen yet.
//
// Main thread only.
namespace kite::lua {

// Installs the lookup on every tolua++ class of the state that lacks it, and wraps
// tolua.setpeer and debug.setfenv. Safe to call again after more classes are registered.
void cacheClassLookups(lua_State* L);

// Whether `type` names a tolua++ class of the state: tolua++ records each class both ways
// (registry[name] = metatable and registry[metatable] = name). tolua.cast (the legacy cast)
// answers nil and a log line for any other name.
bool isRegisteredClass(lua_State* L, const char* type);

// To be called after the userdata at `index` may have gained a peer table or another class:
// when it has a peer, its class answers its objects through the peer-aware handler from now
// on. Anything else is left alone.
void notePeer(lua_State* L, int index);

// Makes every class's cache start empty on its next lookup (all states).
void forgetClassLookups();

// Sets the functions raw into the class table on top of the stack (inside
// tolua_beginmodule), each carrying the kinds table of the Lua type `type` as its first
// upvalue. Only functions registered this way may rely on that upvalue in `receiverOf`.
void registerMethods(lua_State* L, const char* type, std::span<const luaL_Reg> methods);

// `receiverOf` for a receiver whose metatable is not the one the running method accepted
// last.
void* receiverOfAnotherKind(lua_State* L, const char* type);

// The address held by argument 1 when it is a live object of `type` or of a class derived
// from it (table instances included); null otherwise (nothing logged). The running C
// function must have been registered by `registerMethods` for `type`, or have no upvalues.
// Inline for the common case, a run of calls on objects of one class: one metatable
// comparison (never equal without upvalues).
inline void* receiverOf(lua_State* L, const char* type) {
  if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
    const bool lastKind = lua_rawequal(L, -1, lua_upvalueindex(2));
    lua_pop(L, 1);
    if (lastKind) return *static_cast<void**>(lua_touserdata(L, 1));
  }
  return receiverOfAnotherKind(L, type);
}

}  // namespace kite::lua
