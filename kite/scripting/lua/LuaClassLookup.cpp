#include "kite/scripting/lua/LuaClassLookup.h"

#include <cstring>

#include "kite/base/Log.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "tolua++.h"

namespace kite::lua {

namespace {

constexpr const char* kKindsTables = "toluafix_kinds";
// Registry tables keyed by class metatable: the peer-aware __index a class uses once one of
// its objects has a peer table, and the classes that have had such an object.
constexpr const char* kPeerIndexes = "kite_peer_indexes";
constexpr const char* kPeeredClasses = "kite_peered_classes";

// Bumped when class tables may have changed in a way the check of a cached entry does not
// see (a C++ variable added between a class and the base it found a key in).
lua_Number lookupGeneration = 1;

// Upvalues of the lookup: tolua++'s own __index, the cache (key -> the base class's
// metatable that held it), and the generation the cache was made in.
constexpr int kToluaIndex = lua_upvalueindex(1);
constexpr int kCache = lua_upvalueindex(2);
constexpr int kGeneration = lua_upvalueindex(3);

constexpr int kToluaNewIndex = lua_upvalueindex(1);

// Upvalues of a method registered by registerMethods: its class's kinds table and the last
// metatable it accepted (read inline by receiverOf).
constexpr int kMethodKinds = lua_upvalueindex(1);
constexpr int kMethodLastKind = lua_upvalueindex(2);

// Makes the metatable on top the running method's last accepted one, when the method has
// that upvalue (a C function of the engine with other upvalues has not).
void rememberKind(lua_State* L) {
  if (lua_type(L, kMethodLastKind) == LUA_TNONE) return;
  lua_pushvalue(L, -1);
  lua_replace(L, kMethodLastKind);
}

// Hands (object, key) to tolua++'s handler and answers its result.
int toluaIndex(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, kToluaIndex);
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  return 1;
}

// Walks the class chain from the object's metatable (at `mt`) as tolua++ does. A plain value
// found before any C++ variable of the name is pushed, and its holder remembered when it is
// a base class; anything else is answered by tolua++.
int walkChain(lua_State* L, int mt) {
  lua_pushvalue(L, mt);
  while (true) {
    const int holder = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, holder);
    if (!lua_isnil(L, -1)) {
      if (!lua_rawequal(L, holder, mt)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, holder);
        lua_rawset(L, kCache);
      }
      return 1;
    }
    lua_pop(L, 1);
    lua_pushliteral(L, ".get");
    lua_rawget(L, holder);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (!lua_isnil(L, -1)) return toluaIndex(L);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (!lua_getmetatable(L, holder)) return toluaIndex(L);
    lua_remove(L, holder);
  }
}

// The cached holder is on top. Pushes its value when it still has the key and no class
// between the object's (at `mt`) and the holder has gained it (raw sets from scripts reach
// no hook).
bool stillHolds(lua_State* L, int mt) {
  const int holder = lua_gettop(L);
  lua_getmetatable(L, mt);
  while (!lua_rawequal(L, -1, holder)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) return false;
    lua_pop(L, 1);
    if (!lua_getmetatable(L, -1)) return false;
    lua_remove(L, -2);
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, holder);
  return !lua_isnil(L, -1);
}

// A class table (or a table instance) whose own lookup missed: the walk goes on from its
// metatable, raw, as the virtual machine walks the classes that answer with themselves.
// Classes holding C++ variables are answered by tolua++.
int tableIndex(lua_State* L) {
  lua_settop(L, 2);
  lua_pushliteral(L, ".get");
  lua_rawget(L, 1);
  const bool variables = lua_istable(L, -1);
  lua_pop(L, 1);
  if (variables || !lua_getmetatable(L, 1)) return toluaIndex(L);
  while (true) {
    const int holder = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, holder);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_pushliteral(L, ".get");
    lua_rawget(L, holder);
    if (lua_istable(L, -1)) return toluaIndex(L);
    lua_pop(L, 1);
    if (!lua_getmetatable(L, holder)) {
      lua_pushnil(L);
      return 1;
    }
    lua_remove(L, holder);
  }
}

