#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "kite/base/Log.h"
#include "kite/base/Map.h"
#include "kite/base/Ref.h"
#include "kite/base/Vector.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaClassLookup.h"
#include "kite/scripting/lua/tolua_fix.h"

// The template layer under the generated and hand-written Lua bindings: the receiver check,
// object and object-vector conversions, and the result pushers. Every binding converts an
// engine type through the one instance of these templates for that type.
// Main thread only; nothing here raises a Lua error.
//
// Lua threads. A binding may be called from any Lua thread of the engine's state: from the
// main chunk, from a handler, or from a coroutine, and the `L` it receives is the state of
// the calling thread, not necessarily the one the engine's LuaStack holds. Every binding,
// generated or hand-written, keeps three rules:
//  - it reads its arguments from, and pushes its results on, the `L` it was called with,
//    and the count it returns counts values it pushed there;
//  - a handler (a script function held by native code) is a reference of the registry
//    (toluafix_ref_function, luaL_ref). The registry is shared by all threads of a state,
//    so a reference taken on a coroutine is valid everywhere, outlives the coroutine, and
//    is released on any thread of the state. The handler runs on the engine's main thread
//    (kite::lua::callHandlerOnMainState), with its arguments pushed there, never on the
//    thread that registered it, which may be suspended or dead by then;
//  - a binding never keeps a calling thread, and where it asks whether two states are one
//    it compares their main states (toluafix_main_state), never the threads.

// The objects of the array at `lo` that are of Lua type `type` (or a derived one), appended
// in order with pushBack (which retains them). Elements that are not live objects of the
// type are skipped. False for a value that is not a table.
template <class T>
bool luaval_to_ccvector(lua_State* L, int lo, const char* type, kite::Vector<T*>* ret) {
  if (!L || !ret || !lua_istable(L, lo)) return false;
  if (lo < 0) lo = lua_gettop(L) + lo + 1;
  const size_t length = lua_objlen(L, lo);
  for (size_t i = 1; i <= length; ++i) {
    lua_rawgeti(L, lo, int(i));
    // tolua++'s tests push values of their own: give them an absolute index.
    const int element = lua_gettop(L);
    if (!lua_isnil(L, element) && luaval_is_usertype(L, element, type, 0)) {
      if (auto* object = static_cast<kite::Ref*>(tolua_tousertype(L, element, nullptr))) {
        if (T* element = dynamic_cast<T*>(object)) ret->pushBack(element);
      }
    }
    lua_pop(L, 1);
  }
  return true;
}

// A new array of the objects typed by their own registered class; objects of unregistered
// classes are left out without leaving a hole.
template <class T>
void ccvector_to_luaval(lua_State* L, const kite::Vector<T*>& objects) {
  if (!L) return;
  lua_newtable(L);
  int index = 1;
  for (T* element : objects) {
    if (!element) continue;
    kite::Ref* object = element;
    auto found = luaTypeByRuntimeType.find(typeid(*object).name());
    if (found == luaTypeByRuntimeType.end()) continue;
    lua_pushinteger(L, index);
    toluafix_pushusertype_ccobject(L, int(object->_ID), &object->_luaID, object,
                                   found->second.c_str());
    lua_rawset(L, -3);
    ++index;
  }
}

// A new table keyed by the map's names, each holding its object under the object's own
// registered class; null objects and objects of unregistered classes are left out. The
// table has no array part and its order is the map's (undefined).
template <class T>
void ccmap_to_luaval(lua_State* L, const kite::Map<std::string, T*>& objects) {
  if (!L) return;
  lua_newtable(L);
  for (const auto& [name, element] : objects) {
    if (!element) continue;
    kite::Ref* object = element;
    auto found = luaTypeByRuntimeType.find(typeid(*object).name());
    if (found == luaTypeByRuntimeType.end()) continue;
    lua_pushlstring(L, name.data(), name.size());
    toluafix_pushusertype_ccobject(L, int(object->_ID), &object->_luaID, object,
                                   found->second.c_str());
    lua_rawset(L, -3);
  }
}

