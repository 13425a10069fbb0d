// Hand-written physics methods: point arrays in and out, the world's queries with a Lua
// function as the callback, the body's joints (plain objects), the contact listener's
// handlers, and the debug-draw constants. None raises a Lua error: a wrong count or an
// argument that does not convert returns nothing.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "kite/2d/Scene.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsContact.h"
#include "kite/physics/PhysicsJoint.h"
#include "kite/physics/PhysicsShape.h"
#include "kite/physics/PhysicsWorld.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/LuaPhysicsConversions.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace {

using kite::PhysicsBody;
using kite::PhysicsShape;
using kite::PhysicsWorld;
using kite::Point;
using HandlerType = kite::ScriptHandlerMgr::HandlerType;

const char* const kPhysicsManualSource = "kite/scripting/lua/manual/LuaPhysicsManual.cpp";

// The deleter calls std::free, so the block it owns must come from the C allocator (malloc, calloc
// or realloc).
struct FreeDeleter {
  void operator()(Point* points) const { std::free(points); }
};

// A point array argument. `converted` is false for a value that is not a table, a bad
// element, or more points than any shape takes; an empty table converts to no points. Both
// of the failures and the empty table write the two log lines naming the binding.
struct PhysicsPointArray {
  // Owns the converted copy of the Lua table; callers pass `points.get()` to native code, and the
  // block is freed when the array leaves scope.
  std::unique_ptr<Point, FreeDeleter> points;
  int count = 0;
  bool converted = false;

  // Takes the points from Lua stack index `lo`. Every path hands whatever block it got to
  // `points`, so early returns in callers free it. A table longer than kPhysicsMaxPointCount
  // writes one log line and is never passed to the converter. `block` stays null, so two more
  // lines follow, three in all. A non-table writes the two lines only. `converted` is only set by
  // the converter call, so a table the converter accepts while leaving no block stays converted,
  // with a count of 0.
  PhysicsPointArray(lua_State* L, int lo, const char* function, int line) {
    // Starts null so the paths that skip the converter leave nothing to free.
    Point* block = nullptr;
    const bool table = lua_istable(L, lo);
    // The length is checked before converting, so an over-long table never gets a block allocated;
    // lua_objlen returns size_t, hence the cast of the limit.
    if (table && lua_objlen(L, lo) > size_t(kite::kPhysicsMaxPointCount)) {
      kite::log("%s: more than %d points", function, kite::kPhysicsMaxPointCount);
    } else {
      // `&&` short-circuits, so the converter only runs on a table and `converted` stays false
      // otherwise.
      converted = table && luaval_to_array_of_point(L, lo, &block, &count);
    }
    points.reset(block);
    if (!points) {
      // Forces the count back to 0 so a null block is never paired with a count the converter may
      // have written.
      count = 0;
      kite::log("lua: ERROR: File %s: Line: %d, Function: %s", kPhysicsManualSource, line,
                function);
      kite::log("Invalid Native Object");
    }
  }
};

// Pushes the points as a Lua table of points; shared by every binding that returns a point array.
void physicsPushPoints(lua_State* L, const Point* points, int count) {
  array_of_point_to_luaval(L, points, count);
}

// Runs the handler on the main thread with the arguments `push` puts there. Handler results:
// a non-zero number or true lets the contact or query go on.
bool physicsCallHandler(int handler, const std::function<int(lua_State*)>& push) {
  // The handler's answer comes back as an int, and any non-zero value is taken as true.
  return kite::lua::callHandlerOnMainState(handler, push) != 0;
}

// --- Point-array creators ---

// Which creator a row calls with (points, count, material, offset or border).
enum class PhysicsCreator {
  // The first three rows build a PhysicsBody, the last three a bare shape; physicsCreate tests for
  // both groups.
  kBodyPolygon,
  kBodyEdgePolygon,
  kBodyEdgeChain,
  kPolygon,
  kEdgePolygon,
  kEdgeChain
};

