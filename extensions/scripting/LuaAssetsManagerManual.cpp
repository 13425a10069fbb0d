/*
 * Connects an update-package manager's delegate callbacks to Lua functions. The Lua method
 * `setDelegate` makes one Lua delegate per manager on first use and hands it to the manager. It
 * then registers the function under the handler type for the given kind, keyed by that delegate.
 * The delegate's three callbacks look up their type under the same key and pass one integer to the
 * Lua engine. Destroying the delegate removes every function registered under its key.
 */
#include "extensions/scripting/LuaAssetsManagerManual.h"

#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"
#include "kite/scripting/lua/tolua_fix.h"

using HandlerType = kite::ScriptHandlerMgr::HandlerType;

namespace {

// Register, look-up and removal all use the Ref base's address as the key, so the pointer
// adjustment from multiple inheritance is the same on every path.
void* handlerKey(LuaAssetsManagerDelegateProtocol* delegate) {
  return static_cast<kite::Ref*>(delegate);
}

void callAssetsManagerHandler(LuaAssetsManagerDelegateProtocol* delegate, HandlerType type,
                              int value) {
  // A kind with no registered function is skipped, and the engine is not called for it.
  if (!kite::ScriptHandlerMgr::getInstance()->getObjectHandler(handlerKey(delegate), type)) return;
  kite::BasicScriptData data(handlerKey(delegate), &value);
  kite::LuaEngine::getInstance()->handleEvent(type, &data);
}

//: cc.AssetsManager obj:setDelegate(function handler, integer kind) -> nothing | kinds 0
//: progress: handler(percent), 0 to 100 downloading, 1000 and up unpacking; 1 success:
//: handler(); 2 error: handler(code)
// setDelegate(function, kind): one delegate per manager collects the three kinds.
int assetsManagerSetDelegate(lua_State* L) {
  // Expects self, a function and a kind; any other count returns nothing and raises no Lua error.
  if (lua_gettop(L) != 3) return 0;
  kite::extension::AssetsManager* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.AssetsManager", "setDelegate", &self)) return 0;
  if (!lua_isfunction(L, 2) || !lua_isnumber(L, 3)) return 0;
  const int kind = int(lua_tonumber(L, 3));
  if (kind < 0 || kind > 2) return 0;
  // An existing Lua delegate is reused, so later calls add kinds to the same key; a delegate of
  // any other class is replaced by a new one.
  auto* delegate = dynamic_cast<LuaAssetsManagerDelegateProtocol*>(self->getDelegate());
  if (!delegate) {
    delegate = new LuaAssetsManagerDelegateProtocol();
    // The manager's user object and its delegate reference keep the delegate alive, so the
    // construction reference can be dropped only after both are set.
    self->setUserObject(delegate);
    self->setDelegate(delegate);
    delegate->release();
  }
  // Kinds map onto consecutive handler types from progress upward, so kind 2 gives the type two
  // past ASSETSMANAGER_PROGRESS.
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(
      handlerKey(delegate), toluafix_ref_function(L, 2, 0),
      HandlerType(int(HandlerType::ASSETSMANAGER_PROGRESS) + kind));
  return 0;
}

}  // namespace

LuaAssetsManagerDelegateProtocol::~LuaAssetsManagerDelegateProtocol() {
  kite::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(handlerKey(this));
}

void LuaAssetsManagerDelegateProtocol::onError(int errorCode) {
  callAssetsManagerHandler(this, HandlerType::ASSETSMANAGER_ERROR, errorCode);
}

void LuaAssetsManagerDelegateProtocol::onProgress(int percent) {
  callAssetsManagerHandler(this, HandlerType::ASSETSMANAGER_PROGRESS, percent);
}

void LuaAssetsManagerDelegateProtocol::onSuccess() {
  callAssetsManagerHandler(this, HandlerType::ASSETSMANAGER_SUCCESS, 0);
}

void registerAssetsManagerManual(lua_State* L) {
  static const kite::lua::Method methods[] = {
      {"setDelegate", kite::luaCFunction<assetsManagerSetDelegate>}};
  kite::lua::addMethods(L, "cc.AssetsManager", methods);
}