namespace kite::lua {

// The engine object at `held` as a T, or null when its class is not T or derived from it.
// The offset found for the last dynamic class is kept, so repeated calls on objects of one
// class skip the run-time cast.
template <class T>
T* castHeld(void* held) {
  if (!held) return nullptr;
  if constexpr (std::is_base_of_v<Ref, T>) {
    auto* object = static_cast<Ref*>(held);
    static thread_local const std::type_info* lastType = nullptr;
    static thread_local std::ptrdiff_t lastOffset = 0;
    const std::type_info* type = &typeid(*object);
    if (type == lastType) {
      return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + lastOffset);
    }
    T* cast = dynamic_cast<T*>(object);
    if (cast) {
      lastType = type;
      lastOffset = reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(object);
    }
    return cast;
  } else {
    // Objects outside the Ref family are held as their own address.
    return static_cast<T*>(held);
  }
}

// Argument 1 of an instance function: a live object of `type` or of a class derived from it
// (table instances included). Otherwise logs "invalid 'self' in function '<wrapper>'" and
// answers false. See `receiverOf` for the functions that may call it.
template <class T>
bool toSelf(lua_State* L, const char* type, const char* function, T** self) {
  *self = castHeld<T>(receiverOf(L, type));
  if (!*self) kite::log("invalid 'self' in function '%s'", function);
  return *self != nullptr;
}

// An object argument of `type` (or a derived class). nil gives null, accepted without a
// word only when `nullable` (the reference writes such an argument "T or nil"); a dead
// object is refused.
template <class T>
bool toObject(lua_State* L, int lo, const char* type, T** out, bool nullable) {
  *out = nullptr;
  if (lua_gettop(L) < lo) return false;
  if (lua_isnil(L, lo)) return nullable;
  if (!luaval_is_usertype(L, lo, type, 0)) return false;
  *out = castHeld<T>(tolua_tousertype(L, lo, nullptr));
  return *out != nullptr;
}

// An object argument that must hold a live object of `type` (or a derived class). Anything
// else (nil included) writes the two log lines naming `file`, `line` and `function`, and
// answers false, so the operation never receives null.
template <class T>
bool toCheckedObject(lua_State* L, int lo, const char* type, T** out, const char* file, int line,
                     const char* function) {
  *out = nullptr;
  if (lua_gettop(L) >= lo && !lua_isnil(L, lo) && luaval_is_usertype(L, lo, type, 0)) {
    *out = castHeld<T>(tolua_tousertype(L, lo, nullptr));
  }
  if (*out) return true;
  kite::log("lua: ERROR: File %s: Line: %d, Function: %s", file, line, function);
  kite::log("Invalid Native Object");
  return false;
}

// An object argument that must hold a live object of `type` (or a derived class). nil (or
// a dead object) writes the two log lines naming `file`, `line` and `function`; a value of
// another kind is refused without a word. Never answers true with null.
template <class T>
bool toObjectLoggingNil(lua_State* L, int lo, const char* type, T** out, const char* file, int line,
                        const char* function) {
  *out = nullptr;
  if (lua_gettop(L) < lo) return false;
  if (!lua_isnil(L, lo) && !luaval_is_usertype(L, lo, type, 0)) return false;
  if (!lua_isnil(L, lo)) *out = castHeld<T>(tolua_tousertype(L, lo, nullptr));
  if (*out) return true;
  kite::log("lua: ERROR: File %s: Line: %d, Function: %s", file, line, function);
  kite::log("Invalid Native Object");
  return false;
}

// As toCheckedObject, except that nil (or a missing argument) is accepted as null without a
// word: the reference writes such an argument "T or nil".
template <class T>
bool toCheckedObjectOrNil(lua_State* L, int lo, const char* type, T** out, const char* file,
                          int line, const char* function) {
  *out = nullptr;
  if (lua_gettop(L) < lo || lua_isnil(L, lo)) return true;
  return toCheckedObject(L, lo, type, out, file, line, function);
}