// Shared body of the six creators. Stack: 1 is the class table from the colon call, 2 the points,
// 3 an optional material, 4 an optional offset or border. Example:
// PhysicsBody:createEdgeChain(pts, mat, 2) has argc 4 and is not a polygon, so 2 is read as the
// border and passed on as 2.0f.
int physicsCreate(lua_State* L, PhysicsCreator creator, const char* function, int line) {
  const int argc = lua_gettop(L);
  if (argc < 2 || argc > 4) return 0;
  // The array is converted before the other arguments are checked, so its log lines appear even
  // when a later argument is what fails.
  PhysicsPointArray array(L, 2, function, line);
  const bool bodyCreator = creator == PhysicsCreator::kBodyPolygon ||
                           creator == PhysicsCreator::kBodyEdgePolygon ||
                           creator == PhysicsCreator::kBodyEdgeChain;
  const bool polygon =
      creator == PhysicsCreator::kBodyPolygon || creator == PhysicsCreator::kPolygon;
  // Bodies and shapes each start from their own default material, which is used when argument 3 is
  // absent.
  kite::PhysicsMaterial material =
      bodyCreator ? kite::kPhysicsBodyMaterialDefault : kite::kPhysicsShapeMaterialDefault;
  Point offset;
  // The border used by the edge creators when argument 4 is omitted.
  double border = 1;
  bool ok = array.converted;
  // `&=` does not short-circuit, so the material and offset or border converters still run after a
  // failed point array; any failure makes the call return nothing.
  if (argc >= 3) ok &= luaval_to_physics_material(L, 3, &material);
  // Polygons take a point offset at argument 4, edge shapes a numeric border.
  if (argc >= 4) ok &= polygon ? luaval_to_point(L, 4, &offset) : luaval_to_number(L, 4, &border);
  if (!ok) return 0;
  const Point* points = array.points.get();
  const int count = array.count;
  kite::Ref* made = nullptr;
  // The default type name covers the three body rows; the shape rows overwrite it so Lua receives
  // the matching class.
  const char* type = "cc.PhysicsBody";
  switch (creator) {
    case PhysicsCreator::kBodyPolygon:
      // `points` stays owned by `array` and is freed when physicsCreate returns, after the creator
      // has finished with it.
      made = PhysicsBody::createPolygon(points, count, material, offset);
      break;
    case PhysicsCreator::kBodyEdgePolygon:
      made = PhysicsBody::createEdgePolygon(points, count, material, float(border));
      break;
    case PhysicsCreator::kBodyEdgeChain:
      made = PhysicsBody::createEdgeChain(points, count, material, float(border));
      break;
    case PhysicsCreator::kPolygon:
      made = kite::PhysicsShapePolygon::create(points, count, material, offset);
      type = "cc.PhysicsShapePolygon";
      break;
    case PhysicsCreator::kEdgePolygon:
      made = kite::PhysicsShapeEdgePolygon::create(points, count, material, float(border));
      type = "cc.PhysicsShapeEdgePolygon";
      break;
    case PhysicsCreator::kEdgeChain:
      made = kite::PhysicsShapeEdgeChain::create(points, count, material, float(border));
      type = "cc.PhysicsShapeEdgeChain";
      break;
  }
  kite::lua::pushObject(L, type, made);
  return 1;
}

//: cc.PhysicsBody cc.PhysicsBody:createPolygon({point...} [, material [, point offset]]) ->
//: cc.PhysicsBody
int lua_kite_physics_PhysicsBody_createPolygon(lua_State* L) {
  // __LINE__ is taken here, not in the helper, so the error log names the place of this binding.
  return physicsCreate(L, PhysicsCreator::kBodyPolygon,
                       "lua_kite_physics_PhysicsBody_createPolygon", __LINE__);
}

//: cc.PhysicsBody cc.PhysicsBody:createEdgePolygon({point...} [, material [, number border]])
//: -> cc.PhysicsBody
int lua_kite_physics_PhysicsBody_createEdgePolygon(lua_State* L) {
  return physicsCreate(L, PhysicsCreator::kBodyEdgePolygon,
                       "lua_kite_physics_PhysicsBody_createEdgePolygon", __LINE__);
}

//: cc.PhysicsBody cc.PhysicsBody:createEdgeChain({point...} [, material [, number border]]) ->
//: cc.PhysicsBody
int lua_kite_physics_PhysicsBody_createEdgeChain(lua_State* L) {
  return physicsCreate(L, PhysicsCreator::kBodyEdgeChain,
                       "lua_kite_physics_PhysicsBody_createEdgeChain", __LINE__);
}

