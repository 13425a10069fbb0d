// Hand-written "cc" action creators: cc.Sequence and cc.Spawn from a variable list of actions
// or from one array of them, call-function actions that call a script function, spline and
// Bezier moves from Lua arrays of points, a layer multiplexer from a list of layers, and the
// reverse of camera and grid actions.
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "kite/2d/LayerMultiplex.h"
#include "kite/2d/actions/ActionCamera.h"
#include "kite/2d/actions/ActionCatmullRom.h"
#include "kite/2d/actions/ActionGrid.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace kite {

// A call-function action made by a script: each run calls its CALLFUNC handler with the
// target node and, when the script gave one, the extra table. The extra value is held in
// the Lua registry until the last action sharing it (clones included) is destroyed.
// Main thread only.
class LuaCallFunc : public CallFuncN {
 public:
  // The registry reference to the extra value; released with the last holder, and only
  // while the state it was taken in is still the engine's. The state is kept as its main
  // thread: the reference may be taken in a coroutine, which the registry outlives.
  struct Extra {
    lua_State* mainState = nullptr;
    int ref = LUA_NOREF;
    ~Extra();
  };

  // Autoreleased; `extra` may be null (no extra value).
  static LuaCallFunc* create(std::shared_ptr<Extra> extra);
  ~LuaCallFunc() override;

  void execute() override;
  // Shares the extra value and gives the clone its own handler id for the same function.
  LuaCallFunc* clone() const override;

 private:
  LuaCallFunc() = default;
  std::shared_ptr<Extra> _extra;
};

LuaCallFunc::Extra::~Extra() {
  LuaEngine* engine = lua::currentLuaEngine();
  if (engine && mainState && ref != LUA_NOREF &&
      engine->getLuaStack()->getLuaState() == mainState) {
    luaL_unref(mainState, LUA_REGISTRYINDEX, ref);
  }
}

LuaCallFunc* LuaCallFunc::create(std::shared_ptr<Extra> extra) {
  auto* action = new LuaCallFunc();
  action->_extra = std::move(extra);
  action->autorelease();
  return action;
}

LuaCallFunc::~LuaCallFunc() {
  // Clones made by the engine never reached a script, so the host does not release their
  // handler.
  if (_luaID == 0 && lua::currentLuaEngine()) {
    ScriptHandlerMgr::getInstance()->removeObjectHandler(this,
                                                         ScriptHandlerMgr::HandlerType::CALLFUNC);
  }
}

void LuaCallFunc::execute() {
  const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(
      this, ScriptHandlerMgr::HandlerType::CALLFUNC);
  if (!handler) return;
  lua::callHandlerOnMainState(handler, [this](lua_State* main) {
    lua::pushObject(main, "cc.Node", _target);
    if (!_extra || _extra->ref == LUA_NOREF || _extra->mainState != main) return 1;
    lua_rawgeti(main, LUA_REGISTRYINDEX, _extra->ref);
    if (lua_istable(main, -1)) return 2;
    lua_pop(main, 1);
    return 1;
  });
}

LuaCallFunc* LuaCallFunc::clone() const {
  LuaCallFunc* copy = create(_extra);
  copy->setTargetCallback(_selectorTarget);
  const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(
      const_cast<LuaCallFunc*>(this), ScriptHandlerMgr::HandlerType::CALLFUNC);
  const int second = handler ? lua::copyHandler(handler) : 0;
  if (second > 0) {
    ScriptHandlerMgr::getInstance()->addObjectHandler(copy, second,
                                                      ScriptHandlerMgr::HandlerType::CALLFUNC);
  }
  return copy;
}

}  // namespace kite

