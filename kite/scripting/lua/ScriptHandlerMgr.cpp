/*
 * Records, per engine object address, the Lua handler ids bound to its event types, and
 * reference-counts each id across all pairs that name it. Adding and removing pairs retain and
 * release ids. The last release erases the count and asks the current script engine to remove the
 * handler, freeing its function. Below the class, tolua bindings let scripts reach the single
 * instance and register, unregister or clear an object's handlers; a type number from Lua is
 * clamped to the int range before it becomes a handler type.
 */
#include "kite/scripting/lua/ScriptHandlerMgr.h"

#include <algorithm>
#include <cmath>

#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace kite {

namespace {

// Created by getInstance on first use; destroyInstance deletes it without releasing any ids.
ScriptHandlerMgr* instance = nullptr;

constexpr int kFirstCustomType = int(ScriptHandlerMgr::HandlerType::CUSTOM_FIRST);

}  // namespace

ScriptHandlerMgr* ScriptHandlerMgr::getInstance() {
  if (!instance) instance = new ScriptHandlerMgr();
  return instance;
}

void ScriptHandlerMgr::destroyInstance() {
  delete instance;
  instance = nullptr;
}

// A missing id starts at 0, so the first pair naming it gives a count of 1.
void ScriptHandlerMgr::retainHandler(int handler) { ++_handlerUseCounts[handler]; }

void ScriptHandlerMgr::releaseHandler(int handler) {
  auto found = _handlerUseCounts.find(handler);
  // For id 5 named by two pairs, the first release drops 2 to 1 and returns; the second erases the
  // count and removes handler 5 from the engine. An id with no count at all is also removed from
  // the engine.
  if (found != _handlerUseCounts.end() && --found->second > 0) return;
  if (found != _handlerUseCounts.end()) _handlerUseCounts.erase(found);
  // With no script engine set, the count is still erased but the function is not freed.
  if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
    engine->removeScriptHandler(handler);
  }
}

void ScriptHandlerMgr::addObjectHandler(void* object, int handler, HandlerType handlerType) {
  if (!object) return;
  // The new pair counts before the old one is released, so that registering the same id
  // again keeps its function.
  retainHandler(handler);
  removeObjectHandler(object, handlerType);
  _mapObjectHandlers[object].emplace_back(handlerType, handler);
}

void ScriptHandlerMgr::removeObjectHandler(void* object, HandlerType handlerType) {
  auto entry = _mapObjectHandlers.find(object);
  // A null object, or one without an entry, does nothing.
  if (!object || entry == _mapObjectHandlers.end()) return;
  VecHandlerPairs& pairs = entry->second;
  auto pair = std::find_if(pairs.begin(), pairs.end(),
                           [&](const HandlerPair& p) { return p.first == handlerType; });
  if (pair == pairs.end()) return;
  int handler = pair->second;
  // The pair leaves the vector before its id is released, so the engine call never sees it in the
  // table.
  pairs.erase(pair);
  releaseHandler(handler);
}

int ScriptHandlerMgr::getObjectHandler(void* object, HandlerType handlerType) {
  if (!object) return 0;
  auto entry = _mapObjectHandlers.find(object);
  if (entry == _mapObjectHandlers.end()) return 0;
  for (const HandlerPair& pair : entry->second) {
    if (pair.first == handlerType) return pair.second;
  }
  return 0;
}

void ScriptHandlerMgr::removeObjectAllHandlers(void* object) {
  auto entry = _mapObjectHandlers.find(object);
  if (!object || entry == _mapObjectHandlers.end()) return;
  // The pairs are moved out and the entry erased before any release, so the object is already gone
  // from the table while the engine frees functions. An id named by two of its pairs is released
  // twice and freed on the second release.
  VecHandlerPairs pairs = std::move(entry->second);
  _mapObjectHandlers.erase(entry);
  for (const HandlerPair& pair : pairs) releaseHandler(pair.second);
}

ScriptHandlerMgr::HandlerType ScriptHandlerMgr::addCustomHandler(void* object, int handler) {
  // A null object stores and retains nothing; the caller still holds the id.
  if (!object) return HandlerType::CUSTOM_FIRST;
  // Creates the object's entry if it has none.
  VecHandlerPairs& pairs = _mapObjectHandlers[object];
  int type = kFirstCustomType;
  for (const HandlerPair& pair : pairs) {
    // The new type is one above the highest custom type present, not the last one added: types 0,
    // 10003 and 10001 give 10004. An object with only built-in types gets 10000.
    if (int(pair.first) >= type) type = int(pair.first) + 1;
  }
  retainHandler(handler);
  pairs.emplace_back(HandlerType(type), handler);
  return HandlerType(type);
}

}  // namespace kite