int indexEvent(lua_State* L) {
  if (lua_type(L, 1) == LUA_TTABLE) return tableIndex(L);
  if (lua_type(L, 1) != LUA_TUSERDATA) return toluaIndex(L);
  lua_getfenv(L, 1);
  if (!lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    if (!lua_isnil(L, -1)) return 1;
  }
  if (lua_type(L, 2) != LUA_TSTRING || !lua_getmetatable(L, 1)) return toluaIndex(L);
  const int mt = lua_gettop(L);
  // Own functions first: a class table's own keys are never cached.
  lua_pushvalue(L, 2);
  lua_rawget(L, mt);
  if (!lua_isnil(L, -1)) return 1;
  if (lua_tonumber(L, kGeneration) != lookupGeneration) {
    lua_newtable(L);
    lua_replace(L, kCache);
    lua_pushnumber(L, lookupGeneration);
    lua_replace(L, kGeneration);
  }
  lua_pushvalue(L, 2);
  lua_rawget(L, kCache);
  if (lua_istable(L, -1) && stillHolds(L, mt)) return 1;
  lua_settop(L, mt);
  return walkChain(L, mt);
}

// A class table is written through its base's __newindex when the key is new to it: a C++
// variable of the class takes the value, anything else is stored raw. (tolua++'s own handler
// would also hand the write to its base's base's __newindex, which for a class table is the
// same handler again, and the write would never end.) Writes to objects go to tolua++.
int newIndexEvent(lua_State* L) {
  lua_settop(L, 3);
  if (lua_type(L, 1) == LUA_TTABLE) {
    forgetClassLookups();
    lua_pushliteral(L, ".set");
    lua_rawget(L, 1);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_iscfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
      }
    }
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
  }
  lua_pushvalue(L, kToluaNewIndex);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_call(L, 3, 0);
  // A field that is no C++ variable went into the object's peer table, made if need be.
  notePeer(L, 1);
  return 0;
}

// Pushes the registry table `name`, made on first use.
void pushRegistryTable(lua_State* L, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, name);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Does the class at `mt` or a class it derives from hold C++ variables?
bool holdsVariables(lua_State* L, int mt) {
  const int top = lua_gettop(L);
  lua_pushvalue(L, mt);
  bool found = false;
  while (!found) {
    lua_pushliteral(L, ".get");
    lua_rawget(L, -2);
    lua_pushliteral(L, ".geti");
    lua_rawget(L, -3);
    found = lua_istable(L, -1) || lua_istable(L, -2);
    lua_pop(L, 2);
    if (!lua_getmetatable(L, -1)) break;
  }
  lua_settop(L, top);
  return found;
}

// Lets the class at `mt`, whose __index is the peer-aware handler, answer its objects by
// itself: the virtual machine then finds an own or inherited function with raw lookups
// along the class chain, without calling out. Classes with C++ variables, and classes that
// have had an object with a peer table, keep the handler.
void answerBySelf(lua_State* L, int mt) {
  if (holdsVariables(L, mt)) return;
  pushRegistryTable(L, kPeeredClasses);
  lua_pushvalue(L, mt);
  lua_rawget(L, -2);
  const bool peered = lua_toboolean(L, -1);
  lua_pop(L, 2);
  if (peered) return;
  pushRegistryTable(L, kPeerIndexes);
  lua_pushvalue(L, mt);
  lua_pushliteral(L, "__index");
  lua_rawget(L, mt);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_pushliteral(L, "__index");
  lua_pushvalue(L, mt);
  lua_rawset(L, mt);
}

// tolua.setpeer and debug.setfenv, then the peer check of the object.
int setPeerThenNote(lua_State* L) {
  const int arguments = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  for (int i = 1; i <= arguments; ++i) lua_pushvalue(L, i);
  lua_call(L, arguments, LUA_MULTRET);
  if (arguments >= 1) notePeer(L, 1);
  return lua_gettop(L) - arguments;
}

// Replaces the C function table[field] (table on top) by `wrapper` holding it as its
// upvalue, once.
void wrapLibraryFunction(lua_State* L, const char* field, lua_CFunction wrapper) {
  if (!lua_istable(L, -1)) return;
  lua_getfield(L, -1, field);
  const bool wrap = lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != wrapper;
  if (!wrap) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, -2, field);
}

// Wraps the metatable's C handler `event` in `wrapper` (the handler then its extra
// upvalues). The metatable is at `mt`; extra upvalues are on top of the stack.
void wrapEvent(lua_State* L, int mt, const char* event, lua_CFunction wrapper, int extra) {
  lua_pushstring(L, event);
  lua_rawget(L, mt);
  const bool wrap = lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != wrapper;
  if (!wrap) {
    lua_pop(L, 1 + extra);
    return;
  }
  lua_insert(L, -1 - extra);
  lua_pushcclosure(L, wrapper, 1 + extra);
  lua_pushstring(L, event);
  lua_insert(L, -2);
  lua_rawset(L, mt);
}

void pushKinds(lua_State* L, const char* type) {
  lua_pushstring(L, kKindsTables);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, kKindsTables);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_getfield(L, -1, type);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, type);
  }
  lua_remove(L, -2);
}

}  // namespace