//: cc.PhysicsShapePolygon cc.PhysicsShapePolygon:create({point...} [, material [, point
//: offset]]) -> cc.PhysicsShapePolygon
int lua_kite_physics_PhysicsShapePolygon_create(lua_State* L) {
  return physicsCreate(L, PhysicsCreator::kPolygon, "lua_kite_physics_PhysicsShapePolygon_create",
                       __LINE__);
}

//: cc.PhysicsShapeEdgePolygon cc.PhysicsShapeEdgePolygon:create({point...} [, material [,
//: number border]]) -> cc.PhysicsShapeEdgePolygon
int lua_kite_physics_PhysicsShapeEdgePolygon_create(lua_State* L) {
  return physicsCreate(L, PhysicsCreator::kEdgePolygon,
                       "lua_kite_physics_PhysicsShapeEdgePolygon_create", __LINE__);
}

//: cc.PhysicsShapeEdgeChain cc.PhysicsShapeEdgeChain:create({point...} [, material [, number
//: border]]) -> cc.PhysicsShapeEdgeChain
int lua_kite_physics_PhysicsShapeEdgeChain_create(lua_State* L) {
  return physicsCreate(L, PhysicsCreator::kEdgeChain,
                       "lua_kite_physics_PhysicsShapeEdgeChain_create", __LINE__);
}

// --- Point-array operations ---

//: cc.PhysicsShape cc.PhysicsShape:recenterPoints({point...} [, point center]) -> {point...}
int lua_kite_physics_PhysicsShape_recenterPoints(lua_State* L) {
  const int argc = lua_gettop(L);
  // The center argument is optional, and a default-constructed Point is used without it.
  if (argc != 2 && argc != 3) return 0;
  PhysicsPointArray array(L, 2, "lua_kite_physics_PhysicsShape_recenterPoints", __LINE__);
  Point center;
  bool ok = array.converted;
  if (argc == 3) ok &= luaval_to_point(L, 3, &center);
  if (!ok) return 0;
  // Recenters the native copy in place, then pushes that copy. The Lua table passed in is not
  // written by this call.
  PhysicsShape::recenterPoints(array.points.get(), array.count, center);
  physicsPushPoints(L, array.points.get(), array.count);
  return 1;
}

//: cc.PhysicsShape cc.PhysicsShape:getPolyonCenter({point...}) -> point
int lua_kite_physics_PhysicsShape_getPolyonCenter(lua_State* L) {
  // Exactly the class table and the point table.
  if (lua_gettop(L) != 2) return 0;
  PhysicsPointArray array(L, 2, "lua_kite_physics_PhysicsShape_getPolyonCenter", __LINE__);
  if (!array.converted) return 0;
  point_to_luaval(L, PhysicsShape::getPolyonCenter(array.points.get(), array.count));
  return 1;
}

//: cc.PhysicsShapePolygon cc.PhysicsShapePolygon:calculateArea({point...}) -> number
int lua_kite_physics_PhysicsShapePolygon_calculateArea(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  PhysicsPointArray array(L, 2, "lua_kite_physics_PhysicsShapePolygon_calculateArea", __LINE__);
  if (!array.converted) return 0;
  lua_pushnumber(L, kite::PhysicsShapePolygon::calculateArea(array.points.get(), array.count));
  return 1;
}

//: cc.PhysicsShapePolygon cc.PhysicsShapePolygon:calculateMoment(number mass, {point...}) -> number
int lua_kite_physics_PhysicsShapePolygon_calculateMoment(lua_State* L) {
  // Stack: class table, mass, points.
  if (lua_gettop(L) != 3) return 0;
  double mass = 0;
  // The mass is read before the array is built, so the array's log lines still appear when only
  // the mass is bad.
  const bool massOk = luaval_to_number(L, 2, &mass);
  PhysicsPointArray array(L, 3, "lua_kite_physics_PhysicsShapePolygon_calculateMoment", __LINE__);
  if (!massOk || !array.converted) return 0;
  // The mass is narrowed from Lua's double to float for the native call.
  lua_pushnumber(
      L, kite::PhysicsShapePolygon::calculateMoment(float(mass), array.points.get(), array.count));
  return 1;
}