namespace {

using kite::ScriptHandlerMgr;

int handlerTypeArgument(lua_State* L, int lo) {
  // NaN and out-of-range doubles are handled first because converting them to int is undefined:
  // 1e12 becomes 2147483647, and 7.9 truncates to 7.
  double value = tolua_tonumber(L, lo, 0);
  if (std::isnan(value)) return 0;
  return int(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

ScriptHandlerMgr* instanceArgument(lua_State* L) {
  return static_cast<ScriptHandlerMgr*>(tolua_tousertype(L, 1, nullptr));
}

//: ScriptHandlerMgr ScriptHandlerMgr:getInstance() -> ScriptHandlerMgr
int getInstance(lua_State* L) {
  tolua_Error error;
  // Called as ScriptHandlerMgr:getInstance(), so argument 1 is the class table and nothing may
  // follow it.
  if (!tolua_isusertable(L, 1, "ScriptHandlerMgr", 0, &error) || !tolua_isnoobj(L, 2, &error)) {
    tolua_error(L, "#ferror in function 'getInstance'.", &error);
    return 0;
  }
  tolua_pushusertype(L, ScriptHandlerMgr::getInstance(), "ScriptHandlerMgr");
  return 1;
}

//: ScriptHandlerMgr obj:registerScriptHandler(cc.Ref object, function handler, integer kind) ->
//: nothing
int registerScriptHandler(lua_State* L) {
  tolua_Error error;
  if (!tolua_isusertype(L, 1, "ScriptHandlerMgr", 0, &error) ||
      !tolua_isusertype(L, 2, "cc.Ref", 0, &error) ||
      !toluafix_isfunction(L, 3, "LUA_FUNCTION", 0, &error) || !tolua_isnumber(L, 4, 0, &error) ||
      !tolua_isnoobj(L, 5, &error)) {
    tolua_error(L, "#ferror in function 'registerScriptHandler'.", &error);
    return 0;
  }
  ScriptHandlerMgr* manager = instanceArgument(L);
  if (!manager) {
    tolua_error(L,
                "invalid 'scriptHanlderMgr' in function "
                "'tolua_Kite_ScriptHandlerMgr_registerScriptHandler00'\n",
                nullptr);
    return 0;
  }
  // The function at argument 3 gets a handler id here; the manager takes it over and releases it
  // when the pair goes.
  int handler = toluafix_ref_function(L, 3, 0);
  // Keyed by the raw address, so every Lua reference to the same object shares its handlers.
  manager->addObjectHandler(tolua_tousertype(L, 2, nullptr), handler,
                            ScriptHandlerMgr::HandlerType(handlerTypeArgument(L, 4)));
  return 1;
}

//: ScriptHandlerMgr obj:unregisterScriptHandler(cc.Ref object, integer kind) -> nothing
int unregisterScriptHandler(lua_State* L) {
  tolua_Error error;
  if (!tolua_isusertype(L, 1, "ScriptHandlerMgr", 0, &error) ||
      !tolua_isusertype(L, 2, "cc.Ref", 0, &error) || !tolua_isnumber(L, 3, 0, &error) ||
      !tolua_isnoobj(L, 4, &error)) {
    tolua_error(L, "#ferror in function 'unregisterScriptHandler'.", &error);
    return 0;
  }
  ScriptHandlerMgr* manager = instanceArgument(L);
  if (!manager) {
    tolua_error(L,
                "invalid 'scriptHanlderMgr' in function "
                "'tolua_Kite_ScriptHandlerMgr_unregisterScriptHandler00'\n",
                nullptr);
    return 0;
  }
  manager->removeObjectHandler(tolua_tousertype(L, 2, nullptr),
                               ScriptHandlerMgr::HandlerType(handlerTypeArgument(L, 3)));
  return 1;
}

//: ScriptHandlerMgr obj:removeObjectAllHandlers(cc.Ref object) -> nothing
int removeObjectAllHandlers(lua_State* L) {
  tolua_Error error;
  if (!tolua_isusertype(L, 1, "ScriptHandlerMgr", 0, &error) ||
      !tolua_isusertype(L, 2, "cc.Ref", 0, &error) || !tolua_isnoobj(L, 3, &error)) {
    tolua_error(L, "#ferror in function 'removeObjectAllHandlers'.", &error);
    return 0;
  }
  ScriptHandlerMgr* manager = instanceArgument(L);
  if (!manager) {
    tolua_error(L,
                "invalid 'scriptHanlderMgr' in function "
                "'tolua_Kite_ScriptHandlerMgr_removeObjectAllHandlers00'\n",
                nullptr);
    return 0;
  }
  manager->removeObjectAllHandlers(tolua_tousertype(L, 2, nullptr));
  return 1;
}

}  // namespace

int tolua_script_handler_mgr_open(lua_State* L) {
  tolua_open(L);
  tolua_usertype(L, "ScheduleHandlerDelegate");
  tolua_usertype(L, "ScriptHandlerMgr");
  tolua_module(L, nullptr, 0);
  tolua_beginmodule(L, nullptr);
  // The class has no base and no collector, so collecting Lua references never deletes the
  // instance.
  tolua_cclass(L, "ScriptHandlerMgr", "ScriptHandlerMgr", "", nullptr);
  tolua_beginmodule(L, "ScriptHandlerMgr");
  tolua_function(L, "getInstance", kite::luaCFunction<getInstance>);
  tolua_function(L, "registerScriptHandler", kite::luaCFunction<registerScriptHandler>);
  tolua_function(L, "unregisterScriptHandler", kite::luaCFunction<unregisterScriptHandler>);
  tolua_function(L, "removeObjectAllHandlers", kite::luaCFunction<removeObjectAllHandlers>);
  tolua_endmodule(L);
  tolua_endmodule(L);
  return 1;
}
