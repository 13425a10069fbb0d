#pragma once

#include <cstdint>

#include "game/dispatch/CallbackMap.h"

class DataBundle;
class DataEncoder;
class IAction;
class NetService;

// The scripts' one way to the server and to each other: Lua functions attached per message
// id receive the server's messages, Lua functions attached per event id receive game events
// (bundles with an "event_id"), and encoders handed in are sent. Owners are identities of
// Lua values (see FunctionBinding::LuaFunctionCallBack); handlers are Lua function ids, owned
// by the dispatcher once attached. One per game, made by Game::startup. Main thread only.
class ActionEventDispatcher {
 public:
  explicit ActionEventDispatcher(NetService* service) : _service(service) {}
  ActionEventDispatcher(const ActionEventDispatcher&) = delete;
  ActionEventDispatcher& operator=(const ActionEventDispatcher&) = delete;

  void attachActionLua(const void* owner, int msgId, int handler);
  void attachEventLua(const void* owner, int eventId, int handler);
  // Removes the owner's callbacks from every id, from one id, or those of one Lua function
  // (by identity) from one id; each answers how many were removed.
  int detachActionLua(const void* owner);
  int detachActionLua(const void* owner, int msgId);
  int detachActionLua(const void* owner, int msgId, const void* function);
  int detachEventLua(const void* owner);
  int detachEventLua(const void* owner, int eventId);
  int detachEventLua(const void* owner, int eventId, const void* function);
  // The owner's callbacks from the action map, then from the event map.
  int detachActionEventLua(const void* owner);

  // Sends the encoder's message when its id (the body's first two bytes) is 1 or more;
  // answers the id.
  int dispatchActionLua(DataEncoder* encoder);
  // Delivers the bundle to the callbacks of its "event_id".
  void dispatchEventLua(DataBundle* bundle);
  // Delivers a received action to the callbacks of its id; answers how many were called.
  int deliverAction(IAction* action);

  void startup(const char* host, uint16_t port);
  void shutdown();

  CallbackMap& getActionMap() { return _actions; }
  CallbackMap& getEventMap() { return _events; }

 private:
  NetService* _service;
  CallbackMap _events;
  CallbackMap _actions;
};
