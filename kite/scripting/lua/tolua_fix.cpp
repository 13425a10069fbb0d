#include "kite/scripting/lua/tolua_fix.h"

#include <cstdio>
#include <new>

#include "kite/base/Ref.h"
#include "kite/scripting/lua/LuaClassLookup.h"

RuntimeTypeNameMap luaTypeByRuntimeType;
std::unordered_map<std::string, std::string> luaTypeByClassName;

namespace {

constexpr const char* kRefidPtrMapping = "toluafix_refid_ptr_mapping";
constexpr const char* kRefidTypeMapping = "toluafix_refid_type_mapping";
constexpr const char* kRefidFunctionMapping = "toluafix_refid_function_mapping";
constexpr const char* kValueRoot = "tolua_value_root";

int functionRefIdCounter = 0;

// The registry slot of the thread that toluafix_open ran on: the state's main thread.
char mainThreadKey;

void pushRegistryTable(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

void newRegistryTable(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_newtable(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the "tolua_ubox" of the metatable at `index`, else the registry's common one.
void pushUboxOf(lua_State* L, int index) {
  lua_pushstring(L, "tolua_ubox");
  lua_rawget(L, index < 0 ? index - 1 : index);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    pushRegistryTable(L, "tolua_ubox");
  }
}

// Pushes the "tolua_ubox" of the type's metatable, else the registry's common one.
void pushUbox(lua_State* L, const char* type) {
  luaL_getmetatable(L, type);
  if (lua_istable(L, -1)) {
    pushUboxOf(L, -1);
    lua_remove(L, -2);
  } else {
    lua_pop(L, 1);
    pushRegistryTable(L, "tolua_ubox");
  }
}

// Is the class of the metatable at `mtIndex` derived from `type` ("tolua_super")?
bool hasBase(lua_State* L, int mtIndex, const char* type) {
  pushRegistryTable(L, "tolua_super");
  lua_pushvalue(L, mtIndex);
  lua_rawget(L, -2);
  bool derived = false;
  if (lua_istable(L, -1)) {
    lua_pushstring(L, type);
    lua_rawget(L, -2);
    derived = lua_toboolean(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
  return derived;
}

// What pushing an engine object needs of a Lua state, found without hashing a string: the
// registry tables of the reference layer, and per run-time type of object its class's
// metatable and "tolua_ubox". Kept in a userdata in the registry, one per state; the
// classes are forgotten whenever the run-time type map changes.
class ObjectPushCache;
struct PushCacheOfState {
  lua_State* state = nullptr;
  ObjectPushCache* cache = nullptr;
};

class ObjectPushCache {
 public:
  struct ClassEntry {
    std::string luaType;
    int metatable;
    int ubox;
  };

  explicit ObjectPushCache(lua_State* L)
      : ptrMapping(referenceRegistryTable(L, kRefidPtrMapping)),
        typeMapping(referenceRegistryTable(L, kRefidTypeMapping)),
        valueRoot(referenceRegistryTable(L, kValueRoot)) {}

  ~ObjectPushCache() {
    if (_lastUsed.cache == this) _lastUsed = {};
  }

  // Forgets the state's cache, for one made again from new registry tables.
  static void drop(lua_State* L) {
    if (_lastUsed.state == L) _lastUsed = {};
    lua_pushlightuserdata(L, &registryKey);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }

  // The state's cache, made on first use.
  static ObjectPushCache& of(lua_State* L) {
    if (_lastUsed.state == L) return *_lastUsed.cache;
    lua_pushlightuserdata(L, &registryKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* cache = static_cast<ObjectPushCache*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!cache) cache = make(L);
    // Only a main thread: a coroutine's address may come back as another state's.
    const bool mainThread = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    if (mainThread) _lastUsed = {L, cache};
    return *cache;
  }

  // The class of the object's run-time type when one is registered, else null.
  const ClassEntry* classOf(lua_State* L, const kite::Ref* object) {
    if (_generation != luaTypeByRuntimeType.generation()) {
      for (const auto& [runtimeName, entry] : _classes) {
        luaL_unref(L, LUA_REGISTRYINDEX, entry.metatable);
        luaL_unref(L, LUA_REGISTRYINDEX, entry.ubox);
      }
      _classes.clear();
      _generation = luaTypeByRuntimeType.generation();
    }
    const char* runtimeName = typeid(*object).name();
    auto cached = _classes.find(runtimeName);
    if (cached != _classes.end()) return &cached->second;
    auto found = luaTypeByRuntimeType.find(runtimeName);
    if (found == luaTypeByRuntimeType.end()) return nullptr;
    luaL_getmetatable(L, found->second.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      return nullptr;
    }
    pushUboxOf(L, -1);
    const int ubox = luaL_ref(L, LUA_REGISTRYINDEX);
    const int metatable = luaL_ref(L, LUA_REGISTRYINDEX);
    return &_classes.emplace(runtimeName, ClassEntry{found->second, metatable, ubox}).first->second;
  }

  const int ptrMapping;
  const int typeMapping;
  const int valueRoot;

 private:
  // Makes the state's cache; its metatable's "__gc" ends it with the state.
  static ObjectPushCache* make(lua_State* L) {
    lua_pushlightuserdata(L, &registryKey);
    auto* cache = new (lua_newuserdata(L, sizeof(ObjectPushCache))) ObjectPushCache(L);
    lua_newtable(L);
    lua_pushcfunction(L, [](lua_State* state) {
      static_cast<ObjectPushCache*>(lua_touserdata(state, 1))->~ObjectPushCache();
      return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return cache;
  }

  static int referenceRegistryTable(lua_State* L, const char* name) {
    pushRegistryTable(L, name);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      newRegistryTable(L, name);
      pushRegistryTable(L, name);
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }

  // The main thread whose cache the last push on this thread used, so that a run of pushes
  // into one state skips the registry lookup. Cleared when that cache ends with its state.
  static inline thread_local PushCacheOfState _lastUsed;
  static inline char registryKey;
  // Keyed by the address of the name `typeid` gives, which stands for one type.
  std::unordered_map<const char*, ClassEntry> _classes;
  unsigned long _generation = 0;
};

// Pushes the one userdata of the address; the stack holds the class's metatable and
// "tolua_ubox" on top, and ends with the userdata in place of both. True when the userdata
// is new.
bool pushUserdata(lua_State* L, void* ptr, const char* type) {
  const int mt = lua_gettop(L) - 1;
  const int ubox = mt + 1;
  lua_pushlightuserdata(L, ptr);
  lua_rawget(L, ubox);
  const bool created = lua_isnil(L, -1);
  if (created) {
    lua_pop(L, 1);
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = ptr;
    lua_pushlightuserdata(L, ptr);
    lua_pushvalue(L, -2);
    lua_rawset(L, ubox);
    lua_pushvalue(L, mt);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
  } else {
    // An existing userdata takes the more specialised class unless it already is one.
    lua_getmetatable(L, -1);
    int current = lua_gettop(L);
    bool keep = lua_rawequal(L, current, mt) || hasBase(L, current, type);
    lua_pop(L, 1);
    if (!keep) {
      lua_pushvalue(L, mt);
      lua_setmetatable(L, -2);
      kite::lua::notePeer(L, -1);
    }
  }
  lua_replace(L, mt);
  lua_settop(L, mt);
  return created;
}

}  // namespace

void toluafix_open(lua_State* L) {
  newRegistryTable(L, kRefidPtrMapping);
  newRegistryTable(L, kRefidTypeMapping);
  newRegistryTable(L, kRefidFunctionMapping);
  newRegistryTable(L, kValueRoot);
  ObjectPushCache::drop(L);
  ObjectPushCache::of(L);
  lua_pushlightuserdata(L, &mainThreadKey);
  lua_pushthread(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

lua_State* toluafix_main_state(lua_State* L) {
  lua_pushlightuserdata(L, &mainThreadKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  return main ? main : L;
}

const char* getLuaTypeName(const kite::Ref* object, const char* type) {
  if (!object) return type;
  auto found = luaTypeByRuntimeType.find(typeid(*object).name());
  return found != luaTypeByRuntimeType.end() ? found->second.c_str() : type;
}

int toluafix_pushusertype_ccobject(lua_State* L, int refid, int* p_refid, kite::Ref* ptr,
                                   const char* type) {
  if (!ptr || !p_refid || !type) {
    lua_pushnil(L);
    return -1;
  }
  ObjectPushCache& cache = ObjectPushCache::of(L);
  if (const ObjectPushCache::ClassEntry* entry = cache.classOf(L, ptr)) {
    type = entry->luaType.c_str();
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry->metatable);
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry->ubox);
  } else {
    luaL_getmetatable(L, type);
    if (!lua_istable(L, -1)) {
      // Not a registered class: answer nil so callers still find one value.
      lua_pop(L, 1);
      lua_pushnil(L);
      return -1;
    }
    pushUboxOf(L, -1);
  }

  // First push into this state: the slot is 0, or it holds an id that a state created
  // earlier recorded.
  lua_rawgeti(L, LUA_REGISTRYINDEX, cache.ptrMapping);
  bool recorded = false;
  if (*p_refid != 0) {
    lua_rawgeti(L, -1, *p_refid);
    recorded = !lua_isnil(L, -1);
    lua_pop(L, 1);
  }
  if (!recorded) {
    *p_refid = refid;
    lua_pushlightuserdata(L, ptr);
    lua_rawseti(L, -2, refid);

    lua_rawgeti(L, LUA_REGISTRYINDEX, cache.typeMapping);
    lua_pushstring(L, type);
    lua_rawseti(L, -2, refid);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);

  // The value root already holds the userdata this state recorded the object with, as long
  // as that userdata is the one found.
  if (!pushUserdata(L, ptr, type) && recorded) return 0;

  lua_rawgeti(L, LUA_REGISTRYINDEX, cache.valueRoot);
  lua_pushlightuserdata(L, ptr);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return 0;
}

int toluafix_remove_ccobject_by_refid(lua_State* L, int refid) {
  if (refid == 0) return -1;
  int top = lua_gettop(L);

  pushRegistryTable(L, kRefidPtrMapping);
  lua_pushinteger(L, refid);
  lua_rawget(L, -2);
  void* ptr = lua_touserdata(L, -1);
  lua_pop(L, 1);
  if (!ptr) {
    lua_settop(L, top);
    return -2;
  }
  lua_pushinteger(L, refid);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);

  pushRegistryTable(L, kRefidTypeMapping);
  lua_pushinteger(L, refid);
  lua_rawget(L, -2);
  if (!lua_isstring(L, -1)) {
    std::printf("[LUA ERROR] remove CCObject with NULL type, refid: %d, ptr: %p\n", refid, ptr);
    lua_settop(L, top);
    return -1;
  }
  std::string type = lua_tostring(L, -1);
  lua_pop(L, 1);
  lua_pushinteger(L, refid);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);

  pushUbox(L, type.c_str());
  int ubox = lua_gettop(L);

  pushRegistryTable(L, kValueRoot);
  lua_pushlightuserdata(L, ptr);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);

  lua_pushlightuserdata(L, ptr);
  lua_rawget(L, ubox);
  if (!lua_isuserdata(L, -1)) {
    lua_settop(L, top);
    return -3;
  }
  // Drops any peer table the scripts attached to the object.
  lua_pushvalue(L, LUA_REGISTRYINDEX);
  lua_setfenv(L, -2);

  void** slot = static_cast<void**>(lua_touserdata(L, -1));
  if (!slot || !*slot) {
    std::printf("[LUA ERROR] remove CCObject with NULL userdata, refid: %d, ptr: %p, type: %s\n",
                refid, ptr, type.c_str());
    lua_settop(L, top);
    return -1;
  }
  *slot = nullptr;
  lua_pushlightuserdata(L, ptr);
  lua_pushnil(L);
  lua_rawset(L, ubox);
  lua_settop(L, top);
  return 0;
}

int toluafix_ref_function(lua_State* L, int lo, int /*def*/) {
  if (!lua_isfunction(L, lo)) return 0;
  lua_pushvalue(L, lo);
  int refid = ++functionRefIdCounter;
  pushRegistryTable(L, kRefidFunctionMapping);
  lua_pushinteger(L, refid);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
  return refid;
}

void toluafix_get_function_by_refid(lua_State* L, int refid) {
  pushRegistryTable(L, kRefidFunctionMapping);
  lua_pushinteger(L, refid);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

void toluafix_remove_function_by_refid(lua_State* L, int refid) {
  pushRegistryTable(L, kRefidFunctionMapping);
  lua_pushinteger(L, refid);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

int toluafix_isfunction(lua_State* L, int lo, const char* /*type*/, int /*def*/, tolua_Error* err) {
  int top = lua_gettop(L);
  int index = lo < 0 ? top + lo + 1 : lo;
  if (index >= 1 && index <= top && lua_isfunction(L, lo)) return 1;
  err->index = lo;
  err->array = 0;
  err->type = "[not function]";
  return 0;
}

int toluafix_remove_plain_object(lua_State* L, void* ptr, const char* type) {
  if (!L || !ptr || !type) return -1;
  pushUbox(L, type);
  const int ubox = lua_gettop(L);
  lua_pushlightuserdata(L, ptr);
  lua_rawget(L, ubox);
  int result = -1;
  if (lua_isuserdata(L, -1)) {
    *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
    lua_pushlightuserdata(L, ptr);
    lua_pushnil(L);
    lua_rawset(L, ubox);
    result = 0;
  }
  lua_pop(L, 2);
  return result;
}
