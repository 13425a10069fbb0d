// Hand-written "cc" methods: node life-cycle and update handlers, position and size in the
// forms scripts use, scheduler script entries and the orbit camera's spherical position.
// Each is written by hand because it takes a Lua function to call later or answers several
// values, which descriptions cannot express.
#include "kite/2d/Node.h"
#include "kite/2d/actions/ActionCamera.h"
#include "kite/base/Scheduler.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace {

using HandlerType = kite::ScriptHandlerMgr::HandlerType;

//: cc.Node obj:registerScriptHandler(function handler) -> nothing | handler(event) hears
//: "enter", "exit", "enterTransitionFinish", "exitTransitionStart", "cleanup"
int nodeRegisterScriptHandler(lua_State* L) {
  kite::Node* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Node", "registerScriptHandler", &self)) return 0;
  if (lua_gettop(L) != 2) return 0;
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(self, toluafix_ref_function(L, 2, 0),
                                                          HandlerType::NODE);
  return 0;
}

//: cc.Node obj:unregisterScriptHandler() -> nothing
int nodeUnregisterScriptHandler(lua_State* L) {
  kite::Node* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Node", "unregisterScriptHandler", &self)) return 0;
  if (lua_gettop(L) != 1) return 0;
  kite::ScriptHandlerMgr::getInstance()->removeObjectHandler(self, HandlerType::NODE);
  return 0;
}

//: cc.Node obj:scheduleUpdateWithPriorityLua(function handler, integer priority) -> nothing |
//: handler(dt) runs every frame, dt in seconds
int nodeScheduleUpdateWithPriorityLua(lua_State* L) {
  kite::Node* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Node", "scheduleUpdateWithPriorityLua", &self)) return 0;
  if (lua_gettop(L) != 3) return 0;
  int priority = 0;
  if (!luaval_to_int32(L, 3, &priority)) return 0;
  self->scheduleUpdateWithPriorityLua(toluafix_ref_function(L, 2, 0), priority);
  return 0;
}

//: cc.Node obj:unscheduleUpdate() -> nothing
int nodeUnscheduleUpdate(lua_State* L) {
  kite::Node* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Node", "unscheduleUpdate", &self)) return 0;
  if (lua_gettop(L) != 1) return 0;
  self->unscheduleUpdate();
  return 0;
}

//: cc.Node obj:getPosition() -> number x, number y
// Two numbers, not a table; up to two extra arguments are accepted and ignored.
int nodeGetPosition(lua_State* L) {
  kite::Node* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Node", "getPosition", &self)) return 0;
  const int argc = lua_gettop(L);
  if (argc < 1 || argc > 3) return 0;
  float x = 0;
  float y = 0;
  self->getPosition(&x, &y);
  tolua_pushnumber(L, x);
  tolua_pushnumber(L, y);
  return 2;
}

//: cc.Node obj:setContentSize(size) -> nothing
//: cc.Node obj:setContentSize(number width, number height) -> nothing
int nodeSetContentSize(lua_State* L) {
  kite::Node* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Node", "setContentSize", &self)) return 0;
  kite::Size size;
  if (lua_gettop(L) == 2) {
    if (!luaval_to_size(L, 2, &size)) return 0;
  } else if (lua_gettop(L) == 3) {
    double width = 0;
    double height = 0;
    if (!luaval_to_number(L, 2, &width) || !luaval_to_number(L, 3, &height)) return 0;
    size = kite::Size(float(width), float(height));
  } else {
    return 0;
  }
  self->setContentSize(size);
  return 0;
}

//: cc.Node obj:setAnchorPoint(point) -> nothing
//: cc.Node obj:setAnchorPoint(number x, number y) -> nothing
int nodeSetAnchorPoint(lua_State* L) {
  kite::Node* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Node", "setAnchorPoint", &self)) return 0;
  kite::Point point;
  if (lua_gettop(L) == 2) {
    if (!luaval_to_point(L, 2, &point)) return 0;
  } else if (lua_gettop(L) == 3) {
    double x = 0;
    double y = 0;
    if (!luaval_to_number(L, 2, &x) || !luaval_to_number(L, 3, &y)) return 0;
    point = kite::Point(float(x), float(y));
  } else {
    return 0;
  }
  self->setAnchorPoint(point);
  return 0;
}

