#include "app/LaunchSceneBindings.h"

#include "kite/2d/ActionAppearance.h"
#include "kite/2d/ActionInterval.h"
#include "kite/2d/ActionTransform.h"
#include "kite/2d/DrawNode.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/Scene.h"
#include "kite/2d/Sprite.h"
#include "kite/base/Director.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using kite::lua::pushObject;
using kite::lua::toFloat;
using kite::lua::toObject;

// Static functions are called with ":" (class table first).
constexpr int kFirst = 2;

int directorGetInstance(lua_State* L) {
  pushObject(L, "cc.Director", kite::Director::getInstance());
  return 1;
}

int directorRunWithScene(lua_State* L) {
  kite::Director* self = nullptr;
  kite::Scene* scene = nullptr;
  if (!kite::lua::toSelf(L, "cc.Director", "runWithScene", &self)) return 0;
  if (!toObject(L, 2, "cc.Scene", &scene, false)) return luaL_error(L, "runWithScene: a cc.Scene");
  if (self->getRunningScene()) {
    self->replaceScene(scene);
  } else {
    self->runWithScene(scene);
  }
  return 0;
}

int directorGetRunningScene(lua_State* L) {
  kite::Director* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Director", "getRunningScene", &self)) return 0;
  pushObject(L, "cc.Scene", self->getRunningScene());
  return 1;
}

int directorGetVisibleSize(lua_State* L) {
  kite::Director* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Director", "getVisibleSize", &self)) return 0;
  size_to_luaval(L, self->getVisibleSize());
  return 1;
}

int sceneCreate(lua_State* L) {
  pushObject(L, "cc.Scene", kite::Scene::create());
  return 1;
}

int spriteCreate(lua_State* L) {
  const char* file = lua_tostring(L, kFirst);
  pushObject(L, "cc.Sprite", file ? kite::Sprite::create(file) : kite::Sprite::create());
  return 1;
}

int drawNodeCreate(lua_State* L) {
  pushObject(L, "cc.DrawNode", kite::DrawNode::create());
  return 1;
}

int drawNodeDrawDot(lua_State* L) {
  kite::DrawNode* self = nullptr;
  kite::Point position;
  float radius = 0;
  kite::Color4F color;
  if (!kite::lua::toSelf(L, "cc.DrawNode", "drawDot", &self)) return 0;
  if (!luaval_to_point(L, 2, &position) || !toFloat(L, 3, &radius) ||
      !luaval_to_color4f(L, 4, &color)) {
    return luaL_error(L, "drawDot: point, radius, colour");
  }
  self->drawDot(position, radius, color);
  return 0;
}

int drawNodeDrawSegment(lua_State* L) {
  kite::DrawNode* self = nullptr;
  kite::Point from, to;
  float radius = 0;
  kite::Color4F color;
  if (!kite::lua::toSelf(L, "cc.DrawNode", "drawSegment", &self)) return 0;
  if (!luaval_to_point(L, 2, &from) || !luaval_to_point(L, 3, &to) || !toFloat(L, 4, &radius) ||
      !luaval_to_color4f(L, 5, &color)) {
    return luaL_error(L, "drawSegment: from, to, radius, colour");
  }
  self->drawSegment(from, to, radius, color);
  return 0;
}

int drawNodeClear(lua_State* L) {
  kite::DrawNode* self = nullptr;
  if (kite::lua::toSelf(L, "cc.DrawNode", "clear", &self)) self->clear();
  return 0;
}

int layerColorCreate(lua_State* L) {
  kite::Color4B color;
  float width = 0, height = 0;
  if (!luaval_to_color4b(L, kFirst, &color)) return luaL_error(L, "LayerColor: a colour");
  if (lua_gettop(L) >= kFirst + 2 && toFloat(L, kFirst + 1, &width) &&
      toFloat(L, kFirst + 2, &height)) {
    pushObject(L, "cc.LayerColor", kite::LayerColor::create(color, width, height));
  } else {
    pushObject(L, "cc.LayerColor", kite::LayerColor::create(color));
  }
  return 1;
}

float durationArgument(lua_State* L) {
  float duration = 0;
  if (!toFloat(L, kFirst, &duration)) luaL_error(L, "an action wants its duration first");
  return duration;
}

kite::FiniteTimeAction* finiteActionArgument(lua_State* L, int lo) {
  kite::FiniteTimeAction* action = nullptr;
  if (!toObject(L, lo, "cc.Action", &action, false)) luaL_error(L, "argument %d: an action", lo);
  return action;
}

int moveByCreate(lua_State* L) {
  const float duration = durationArgument(L);
  kite::Point delta;
  if (!luaval_to_point(L, kFirst + 1, &delta)) return luaL_error(L, "MoveBy: a point");
  pushObject(L, "cc.MoveBy", kite::MoveBy::create(duration, delta));
  return 1;
}

int rotateByCreate(lua_State* L) {
  const float duration = durationArgument(L);
  float angle = 0;
  if (!toFloat(L, kFirst + 1, &angle)) return luaL_error(L, "RotateBy: an angle");
  pushObject(L, "cc.RotateBy", kite::RotateBy::create(duration, angle));
  return 1;
}