// A script handler: a new reference id for a function, 0 for any other value.
inline bool toHandler(lua_State* L, int lo, int* out) {
  *out = toluafix_ref_function(L, lo, 0);
  return true;
}

// The identity of a Lua value: the address of a table, userdata, function or thread; null
// for numbers, strings, booleans and nil, which therefore all share one identity.
// (Asked by type: LuaJIT's lua_topointer also answers a string's address.)
inline bool toIdentity(lua_State* L, int lo, const void** out) {
  const int type = lua_type(L, lo);
  const bool object = type == LUA_TTABLE || type == LUA_TUSERDATA || type == LUA_TFUNCTION ||
                      type == LUA_TTHREAD || type == LUA_TLIGHTUSERDATA;
  *out = object ? lua_topointer(L, lo) : nullptr;
  return true;
}

// A number truncated toward zero and held to the int range; 0 for anything else (NaN too).
inline bool toIntOrZero(lua_State* L, int lo, int* out) {
  *out = 0;
  if (lua_type(L, lo) != LUA_TNUMBER) return true;
  const double value = lua_tonumber(L, lo);
  if (value != value) return true;
  if (value <= -2147483648.0) {
    *out = INT32_MIN;
  } else if (value >= 2147483647.0) {
    *out = INT32_MAX;
  } else {
    *out = int(value);
  }
  return true;
}

// GLubyte arguments: the low 8 bits of the number.
inline bool toUbyte(lua_State* L, int lo, uint8_t* out) {
  uint16_t value = 0;
  if (!luaval_to_uint16(L, lo, &value)) return false;
  *out = uint8_t(value & 0xFF);
  return true;
}

// 16-bit arguments: converted as an integer, then its low 16 bits as a signed value (40000
// gives -25536).
inline bool toInt16(lua_State* L, int lo, int16_t* out) {
  int value = 0;
  if (!luaval_to_int32(L, lo, &value)) return false;
  *out = int16_t(uint16_t(uint32_t(value) & 0xFFFF));
  return true;
}

inline bool toFloat(lua_State* L, int lo, float* out) {
  // The common case, a number other than 0, without a call out (see luaval_to_number).
  double value = lua_tonumber(L, lo);
  if (value == 0 && !luaval_to_number(L, lo, &value)) return false;
  *out = float(value);
  return true;
}

template <class T>
void pushNumber(lua_State* L, T value) {
  if constexpr (std::is_enum_v<T>) {
    lua_pushnumber(L, lua_Number(std::underlying_type_t<T>(value)));
  } else {
    lua_pushnumber(L, lua_Number(value));
  }
}

inline void pushString(lua_State* L, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
}
inline void pushString(lua_State* L, const char* value) {
  if (value) {
    lua_pushstring(L, value);
  } else {
    lua_pushnil(L);
  }
}

// nil for null; otherwise the object under its registered dynamic class, else `type`.
// Objects outside the Ref family go out as plain userdata without a reference id.
template <class T>
void pushObject(lua_State* L, const char* type, const T* value) {
  if (!value) {
    lua_pushnil(L);
    return;
  }
  if constexpr (std::is_base_of_v<Ref, T>) {
    auto* object = const_cast<Ref*>(static_cast<const Ref*>(value));
    toluafix_pushusertype_ccobject(L, int(object->_ID), &object->_luaID, object, type);
  } else {
    std::string name = type;
    if constexpr (std::is_polymorphic_v<T>) {
      auto found = luaTypeByRuntimeType.find(typeid(*value).name());
      if (found != luaTypeByRuntimeType.end()) name = found->second;
    } else {
      auto found = luaTypeByRuntimeType.find(typeid(T).name());
      if (found != luaTypeByRuntimeType.end()) name = found->second;
    }
    tolua_pushusertype(L, const_cast<T*>(value), name.c_str());
    notePeer(L, -1);  // an object seen before may have taken a more specialised class
  }
}

}  // namespace kite::lua