// Reads a shape's outline as a point table. A positive `fixedCount` is used as the size directly.
// Zero asks the shape through getPointsCount, so a five-vertex polygon gives five points. The
// buffer is sized before getPoints writes into it, so the count must match what the shape writes.
template <class Shape>
int physicsGetPoints(lua_State* L, const char* type, const char* function, int fixedCount) {
  Shape* self = nullptr;
  // Self is resolved before the argument count is checked; a failure of either returns nothing.
  if (!kite::lua::toSelf(L, type, function, &self)) return 0;
  if (lua_gettop(L) != 1) return 0;
  const int count = fixedCount > 0 ? fixedCount : self->getPointsCount();
  std::vector<Point> points(static_cast<size_t>(count));
  self->getPoints(points.data());
  physicsPushPoints(L, points.data(), count);
  return 1;
}

//: cc.PhysicsShapeBox obj:getPoints() -> {point...}
int lua_kite_physics_PhysicsShapeBox_getPoints(lua_State* L) {
  // Boxes use a fixed count of four corners instead of asking the shape.
  return physicsGetPoints<kite::PhysicsShapeBox>(L, "cc.PhysicsShapeBox",
                                                 "lua_kite_physics_PhysicsShapeBox_getPoints", 4);
}

//: cc.PhysicsShapeEdgeBox obj:getPoints() -> {point...}
int lua_kite_physics_PhysicsShapeEdgeBox_getPoints(lua_State* L) {
  return physicsGetPoints<kite::PhysicsShapeEdgeBox>(
      L, "cc.PhysicsShapeEdgeBox", "lua_kite_physics_PhysicsShapeEdgeBox_getPoints", 4);
}

//: cc.PhysicsShapePolygon obj:getPoints() -> {point...}
int lua_kite_physics_PhysicsShapePolygon_getPoints(lua_State* L) {
  // Zero here means the polygon is asked for its own point count.
  return physicsGetPoints<kite::PhysicsShapePolygon>(
      L, "cc.PhysicsShapePolygon", "lua_kite_physics_PhysicsShapePolygon_getPoints", 0);
}

//: cc.PhysicsShapeEdgePolygon obj:getPoints() -> {point...}
int lua_kite_physics_PhysicsShapeEdgePolygon_getPoints(lua_State* L) {
  return physicsGetPoints<kite::PhysicsShapeEdgePolygon>(
      L, "cc.PhysicsShapeEdgePolygon", "lua_kite_physics_PhysicsShapeEdgePolygon_getPoints", 0);
}

//: cc.PhysicsShapeEdgeChain obj:getPoints() -> {point...}
int lua_kite_physics_PhysicsShapeEdgeChain_getPoints(lua_State* L) {
  return physicsGetPoints<kite::PhysicsShapeEdgeChain>(
      L, "cc.PhysicsShapeEdgeChain", "lua_kite_physics_PhysicsShapeEdgeChain_getPoints", 0);
}

// --- Body and world ---

//: cc.PhysicsBody obj:getJoints() -> {cc.PhysicsJoint...}
int lua_kite_physics_PhysicsBody_getJoints(lua_State* L) {
  PhysicsBody* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.PhysicsBody", "lua_kite_physics_PhysicsBody_getJoints", &self)) {
    return 0;
  }
  if (lua_gettop(L) != 1) return 0;
  // The result table is created first, so a body with no joints still returns an empty table.
  lua_newtable(L);
  int index = 1;
  for (kite::PhysicsJoint* joint : self->getJoints()) {
    // Null joints are skipped and `index` only advances on pushed ones. Joints {A, null, B} give
    // {1 = A, 2 = B}, with no hole.
    if (!joint) continue;
    kite::lua::pushObject(L, "cc.PhysicsJoint", joint);
    // The joint sits on top and the table just below it at -2; rawseti pops the joint, leaving the
    // table for the return.
    lua_rawseti(L, -2, index++);
  }
  return 1;
}

//: cc.PhysicsWorld obj:getScene() -> cc.Scene
int lua_kite_physics_PhysicsWorld_getScene(lua_State* L) {
  PhysicsWorld* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.PhysicsWorld", "lua_kite_physics_PhysicsWorld_getScene", &self)) {
    return 0;
  }
  if (lua_gettop(L) != 1) return 0;
  kite::lua::pushObject(L, "cc.Scene", self->getScene());
  return 1;
}