namespace {

using kite::FiniteTimeAction;

// The finite action held by the value at `index`; null for nil, numbers, tables, dead
// objects and objects of other classes.
FiniteTimeAction* finiteAction(lua_State* L, int index) {
  if (!lua_isuserdata(L, index) || !luaval_is_usertype(L, index, "cc.FiniteTimeAction", 0)) {
    return nullptr;
  }
  auto* object = static_cast<kite::Ref*>(tolua_tousertype(L, index, nullptr));
  return object ? dynamic_cast<FiniteTimeAction*>(object) : nullptr;
}

// Arguments 2..n, or the entries of the one array at 2; anything that is not a finite
// action is skipped.
kite::Vector<FiniteTimeAction*> actionList(lua_State* L) {
  kite::Vector<FiniteTimeAction*> actions;
  const int n = lua_gettop(L);
  if (n == 2 && lua_istable(L, 2)) {
    const size_t length = lua_objlen(L, 2);
    for (size_t i = 1; i <= length; ++i) {
      lua_rawgeti(L, 2, int(i));
      if (FiniteTimeAction* action = finiteAction(L, lua_gettop(L))) actions.pushBack(action);
      lua_pop(L, 1);
    }
    return actions;
  }
  for (int index = 2; index <= n; ++index) {
    if (FiniteTimeAction* action = finiteAction(L, index)) actions.pushBack(action);
  }
  return actions;
}

// Sequence or Spawn: nil when no action was found.
template <class T>
int createFromList(lua_State* L, const char* type) {
  if (lua_gettop(L) < 2) return 0;
  kite::lua::pushObject(L, type, T::create(actionList(L)));
  return 1;
}

//: cc.Sequence cc.Sequence:create(cc.FiniteTimeAction...) -> cc.Sequence | the actions as
//: arguments or in one array
//: cc.Spawn cc.Spawn:create(cc.FiniteTimeAction...) -> cc.Spawn | the actions as arguments or
//: in one array
int sequenceCreate(lua_State* L) { return createFromList<kite::Sequence>(L, "cc.Sequence"); }
int spawnCreate(lua_State* L) { return createFromList<kite::Spawn>(L, "cc.Spawn"); }

//: cc.CallFunc cc.CallFunc:create(function handler [, table extra]) -> cc.CallFunc |
//: handler(node [, extra]) when the action runs
int callFuncCreate(lua_State* L) {
  const int top = lua_gettop(L);
  if (top != 2 && top != 3) return 0;
  const int handler = toluafix_ref_function(L, 2, 0);
  std::shared_ptr<kite::LuaCallFunc::Extra> extra;
  if (top == 3) {
    extra = std::make_shared<kite::LuaCallFunc::Extra>();
    lua_pushvalue(L, 3);
    extra->mainState = toluafix_main_state(L);
    extra->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  kite::LuaCallFunc* action = kite::LuaCallFunc::create(std::move(extra));
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(
      action, handler, kite::ScriptHandlerMgr::HandlerType::CALLFUNC);
  kite::lua::pushObject(L, "cc.CallFunc", action);
  return 1;
}

// The points of the array at `index`: false unless every entry is an {x, y} table. An
// array with holes or non-table entries is refused.
bool actionPointsAt(lua_State* L, int index, std::vector<kite::Point>* points) {
  kite::Point* array = nullptr;
  int count = 0;
  if (!luaval_to_array_of_point(L, index, &array, &count)) return false;
  points->assign(array, array + count);
  std::free(array);
  return true;
}

// A new point array of the points; null for none.
kite::PointArray* actionPointArray(const std::vector<kite::Point>& points) {
  if (points.empty()) return nullptr;
  kite::PointArray* array = kite::PointArray::create(ssize_t(points.size()));
  if (!array) return nullptr;
  for (const kite::Point& point : points) array->addControlPoint(point);
  return array;
}

// The spline creators: (duration, points) with `withTension` false, (duration, points,
// tension) with it true.
template <class Spline, bool withTension>
int splineCreate(lua_State* L, const char* type) {
  if (lua_gettop(L) != (withTension ? 4 : 3)) return 0;
  double duration = 0;
  double tension = 0;
  std::vector<kite::Point> points;
  if (!luaval_to_number(L, 2, &duration) || !actionPointsAt(L, 3, &points)) return 0;
  if (withTension && !luaval_to_number(L, 4, &tension)) return 0;
  kite::PointArray* array = actionPointArray(points);
  if (!array) return 0;
  if constexpr (withTension) {
    kite::lua::pushObject(L, type, Spline::create(float(duration), array, float(tension)));
  } else {
    kite::lua::pushObject(L, type, Spline::create(float(duration), array));
  }
  return 1;
}

//: cc.CardinalSplineBy cc.CardinalSplineBy:create(number duration, {point...}, number tension)
//: -> cc.CardinalSplineBy
int cardinalSplineByCreate(lua_State* L) {
  return splineCreate<kite::CardinalSplineBy, true>(L, "cc.CardinalSplineBy");
}
//: cc.CatmullRomBy cc.CatmullRomBy:create(number duration, {point...}) -> cc.CatmullRomBy
int catmullRomByCreate(lua_State* L) {
  return splineCreate<kite::CatmullRomBy, false>(L, "cc.CatmullRomBy");
}
//: cc.CatmullRomTo cc.CatmullRomTo:create(number duration, {point...}) -> cc.CatmullRomTo
int catmullRomToCreate(lua_State* L) {
  return splineCreate<kite::CatmullRomTo, false>(L, "cc.CatmullRomTo");
}

// Points 1 and 2 are the controls, point 3 the end; fewer than three give nothing.
template <class Bezier>
int bezierCreate(lua_State* L, const char* type) {
  if (lua_gettop(L) != 3) return 0;
  double duration = 0;
  std::vector<kite::Point> points;
  if (!luaval_to_number(L, 2, &duration) || !actionPointsAt(L, 3, &points)) return 0;
  if (points.size() < 3) return 0;
  kite::BezierConfig config;
  config.controlPoint_1 = points[0];
  config.controlPoint_2 = points[1];
  config.endPosition = points[2];
  kite::lua::pushObject(L, type, Bezier::create(float(duration), config));
  return 1;
}

//: cc.BezierBy cc.BezierBy:create(number duration, {control1, control2, end}) -> cc.BezierBy
//: cc.BezierTo cc.BezierTo:create(number duration, {control1, control2, end}) -> cc.BezierTo
int bezierByCreate(lua_State* L) { return bezierCreate<kite::BezierBy>(L, "cc.BezierBy"); }
int bezierToCreate(lua_State* L) { return bezierCreate<kite::BezierTo>(L, "cc.BezierTo"); }

//: cc.LayerMultiplex cc.LayerMultiplex:create(cc.Layer...) -> cc.LayerMultiplex
// cc.LayerMultiplex:create (layers...): values that are not user data are skipped; a user
// data that is not a live layer refuses the whole call.
int layerMultiplexCreate(lua_State* L) {
  const int top = lua_gettop(L);
  if (top < 2) return 0;
  kite::Vector<kite::Layer*> layers;
  for (int index = 2; index <= top; ++index) {
    if (!lua_isuserdata(L, index)) continue;
    kite::Layer* layer = nullptr;
    if (!kite::lua::toObject(L, index, "cc.Layer", &layer, false)) return 0;
    layers.pushBack(layer);
  }
  kite::lua::pushObject(L, "cc.LayerMultiplex", kite::LayerMultiplex::createWithArray(layers));
  return 1;
}

template <class Reversible>
int actionReverse(lua_State* L, const char* type) {
  Reversible* self = nullptr;
  if (!kite::lua::toSelf(L, type, "reverse", &self)) return 0;
  if (lua_gettop(L) != 1) return 0;
  kite::lua::pushObject(L, type, self->reverse());
  return 1;
}

//: cc.ActionCamera obj:reverse() -> cc.ActionCamera
int actionCameraReverse(lua_State* L) {
  return actionReverse<kite::ActionCamera>(L, "cc.ActionCamera");
}
//: cc.GridAction obj:reverse() -> cc.GridAction
int gridActionReverse(lua_State* L) { return actionReverse<kite::GridAction>(L, "cc.GridAction"); }

}  // namespace

void registerActionManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method sequence[] = {{"create", luaCFunction<sequenceCreate>}};
  static const kite::lua::Method spawn[] = {{"create", luaCFunction<spawnCreate>}};
  static const kite::lua::Method callFunc[] = {{"create", luaCFunction<callFuncCreate>}};
  static const kite::lua::Method cardinalBy[] = {{"create", luaCFunction<cardinalSplineByCreate>}};
  static const kite::lua::Method catmullBy[] = {{"create", luaCFunction<catmullRomByCreate>}};
  static const kite::lua::Method catmullTo[] = {{"create", luaCFunction<catmullRomToCreate>}};
  static const kite::lua::Method bezierBy[] = {{"create", luaCFunction<bezierByCreate>}};
  static const kite::lua::Method bezierTo[] = {{"create", luaCFunction<bezierToCreate>}};
  kite::lua::addMethods(L, "cc.Sequence", sequence);
  kite::lua::addMethods(L, "cc.CallFunc", callFunc);
  // Script-made call-function actions and their clones reach scripts as "cc.CallFunc".
  luaTypeByRuntimeType[typeid(kite::LuaCallFunc).name()] = "cc.CallFunc";
  kite::lua::addMethods(L, "cc.Spawn", spawn);
  kite::lua::addMethods(L, "cc.CardinalSplineBy", cardinalBy);
  kite::lua::addMethods(L, "cc.CatmullRomBy", catmullBy);
  kite::lua::addMethods(L, "cc.CatmullRomTo", catmullTo);
  kite::lua::addMethods(L, "cc.BezierBy", bezierBy);
  kite::lua::addMethods(L, "cc.BezierTo", bezierTo);
}

void registerLayerMultiplexManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method multiplex[] = {{"create", luaCFunction<layerMultiplexCreate>}};
  kite::lua::addMethods(L, "cc.LayerMultiplex", multiplex);
}

void registerActionReverseManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method camera[] = {{"reverse", luaCFunction<actionCameraReverse>}};
  static const kite::lua::Method grid[] = {{"reverse", luaCFunction<gridActionReverse>}};
  kite::lua::addMethods(L, "cc.ActionCamera", camera);
  kite::lua::addMethods(L, "cc.GridAction", grid);
}