//: cc.Scheduler obj:scheduleScriptFunc(function handler, number interval, boolean paused) ->
//: integer entry | handler(dt) runs every interval seconds (0: every frame) until
//: unscheduleScriptEntry(entry)
int schedulerScheduleScriptFunc(lua_State* L) {
  kite::Scheduler* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Scheduler", "scheduleScriptFunc", &self)) return 0;
  if (lua_gettop(L) != 4) return 0;
  const int handler = toluafix_ref_function(L, 2, 0);
  const float interval = float(tolua_tonumber(L, 3, 0));
  const bool paused = tolua_toboolean(L, 4, 0) != 0;
  tolua_pushnumber(L, self->scheduleScriptFunc(unsigned(handler), interval, paused));
  return 1;
}

//: cc.Scheduler obj:unscheduleScriptEntry(integer entry) -> nothing
int schedulerUnscheduleScriptEntry(lua_State* L) {
  kite::Scheduler* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Scheduler", "unscheduleScriptEntry", &self)) return 0;
  if (lua_gettop(L) != 2) return 0;
  unsigned int entry = 0;
  if (!luaval_to_uint32(L, 2, &entry)) return 0;
  self->unscheduleScriptEntry(entry);
  return 0;
}

//: cc.OrbitCamera obj:sphericalRadius(any, any, any) -> number radius, number zenith, number
//: azimuth
// Three arguments (out-parameters in the engine, ignored here); answers radius, zenith and
// azimuth as three numbers.
int orbitCameraSphericalRadius(lua_State* L) {
  kite::OrbitCamera* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.OrbitCamera", "sphericalRadius", &self)) return 0;
  if (lua_gettop(L) != 4) return 0;
  float radius = 0;
  float zenith = 0;
  float azimuth = 0;
  self->sphericalRadius(&radius, &zenith, &azimuth);
  tolua_pushnumber(L, radius);
  tolua_pushnumber(L, zenith);
  tolua_pushnumber(L, azimuth);
  return 3;
}

}  // namespace

int register_all_kite_manual(lua_State* L) {
  if (!L) return 0;
  using kite::luaCFunction;
  static const kite::lua::Method node[] = {
      {"registerScriptHandler", luaCFunction<nodeRegisterScriptHandler>},
      {"unregisterScriptHandler", luaCFunction<nodeUnregisterScriptHandler>},
      {"scheduleUpdateWithPriorityLua", luaCFunction<nodeScheduleUpdateWithPriorityLua>},
      {"unscheduleUpdate", luaCFunction<nodeUnscheduleUpdate>},
      {"getPosition", luaCFunction<nodeGetPosition>},
      {"setContentSize", luaCFunction<nodeSetContentSize>},
      {"setAnchorPoint", luaCFunction<nodeSetAnchorPoint>},
  };
  static const kite::lua::Method scheduler[] = {
      {"scheduleScriptFunc", luaCFunction<schedulerScheduleScriptFunc>},
      {"unscheduleScriptEntry", luaCFunction<schedulerUnscheduleScriptEntry>},
  };
  kite::lua::addMethods(L, "cc.Node", node);
  registerLayerManual(L);
  registerMenuManual(L);
  kite::lua::addMethods(L, "cc.Scheduler", scheduler);
  registerActionManual(L);
  registerExtrasManual(L);
  registerLayerMultiplexManual(L);
  registerLabelManual(L);
  registerListenerManual(L);
  registerActionReverseManual(L);
  registerExtrasBlendManual(L);
  registerTransitionManual(L);
  registerConsoleManual(L);
  static const kite::lua::Method orbitCamera[] = {
      {"sphericalRadius", luaCFunction<orbitCameraSphericalRadius>},
  };
  kite::lua::addMethods(L, "cc.OrbitCamera", orbitCamera);
  return 0;
}
