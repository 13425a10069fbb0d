/*
 * Converts physics values between C++ and Lua tables. Writers create a table at the stack top and
 * fill it with raw sets, so the setters rely on that table sitting at -3 once key and value are
 * pushed. Readers go through one numeric-field reader that defaults to 0.
 */
#include "kite/scripting/lua/LuaPhysicsConversions.h"

#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaBindingSupport.h"

namespace {

// Pushes the field, reads it only when it is a number or numeric string, else 0, and pops it so
// the stack is unchanged.
float physicsNumberField(lua_State* L, int lo, const char* key) {
  lua_getfield(L, lo, key);
  const float value = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f;
  lua_pop(L, 1);
  return value;
}

void physicsSetNumber(lua_State* L, const char* key, double value) {
  lua_pushstring(L, key);
  lua_pushnumber(L, value);
  lua_rawset(L, -3);
}

void physicsSetPoint(lua_State* L, const char* key, const kite::Point& point) {
  lua_pushstring(L, key);
  point_to_luaval(L, point);
  lua_rawset(L, -3);
}

}  // namespace

bool luaval_to_physics_material(lua_State* L, int lo, kite::PhysicsMaterial* outValue) {
  if (!L || !outValue || !lua_istable(L, lo)) return false;
  // Makes a relative index absolute, because each field read pushes a value and would shift it;
  // for example lo -1 with top 5 becomes 5.
  if (lo < 0) lo = lua_gettop(L) + lo + 1;
  outValue->density = physicsNumberField(L, lo, "density");
  outValue->restitution = physicsNumberField(L, lo, "restitution");
  outValue->friction = physicsNumberField(L, lo, "friction");
  return true;
}

void physics_material_to_luaval(lua_State* L, const kite::PhysicsMaterial& material) {
  if (!L) return;
  lua_createtable(L, 0, 3);
  physicsSetNumber(L, "density", material.density);
  physicsSetNumber(L, "restitution", material.restitution);
  physicsSetNumber(L, "friction", material.friction);
}

void physics_raycastinfo_to_luaval(lua_State* L, const kite::PhysicsRayCastInfo& info) {
  if (!L) return;
  lua_createtable(L, 0, 6);
  lua_pushstring(L, "shape");
  kite::lua::pushObject(L, "cc.PhysicsShape", info.shape);
  lua_rawset(L, -3);
  physicsSetPoint(L, "start", info.start);
  physicsSetPoint(L, "ended", info.end);
  physicsSetPoint(L, "contact", info.contact);
  physicsSetPoint(L, "normal", info.normal);
  physicsSetNumber(L, "fraction", info.fraction);
}

void physics_contactdata_to_luaval(lua_State* L, const kite::PhysicsContactData* data) {
  if (!L) return;
  if (!data) {
    lua_pushnil(L);
    return;
  }
  lua_createtable(L, 0, 3);
  lua_pushstring(L, "points");
  lua_createtable(L, data->count, 0);
  // Bounded by POINT_MAX as well as count, so a count above POINT_MAX never reads past the points
  // array.
  for (int i = 0; i < data->count && i < kite::PhysicsContactData::POINT_MAX; ++i) {
    point_to_luaval(L, data->points[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_rawset(L, -3);
  physicsSetPoint(L, "normal", data->normal);
  physicsSetNumber(L, "POINT_MAX", kite::PhysicsContactData::POINT_MAX);
}
