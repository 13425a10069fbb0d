/*
 * Connects Lua to two CallbackMaps. Attaching files a LuaFunctionCallBack under a message or event
 * id. Detaching builds a pattern that the map compares with each entry: a MemberCallBack matches
 * everything of an owner, and LuaFunctionCallBack::pattern matches one function. Encoders go out
 * to the NetService wrapped in a LuaAction, and received actions and event bundles reach the
 * callbacks of their id.
 */
#include "game/dispatch/ActionEventDispatcher.h"

#include "game/dispatch/DataBundle.h"
#include "game/dispatch/LuaAction.h"
#include "game/net/NetService.h"
#include "kite/base/Log.h"

using FunctionBinding::LuaFunctionCallBack;
using FunctionBinding::MemberCallBack;

void ActionEventDispatcher::attachActionLua(const void* owner, int msgId, int handler) {
  _actions.add(msgId, std::make_unique<LuaFunctionCallBack>(owner, handler));
}

void ActionEventDispatcher::attachEventLua(const void* owner, int eventId, int handler) {
  _events.add(eventId, std::make_unique<LuaFunctionCallBack>(owner, handler));
}

int ActionEventDispatcher::detachActionLua(const void* owner) {
  return _actions.removeAll(MemberCallBack(owner));
}

int ActionEventDispatcher::detachActionLua(const void* owner, int msgId) {
  return _actions.remove(msgId, MemberCallBack(owner));
}

// The pattern's handler is 0, so destroying this temporary frees no Lua function id.
int ActionEventDispatcher::detachActionLua(const void* owner, int msgId, const void* function) {
  return _actions.remove(msgId, LuaFunctionCallBack::pattern(owner, function));
}

int ActionEventDispatcher::detachEventLua(const void* owner) {
  return _events.removeAll(MemberCallBack(owner));
}

int ActionEventDispatcher::detachEventLua(const void* owner, int eventId) {
  return _events.remove(eventId, MemberCallBack(owner));
}

int ActionEventDispatcher::detachEventLua(const void* owner, int eventId, const void* function) {
  return _events.remove(eventId, LuaFunctionCallBack::pattern(owner, function));
}

int ActionEventDispatcher::detachActionEventLua(const void* owner) {
  const int actions = detachActionLua(owner);
  return actions + detachEventLua(owner);
}

// LuaAction reads the id from the encoder's body; an id below 1 is logged and not sent, but it is
// still returned.
int ActionEventDispatcher::dispatchActionLua(DataEncoder* encoder) {
  if (encoder == nullptr) return 0;
  LuaAction action(encoder);
  const int msgId = action.getMsgId();
  if (msgId >= 1) {
    _service->send(&action);
  } else {
    kite::log("ActionEventDispatcher: message id %d is not sent (ids start at 1)", msgId);
  }
  return msgId;
}

void ActionEventDispatcher::dispatchEventLua(DataBundle* bundle) {
  if (bundle == nullptr) return;
  // The retain keeps the bundle alive for the whole delivery, even if a handler releases it.
  bundle->retain();
  LuaEvent event(bundle);
  _events.invoke(event.getEventId(), &event);
  bundle->release();
}

int ActionEventDispatcher::deliverAction(IAction* action) {
  return _actions.invoke(action->getMsgId(), action);
}

void ActionEventDispatcher::startup(const char* host, uint16_t port) {
  _service->connect(host, port);
}

void ActionEventDispatcher::shutdown() { _service->close(); }
