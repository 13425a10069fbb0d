// Hand-written "cc" action creators: cc.Sequence and cc.Spawn from a variable list of actions
// or from one array of them. Written by hand because the count of arguments is open.
#include "kite/2d/actions/ActionInterval.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/manual/LuaManual.h"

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

int sequenceCreate(lua_State* L) { return createFromList<kite::Sequence>(L, "cc.Sequence"); }
int spawnCreate(lua_State* L) { return createFromList<kite::Spawn>(L, "cc.Spawn"); }

}  // namespace

void registerActionManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method sequence[] = {{"create", luaCFunction<sequenceCreate>}};
  static const kite::lua::Method spawn[] = {{"create", luaCFunction<spawnCreate>}};
  kite::lua::addMethods(L, "cc.Sequence", sequence);
  kite::lua::addMethods(L, "cc.Spawn", spawn);
}
