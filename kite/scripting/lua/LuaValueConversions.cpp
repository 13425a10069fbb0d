#include "kite/scripting/lua/LuaValueConversions.h"

#include <string>

#include "kite/base/Log.h"
#include "lua.hpp"

namespace {

bool isContainerElement(const kite::Value& value) {
  auto type = value.getType();
  return type != kite::Value::Type::NONE && type != kite::Value::Type::BYTE;
}

// Room for a container, a key and a value: the reference Lua writes past the end of its stack
// when more is pushed than was checked for. Without it, nil takes the container's place (its
// slot was checked for by the container holding it, or is the caller's one result).
bool roomForContainer(lua_State* L) {
  if (lua_checkstack(L, 3)) return true;
  kite::log("a value nested deeper than the Lua stack can hold reads as nil");
  lua_pushnil(L);
  return false;
}

}  // namespace

void ccvalue_to_luaval(lua_State* L, const kite::Value& value) {
  if (!L) return;
  using Type = kite::Value::Type;
  switch (value.getType()) {
    case Type::NONE:
      lua_pushnil(L);
      break;
    case Type::BYTE:
      lua_pushinteger(L, value.asByte());
      break;
    case Type::INTEGER:
      lua_pushinteger(L, value.asInt());
      break;
    case Type::FLOAT:
    case Type::DOUBLE:
      lua_pushnumber(L, value.asDouble());
      break;
    case Type::BOOLEAN:
      lua_pushboolean(L, value.asBool());
      break;
    case Type::STRING: {
      const std::string text = value.asString();
      lua_pushlstring(L, text.data(), text.size());
      break;
    }
    case Type::VECTOR:
      ccvaluevector_to_luaval(L, value.asValueVector());
      break;
    case Type::MAP:
      ccvaluemap_to_luaval(L, value.asValueMap());
      break;
    case Type::INT_KEY_MAP:
      ccvaluemapintkey_to_luaval(L, value.asIntKeyMap());
      break;
  }
}

void ccvaluevector_to_luaval(lua_State* L, const kite::ValueVector& values) {
  if (!L || !roomForContainer(L)) return;
  lua_createtable(L, int(values.size()), 0);
  int index = 1;
  for (const kite::Value& value : values) {
    if (!isContainerElement(value)) continue;
    ccvalue_to_luaval(L, value);
    lua_rawseti(L, -2, index++);
  }
}

void ccvaluemap_to_luaval(lua_State* L, const kite::ValueMap& values) {
  if (!L || !roomForContainer(L)) return;
  lua_createtable(L, 0, int(values.size()));
  for (const auto& [key, value] : values) {
    if (!isContainerElement(value)) continue;
    lua_pushlstring(L, key.data(), key.size());
    ccvalue_to_luaval(L, value);
    lua_rawset(L, -3);
  }
}

void ccvaluemapintkey_to_luaval(lua_State* L, const kite::ValueMapIntKey& values) {
  if (!L || !roomForContainer(L)) return;
  lua_createtable(L, 0, int(values.size()));
  for (const auto& [key, value] : values) {
    if (!isContainerElement(value)) continue;
    lua_pushstring(L, std::to_string(key).c_str());
    ccvalue_to_luaval(L, value);
    lua_rawset(L, -3);
  }
}