int scaleToCreate(lua_State* L) {
  const float duration = durationArgument(L);
  float scale = 0;
  if (!toFloat(L, kFirst + 1, &scale)) return luaL_error(L, "ScaleTo: a scale");
  pushObject(L, "cc.ScaleTo", kite::ScaleTo::create(duration, scale));
  return 1;
}

int fadeInCreate(lua_State* L) {
  pushObject(L, "cc.FadeIn", kite::FadeIn::create(durationArgument(L)));
  return 1;
}

int delayTimeCreate(lua_State* L) {
  pushObject(L, "cc.DelayTime", kite::DelayTime::create(durationArgument(L)));
  return 1;
}

int sequenceCreate(lua_State* L) {
  kite::Vector<kite::FiniteTimeAction*> actions;
  for (int i = kFirst; i <= lua_gettop(L); ++i) actions.pushBack(finiteActionArgument(L, i));
  if (actions.empty()) return luaL_error(L, "Sequence: at least one action");
  pushObject(L, "cc.Sequence", kite::Sequence::create(actions));
  return 1;
}

int repeatForeverCreate(lua_State* L) {
  auto* action = dynamic_cast<kite::ActionInterval*>(finiteActionArgument(L, kFirst));
  if (!action) return luaL_error(L, "RepeatForever: an interval action");
  pushObject(L, "cc.RepeatForever", kite::RepeatForever::create(action));
  return 1;
}

struct StandInClass {
  const char* name;      // under "cc"
  const char* base;      // Lua type of the base class
  const char* typeName;  // typeid name of the engine class
  std::initializer_list<luaL_Reg> functions;
};

// Registers the class when the module has none of that name, then adds the functions it
// lacks.
void addClass(lua_State* L, const StandInClass& standIn) {
  const std::string luaType = std::string("cc.") + standIn.name;
  if (!luaTypeByClassName.count(standIn.name)) {
    tolua_usertype(L, luaType.c_str());
    tolua_cclass(L, standIn.name, luaType.c_str(), standIn.base, nullptr);
    luaTypeByRuntimeType[standIn.typeName] = luaType;
    luaTypeByClassName[standIn.name] = luaType;
  }
  tolua_beginmodule(L, standIn.name);
  for (const luaL_Reg& function : standIn.functions) {
    lua_pushstring(L, function.name);
    lua_rawget(L, -2);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!present) tolua_function(L, function.name, function.func);
  }
  tolua_endmodule(L);
}

template <lua_CFunction F>
constexpr lua_CFunction wrap = kite::luaCFunction<F>;

}  // namespace

int register_launch_scene_functions(lua_State* L) {
  tolua_open(L);
  tolua_module(L, nullptr, 0);
  tolua_beginmodule(L, nullptr);
  tolua_module(L, "cc", 0);
  tolua_beginmodule(L, "cc");
  const StandInClass classes[] = {
      {"Director",
       "cc.Ref",
       typeid(kite::DisplayLinkDirector).name(),
       {{"getInstance", wrap<directorGetInstance>},
        {"runWithScene", wrap<directorRunWithScene>},
        {"getRunningScene", wrap<directorGetRunningScene>},
        {"getVisibleSize", wrap<directorGetVisibleSize>}}},
      {"Scene", "cc.Node", typeid(kite::Scene).name(), {{"create", wrap<sceneCreate>}}},
      {"Sprite", "cc.Node", typeid(kite::Sprite).name(), {{"create", wrap<spriteCreate>}}},
      {"DrawNode",
       "cc.Node",
       typeid(kite::DrawNode).name(),
       {{"create", wrap<drawNodeCreate>},
        {"drawDot", wrap<drawNodeDrawDot>},
        {"drawSegment", wrap<drawNodeDrawSegment>},
        {"clear", wrap<drawNodeClear>}}},
      {"LayerColor",
       "cc.Layer",
       typeid(kite::LayerColor).name(),
       {{"create", wrap<layerColorCreate>}}},
      {"MoveBy", "cc.Action", typeid(kite::MoveBy).name(), {{"create", wrap<moveByCreate>}}},
      {"RotateBy", "cc.Action", typeid(kite::RotateBy).name(), {{"create", wrap<rotateByCreate>}}},
      {"ScaleTo", "cc.Action", typeid(kite::ScaleTo).name(), {{"create", wrap<scaleToCreate>}}},
      {"FadeIn", "cc.Action", typeid(kite::FadeIn).name(), {{"create", wrap<fadeInCreate>}}},
      {"DelayTime",
       "cc.Action",
       typeid(kite::DelayTime).name(),
       {{"create", wrap<delayTimeCreate>}}},
      {"Sequence", "cc.Action", typeid(kite::Sequence).name(), {{"create", wrap<sequenceCreate>}}},
      {"RepeatForever",
       "cc.Action",
       typeid(kite::RepeatForever).name(),
       {{"create", wrap<repeatForeverCreate>}}},
  };
  for (const StandInClass& standIn : classes) addClass(L, standIn);
  tolua_endmodule(L);
  tolua_endmodule(L);
  return 0;
}