void cacheClassLookups(lua_State* L) {
  forgetClassLookups();
  const int top = lua_gettop(L);
  // Made before the walk over the registry, which must not gain keys meanwhile.
  pushRegistryTable(L, kPeerIndexes);
  pushRegistryTable(L, kPeeredClasses);
  lua_settop(L, top);
  lua_pushnil(L);
  while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
    // tolua++ records each class metatable both ways: registry[name] = mt, registry[mt] = name.
    const int mt = lua_gettop(L);
    if (lua_type(L, mt - 1) == LUA_TSTRING && lua_istable(L, mt)) {
      lua_pushvalue(L, mt);
      lua_rawget(L, LUA_REGISTRYINDEX);
      const bool isClass = lua_rawequal(L, -1, mt - 1);
      lua_pop(L, 1);
      if (isClass) {
        lua_pushliteral(L, "__index");
        lua_rawget(L, mt);
        const bool fresh = lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != indexEvent;
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushnumber(L, lookupGeneration);
        wrapEvent(L, mt, "__index", indexEvent, 2);
        wrapEvent(L, mt, "__newindex", newIndexEvent, 0);
        // The common class at the end of every chain keeps the handler: it answers the
        // misses of the classes above it.
        if (fresh && std::strcmp(lua_tostring(L, mt - 1), "tolua_commonclass") != 0) {
          answerBySelf(L, mt);
        }
      }
    }
    lua_settop(L, mt - 1);
  }
  lua_getglobal(L, "tolua");
  wrapLibraryFunction(L, "setpeer", setPeerThenNote);
  lua_getglobal(L, "debug");
  wrapLibraryFunction(L, "setfenv", setPeerThenNote);
  lua_settop(L, top);
}

bool isRegisteredClass(lua_State* L, const char* type) {
  if (!type) return false;
  lua_getfield(L, LUA_REGISTRYINDEX, type);
  lua_pushvalue(L, -1);
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool known =
      lua_istable(L, -2) && lua_isstring(L, -1) && std::strcmp(lua_tostring(L, -1), type) == 0;
  lua_pop(L, 2);
  return known;
}

void notePeer(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA) return;
  const int top = lua_gettop(L);
  if (index < 0) index = top + index + 1;
  lua_getfenv(L, index);
  const bool peer = lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_REGISTRYINDEX);
  if (!peer || !lua_getmetatable(L, index)) {
    lua_settop(L, top);
    return;
  }
  const int mt = lua_gettop(L);
  pushRegistryTable(L, kPeeredClasses);
  lua_pushvalue(L, mt);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  pushRegistryTable(L, kPeerIndexes);
  lua_pushvalue(L, mt);
  lua_rawget(L, -2);
  if (lua_isfunction(L, -1)) {
    lua_pushliteral(L, "__index");
    lua_insert(L, -2);
    lua_rawset(L, mt);
  }
  lua_settop(L, top);
}

void forgetClassLookups() { lookupGeneration += 1; }

void registerMethods(lua_State* L, const char* type, std::span<const luaL_Reg> methods) {
  const int classTable = lua_gettop(L);
  pushKinds(L, type);
  const int kinds = lua_gettop(L);
  for (const luaL_Reg& method : methods) {
    if (!method.name || !method.func) continue;
    lua_pushstring(L, method.name);
    lua_pushvalue(L, kinds);
    lua_pushnil(L);  // the last kind seen, filled by receiverOf
    lua_pushcclosure(L, method.func, 2);
    lua_rawset(L, classTable);
  }
  lua_settop(L, classTable);
}

void* receiverOfAnotherKind(lua_State* L, const char* type) {
  // Only full userdata are looked up: a light userdata has no metatable of its own.
  if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
    bool kind = false;
    if (lua_type(L, kMethodKinds) == LUA_TTABLE) {
      lua_pushvalue(L, -1);
      lua_rawget(L, kMethodKinds);
      kind = lua_toboolean(L, -1);
      lua_pop(L, 1);
      if (kind) rememberKind(L);
    }
    lua_pop(L, 1);
    if (kind) return *static_cast<void**>(lua_touserdata(L, 1));
  }
  if (lua_gettop(L) < 1 || lua_isnil(L, 1) || !luaval_is_usertype(L, 1, type, 0)) return nullptr;
  if (lua_type(L, 1) == LUA_TUSERDATA && lua_type(L, kMethodKinds) == LUA_TTABLE &&
      lua_getmetatable(L, 1)) {
    rememberKind(L);
    lua_pushboolean(L, 1);
    lua_rawset(L, kMethodKinds);
  }
  return tolua_tousertype(L, 1, nullptr);
}

}  // namespace kite::lua
