#include "kite/scripting/lua/tolua_fix.h"

#include <cstdio>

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

void pushRegistryTable(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

void newRegistryTable(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_newtable(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the "tolua_ubox" of the type's metatable, else the registry's common one.
void pushUbox(lua_State* L, const char* type) {
  luaL_getmetatable(L, type);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, -2);
    lua_remove(L, -2);
  }
  if (!lua_istable(L, -1)) {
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

// Pushes the one userdata of the address under the type whose metatable is on top; the
// metatable is consumed.
void pushUserdata(lua_State* L, void* ptr, const char* type) {
  int mt = lua_gettop(L);
  lua_pushstring(L, "tolua_ubox");
  lua_rawget(L, mt);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    pushRegistryTable(L, "tolua_ubox");
  }
  int ubox = lua_gettop(L);
  lua_pushlightuserdata(L, ptr);
  lua_rawget(L, ubox);
  if (lua_isnil(L, -1)) {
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
  // stack: mt ubox userdata
  lua_replace(L, mt);
  lua_settop(L, mt);
}

}  // namespace

void toluafix_open(lua_State* L) {
  newRegistryTable(L, kRefidPtrMapping);
  newRegistryTable(L, kRefidTypeMapping);
  newRegistryTable(L, kRefidFunctionMapping);
  newRegistryTable(L, kValueRoot);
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
  type = getLuaTypeName(ptr, type);
  luaL_getmetatable(L, type);
  if (!lua_istable(L, -1)) {
    // Not a registered class: answer nil so callers still find one value.
    lua_pop(L, 1);
    lua_pushnil(L);
    return -1;
  }

  // First push into this state: the slot is 0, or it holds an id that a state created
  // earlier recorded.
  bool recorded = false;
  if (*p_refid != 0) {
    pushRegistryTable(L, kRefidPtrMapping);
    lua_pushinteger(L, *p_refid);
    lua_rawget(L, -2);
    recorded = !lua_isnil(L, -1);
    lua_pop(L, 2);
  }
  if (!recorded) {
    *p_refid = refid;
    pushRegistryTable(L, kRefidPtrMapping);
    lua_pushinteger(L, refid);
    lua_pushlightuserdata(L, ptr);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    pushRegistryTable(L, kRefidTypeMapping);
    lua_pushinteger(L, refid);
    lua_pushstring(L, type);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }

  pushUserdata(L, ptr, type);

  pushRegistryTable(L, kValueRoot);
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