// Takes a reference, so the pushed world is never null; used by each query callback as the
// handler's first argument.
void physicsPushWorld(lua_State* L, PhysicsWorld& world) {
  kite::lua::pushObject(L, "cc.PhysicsWorld", &world);
}

// Runs `query` with the function at argument 2 as its handler, freed afterwards. The handler
// runs on the main thread, also when the query is made from a coroutine.
template <class Query>
int physicsRunQuery(lua_State* L, int expectedArgs, const char* function, Query query) {
  PhysicsWorld* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.PhysicsWorld", function, &self)) return 0;
  if (lua_gettop(L) != expectedArgs) return 0;
  // The function at argument 2 is stored as a reference id; 0 is treated as no reference, both
  // here and when freeing.
  const int handler = toluafix_ref_function(L, 2, 0);
  // The query runs to completion inside this call, so every handler call happens before the
  // reference is removed.
  query(*self, handler);
  // Releasing the reference here means no query may keep the handler id for later use.
  if (handler) toluafix_remove_function_by_refid(L, handler);
  // Queries report only through the handler and return no Lua values.
  return 0;
}

//: cc.PhysicsWorld obj:rayCast(function handler, point start, point end) -> nothing |
//: handler(world, info) per hit, answering true to go on
int lua_kite_physics_PhysicsWorld_rayCast(lua_State* L) {
  // Stack: self, handler, start point, end point.
  return physicsRunQuery(
      L, 4, "lua_kite_physics_PhysicsWorld_rayCast", [L](PhysicsWorld& world, int handler) {
        Point start;
        Point end;
        // Bad points end the cast before it starts; physicsRunQuery still frees the handler.
        if (!luaval_to_point(L, 3, &start) || !luaval_to_point(L, 4, &end)) {
          return;
        }
        // The callback captures only the handler id. Each hit pushes the world and the hit info,
        // and the handler's answer decides whether the cast goes on.
        world.rayCast(
            [handler](PhysicsWorld& w, const kite::PhysicsRayCastInfo& info, void*) {
              return physicsCallHandler(handler, [&](lua_State* main) {
                physicsPushWorld(main, w);
                physics_raycastinfo_to_luaval(main, info);
                return 2;
              });
            },
            start, end, nullptr);
      });
}

// queryRect and queryPoint: the handler gets the world and each shape found.
bool physicsCallShapeHandler(int handler, PhysicsWorld& world, PhysicsShape& shape) {
  // Shared by queryRect and queryPoint. It pushes the world and the shape found, and the handler's
  // answer decides whether the query goes on.
  return physicsCallHandler(handler, [&](lua_State* main) {
    physicsPushWorld(main, world);
    kite::lua::pushObject(main, "cc.PhysicsShape", &shape);
    return 2;
  });
}

//: cc.PhysicsWorld obj:queryRect(function handler, rect) -> nothing | handler(world, shape) per
//: shape, answering true to go on
int lua_kite_physics_PhysicsWorld_queryRect(lua_State* L) {
  // Stack: self, handler, rect.
  return physicsRunQuery(
      L, 3, "lua_kite_physics_PhysicsWorld_queryRect", [L](PhysicsWorld& world, int handler) {
        kite::Rect rect;
        if (!luaval_to_rect(L, 3, &rect)) return;
        world.queryRect([handler](PhysicsWorld& w, PhysicsShape& shape,
                                  void*) { return physicsCallShapeHandler(handler, w, shape); },
                        rect, nullptr);
      });
}

//: cc.PhysicsWorld obj:queryPoint(function handler, point) -> nothing | handler(world, shape)
//: per shape, answering true to go on
int lua_kite_physics_PhysicsWorld_queryPoint(lua_State* L) {
  // Stack: self, handler, point.
  return physicsRunQuery(
      L, 3, "lua_kite_physics_PhysicsWorld_queryPoint", [L](PhysicsWorld& world, int handler) {
        Point point;
        if (!luaval_to_point(L, 3, &point)) return;
        world.queryPoint([handler](PhysicsWorld& w, PhysicsShape& shape,
                                   void*) { return physicsCallShapeHandler(handler, w, shape); },
                         point, nullptr);
      });
}

// --- Contact handlers ---

