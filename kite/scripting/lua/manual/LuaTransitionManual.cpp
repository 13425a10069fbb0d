// Hand-written "cc.TransitionEaseScene" method: the ease-scene interface is not a Lua base
// of the transitions that implement it, so the receiver is any engine object and the
// interface is reached through a run-time cast.
#include "kite/2d/actions/Action.h"
#include "kite/2d/transitions/TransitionScene.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace {

// cc.TransitionEaseScene.easeActionWithAction(transition, action): what the transition's own
// easeActionWithAction gives; nothing (logged) for a receiver without the interface.
//: cc.TransitionEaseScene cc.TransitionEaseScene.easeActionWithAction(cc.TransitionScene
//: transition, cc.ActionInterval action) -> cc.ActionInterval | nothing for a transition that
//: eases no scene
int transitionEaseSceneEaseActionWithAction(lua_State* L) {
  if (lua_gettop(L) - 1 != 1) return 0;
  kite::TransitionEaseScene* easeScene = nullptr;
  if (luaval_is_usertype(L, 1, "cc.Ref", 0)) {
    if (auto* object = static_cast<kite::Ref*>(tolua_tousertype(L, 1, nullptr))) {
      easeScene = dynamic_cast<kite::TransitionEaseScene*>(object);
    }
  }
  if (!easeScene) {
    kite::log("cc.TransitionEaseScene.easeActionWithAction: the receiver is no ease scene");
    return 0;
  }
  kite::ActionInterval* action = nullptr;
  if (!kite::lua::toObject(L, 2, "cc.ActionInterval", &action, false)) return 0;
  kite::lua::pushObject(L, "cc.ActionInterval", easeScene->easeActionWithAction(action));
  return 1;
}

}  // namespace

void registerTransitionManual(lua_State* L) {
  static const kite::lua::Method easeScene[] = {
      {"easeActionWithAction", kite::luaCFunction<transitionEaseSceneEaseActionWithAction>},
  };
  kite::lua::addMethods(L, "cc.TransitionEaseScene", easeScene);
}
