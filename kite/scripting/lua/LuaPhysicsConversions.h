#pragma once

#include "kite/physics/PhysicsContact.h"
#include "kite/physics/PhysicsShape.h"
#include "kite/physics/PhysicsWorld.h"
#include "lua.hpp"

// The physics members of the Lua conversion layer (see LuaBasicConversions.h for the
// conventions). Shapes: PhysicsMaterial {density, restitution, friction}; ray-cast info
// {shape, start, ended, contact, normal, fraction} (the end point under "ended"); contact
// data {points, normal, POINT_MAX}. Main thread only.

// A table, else false; missing or non-numeric keys read as 0.
bool luaval_to_physics_material(lua_State* L, int lo, kite::PhysicsMaterial* outValue);
void physics_material_to_luaval(lua_State* L, const kite::PhysicsMaterial& material);
// The shape as "cc.PhysicsShape" (its registered class first), nil when there is none.
void physics_raycastinfo_to_luaval(lua_State* L, const kite::PhysicsRayCastInfo& info);
// nil for null; "points" holds the data's count points.
void physics_contactdata_to_luaval(lua_State* L, const kite::PhysicsContactData* data);