//: cc.EventListenerPhysicsContact obj:registerScriptHandler(function handler, integer kind) ->
//: nothing | kinds 53 begin: handler(contact) answers whether the bodies collide; 54 pre-solve:
//: handler(contact, solve), same answer; 55 post-solve: handler(contact, solve); 56 separate:
//: handler(contact)
int tolua_kite_EventListenerPhysicsContact_registerScriptHandler(lua_State* L) {
  // Returns nothing for a null state before touching the stack.
  if (!L) return 0;
  kite::EventListenerPhysicsContact* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.EventListenerPhysicsContact",
                         "tolua_kite_EventListenerPhysicsContact_registerScriptHandler", &self)) {
    return 0;
  }
  if (lua_gettop(L) != 3) return 0;
  // The reference is taken before the kind is checked, so a rejected kind must remove it again
  // below.
  const int handler = toluafix_ref_function(L, 2, 0);
  int type = 0;
  kite::lua::toIntOrZero(L, 3, &type);
  // Only kinds from the begin kind through the separate kind, both included, are accepted.
  if (type < int(HandlerType::EVENT_PHYSICS_CONTACT_BEGIN) ||
      type > int(HandlerType::EVENT_PHYSICS_CONTACT_SEPERATE)) {
    if (handler) toluafix_remove_function_by_refid(L, handler);
    return 0;
  }
  const auto handlerType = HandlerType(type);
  // Unlike the queries, the reference is not removed here, so it stays valid for the listener's
  // later callbacks.
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, handlerType);
  // Contacts are reported by the world's step, on the main thread.
  switch (handlerType) {
    case HandlerType::EVENT_PHYSICS_CONTACT_BEGIN:
      // The handler's answer is returned to the listener; per the binding's doc it decides whether
      // the bodies collide.
      self->onContactBegin = [handler](kite::PhysicsContact& contact) {
        return physicsCallHandler(handler, [&](lua_State* main) {
          kite::lua::pushObject(main, "cc.PhysicsContact", &contact);
          return 1;
        });
      };
      break;
    case HandlerType::EVENT_PHYSICS_CONTACT_PRESOLVE:
      // Pre-solve passes the contact and the solve object and, like begin, returns the handler's
      // answer.
      self->onContactPreSolve = [handler](kite::PhysicsContact& contact,
                                          kite::PhysicsContactPreSolve& solve) {
        return physicsCallHandler(handler, [&](lua_State* main) {
          kite::lua::pushObject(main, "cc.PhysicsContact", &contact);
          kite::lua::pushObject(main, "cc.PhysicsContactPreSolve", &solve);
          return 2;
        });
      };
      break;
    case HandlerType::EVENT_PHYSICS_CONTACT_POSTSOLVE:
      // Post-solve ignores the handler's answer, since the callback returns void.
      self->onContactPostSolve = [handler](kite::PhysicsContact& contact,
                                           const kite::PhysicsContactPostSolve& solve) {
        physicsCallHandler(handler, [&](lua_State* main) {
          kite::lua::pushObject(main, "cc.PhysicsContact", &contact);
          kite::lua::pushObject(main, "cc.PhysicsContactPostSolve", &solve);
          return 2;
        });
      };
      break;
    default:
      // The default branch sets onContactSeparate for any in-range kind not matched above; the
      // answer is ignored.
      self->onContactSeparate = [handler](kite::PhysicsContact& contact) {
        physicsCallHandler(handler, [&](lua_State* main) {
          kite::lua::pushObject(main, "cc.PhysicsContact", &contact);
          return 1;
        });
      };
      break;
  }
  return 0;
}

// Expects the target table on top of the stack. rawset stores table[name] = value and pops both,
// leaving the table on top for the next call.
void physicsSetConstant(lua_State* L, const char* name, double value) {
  lua_pushstring(L, name);
  lua_pushnumber(L, value);
  lua_rawset(L, -3);
}

}  // namespace

