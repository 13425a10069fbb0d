#pragma once

#include <span>

#include "lua.hpp"

// Fast paths under tolua++'s classes, for the calls scripts make most: `obj:method(...)`.
//
// Method lookup. tolua++ finds a method by walking the chain of class tables on every call.
// `cacheClassLookups` gives every class of the state an `__index` that looks first in the
// object's peer table, then in its own class table, then in a per-class cache naming the
// base class that held the key the last time; a miss walks the chain once as tolua++ does
// and fills the cache. Keys that are absent, numeric, or C++ variables go to tolua++'s own
// handler untouched. A cached entry is checked on use: the base must still hold the key and
// no class in between may have gained it, so functions set raw or replaced by scripts are
// seen at once. Native code that adds C++ variables to class tables after scripts have run
// calls `forgetClassLookups`.
//
// It also gives class tables a `__newindex` that stores a new function raw (or sets a C++
// variable of that name): tolua++'s own handler recurses without end on a class that has a
// base, so `function cc.Node:f() end` works.
//
// Receiver check. Functions registered with `registerMethods` carry their class's "kinds"
// table (the metatables of that class and of every class found derived from it), so
// `receiverOf` answers with one table lookup, falling back to tolua++'s check by type name
// (and remembering a success) for a metatable not seen yet.
//
// Main thread only.
namespace kite::lua {

// Installs the caching lookup on every tolua++ class of the state that lacks it. Safe to
// call again after more classes are registered.
void cacheClassLookups(lua_State* L);

// Makes every class's cache start empty on its next lookup (all states).
void forgetClassLookups();

// Sets the functions raw into the class table on top of the stack (inside
// tolua_beginmodule), each carrying the kinds table of the Lua type `type` as its first
// upvalue. Only functions registered this way may rely on that upvalue in `receiverOf`.
void registerMethods(lua_State* L, const char* type, std::span<const luaL_Reg> methods);

// The address held by argument 1 when it is a live object of `type` or of a class derived
// from it (table instances included); null otherwise (nothing logged). The running C
// function must have been registered by `registerMethods` for `type`, or have no upvalues.
void* receiverOf(lua_State* L, const char* type);

}  // namespace kite::lua
