#pragma once

#include "kite/base/Value.h"

struct lua_State;

// Engine values to Lua, the part of the conversion layer (LuaBasicConversions.h) that needs
// nothing but the Lua API. Each pushes exactly one new value on the state it is given.
//
// By kind: integers, numbers, booleans, strings, tables for the containers; nil for a value
// of kind none, the byte as an integer. Inside containers, none and byte elements are
// skipped and leave no gap; integer-keyed maps get their keys as decimal text. Containers
// are pushed at any depth: the Lua stack is grown as they are entered (Lua's own limit, some
// 4,000 levels, is far past what any reader builds); a container past it is pushed as nil,
// with one log line. Main thread only.
void ccvalue_to_luaval(lua_State* L, const kite::Value& value);
void ccvaluevector_to_luaval(lua_State* L, const kite::ValueVector& values);
void ccvaluemap_to_luaval(lua_State* L, const kite::ValueMap& values);
void ccvaluemapintkey_to_luaval(lua_State* L, const kite::ValueMapIntKey& values);