// Adds the hand-written methods to each class, then the debug-draw constants, then the
// PHYSICS_INFINITY global.
int register_all_kite_physics_manual(lua_State* L) {
  if (!L) return 0;
  using kite::lua::Method;
  // The method arrays are static, so they outlive this call in case addMethods keeps pointers into
  // them.
  static const Method bodyMethods[] = {
      {"getJoints", lua_kite_physics_PhysicsBody_getJoints},
      {"createPolygon", lua_kite_physics_PhysicsBody_createPolygon},
      {"createEdgeChain", lua_kite_physics_PhysicsBody_createEdgeChain},
      {"createEdgePolygon", lua_kite_physics_PhysicsBody_createEdgePolygon}};
  static const Method shapeMethods[] = {
      {"recenterPoints", lua_kite_physics_PhysicsShape_recenterPoints},
      {"getPolyonCenter", lua_kite_physics_PhysicsShape_getPolyonCenter}};
  static const Method boxMethods[] = {{"getPoints", lua_kite_physics_PhysicsShapeBox_getPoints}};
  static const Method edgeBoxMethods[] = {
      {"getPoints", lua_kite_physics_PhysicsShapeEdgeBox_getPoints}};
  static const Method polygonMethods[] = {
      {"getPoints", lua_kite_physics_PhysicsShapePolygon_getPoints},
      {"create", lua_kite_physics_PhysicsShapePolygon_create},
      {"calculateArea", lua_kite_physics_PhysicsShapePolygon_calculateArea},
      {"calculateMoment", lua_kite_physics_PhysicsShapePolygon_calculateMoment}};
  static const Method edgePolygonMethods[] = {
      {"getPoints", lua_kite_physics_PhysicsShapeEdgePolygon_getPoints},
      {"create", lua_kite_physics_PhysicsShapeEdgePolygon_create}};
  static const Method edgeChainMethods[] = {
      {"getPoints", lua_kite_physics_PhysicsShapeEdgeChain_getPoints},
      {"create", lua_kite_physics_PhysicsShapeEdgeChain_create}};
  static const Method worldMethods[] = {{"getScene", lua_kite_physics_PhysicsWorld_getScene},
                                        {"queryPoint", lua_kite_physics_PhysicsWorld_queryPoint},
                                        {"queryRect", lua_kite_physics_PhysicsWorld_queryRect},
                                        {"rayCast", lua_kite_physics_PhysicsWorld_rayCast}};
  static const Method listenerMethods[] = {
      {"registerScriptHandler", tolua_kite_EventListenerPhysicsContact_registerScriptHandler}};
  kite::lua::addMethods(L, "cc.PhysicsBody", bodyMethods);
  kite::lua::addMethods(L, "cc.PhysicsShape", shapeMethods);
  kite::lua::addMethods(L, "cc.PhysicsShapeBox", boxMethods);
  kite::lua::addMethods(L, "cc.PhysicsShapeEdgeBox", edgeBoxMethods);
  kite::lua::addMethods(L, "cc.PhysicsShapePolygon", polygonMethods);
  kite::lua::addMethods(L, "cc.PhysicsShapeEdgePolygon", edgePolygonMethods);
  kite::lua::addMethods(L, "cc.PhysicsShapeEdgeChain", edgeChainMethods);
  kite::lua::addMethods(L, "cc.PhysicsWorld", worldMethods);
  // The class table is fetched from the registry under its type name to hold the constants.
  lua_pushstring(L, "cc.PhysicsWorld");
  lua_rawget(L, LUA_REGISTRYINDEX);
  // If no such table exists the constants are skipped; the pushed nil is still popped below.
  if (lua_istable(L, -1)) {
    physicsSetConstant(L, "DEBUGDRAW_NONE", PhysicsWorld::DEBUGDRAW_NONE);
    physicsSetConstant(L, "DEBUGDRAW_SHAPE", PhysicsWorld::DEBUGDRAW_SHAPE);
    physicsSetConstant(L, "DEBUGDRAW_JOINT", PhysicsWorld::DEBUGDRAW_JOINT);
    physicsSetConstant(L, "DEBUGDRAW_CONTACT", PhysicsWorld::DEBUGDRAW_CONTACT);
    physicsSetConstant(L, "DEBUGDRAW_ALL", PhysicsWorld::DEBUGDRAW_ALL);
  }
  // Pops either the class table or nil, so the stack is left as it was found.
  lua_pop(L, 1);
  kite::lua::addMethods(L, "cc.EventListenerPhysicsContact", listenerMethods);
  // The value is pushed as a Lua number and set as a global.
  lua_pushnumber(L, double(kite::PHYSICS_INFINITY));
  lua_setglobal(L, "PHYSICS_INFINITY");
  return 0;
}
