/*
 * Lua bindings for a launch scene. Director, Sprite and Sequence are added under the "cc" module
 * only where an earlier binding left them out, class by class and function by function, so
 * complete bindings that are already registered keep their own functions.
 */
#include "app/LaunchSceneBindings.h"

#include "kite/2d/ActionInterval.h"
#include "kite/2d/Scene.h"
#include "kite/2d/Sprite.h"
#include "kite/base/Director.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using kite::lua::pushObject;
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
  // Index 1 is the director itself. Anything other than a cc.Scene at index 2 raises a Lua error.
  if (!toObject(L, 2, "cc.Scene", &scene, false)) return luaL_error(L, "runWithScene: a cc.Scene");
  // Replacing the scene when one is already running lets scripts call runWithScene more than once.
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

int spriteCreate(lua_State* L) {
  // With no argument after the class table, or one that Lua cannot turn into text, an empty sprite
  // is made.
  const char* file = lua_tostring(L, kFirst);
  pushObject(L, "cc.Sprite", file ? kite::Sprite::create(file) : kite::Sprite::create());
  return 1;
}

kite::FiniteTimeAction* finiteActionArgument(lua_State* L, int lo) {
  kite::FiniteTimeAction* action = nullptr;
  // luaL_error does not return, so the action is returned only when the argument converted.
  if (!toObject(L, lo, "cc.Action", &action, false)) luaL_error(L, "argument %d: an action", lo);
  return action;
}

int sequenceCreate(lua_State* L) {
  kite::Vector<kite::FiniteTimeAction*> actions;
  // Every argument after the class table becomes one step: cc.Sequence:create(a, b) gives a
  // two-step sequence.
  for (int i = kFirst; i <= lua_gettop(L); ++i) actions.pushBack(finiteActionArgument(L, i));
  if (actions.empty()) return luaL_error(L, "Sequence: at least one action");
  pushObject(L, "cc.Sequence", kite::Sequence::create(actions));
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
  // A new class is entered in both lookup maps, keyed by class name and by the engine class's
  // typeid name, and each key maps to "cc." plus the name.
  if (!luaTypeByClassName.count(standIn.name)) {
    tolua_usertype(L, luaType.c_str());
    tolua_cclass(L, standIn.name, luaType.c_str(), standIn.base, nullptr);
    luaTypeByRuntimeType[standIn.typeName] = luaType;
    luaTypeByClassName[standIn.name] = luaType;
  }
  tolua_beginmodule(L, standIn.name);
  for (const luaL_Reg& function : standIn.functions) {
    lua_pushstring(L, function.name);
    // A raw lookup in the class table ignores metatables, so only functions the class itself holds
    // count as present.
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
  // The director is keyed by the typeid name of DisplayLinkDirector, not that of Director.
  const StandInClass classes[] = {
      {"Director",
       "cc.Ref",
       typeid(kite::DisplayLinkDirector).name(),
       {{"getInstance", wrap<directorGetInstance>},
        {"runWithScene", wrap<directorRunWithScene>},
        {"getRunningScene", wrap<directorGetRunningScene>},
        {"getVisibleSize", wrap<directorGetVisibleSize>}}},
      {"Sprite", "cc.Node", typeid(kite::Sprite).name(), {{"create", wrap<spriteCreate>}}},
      {"Sequence", "cc.Action", typeid(kite::Sequence).name(), {{"create", wrap<sequenceCreate>}}},
  };
  for (const StandInClass& standIn : classes) addClass(L, standIn);
  // Closes "cc", then the global module opened above.
  tolua_endmodule(L);
  tolua_endmodule(L);
  return 0;
}
