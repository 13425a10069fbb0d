#pragma once

#include <functional>
#include <string>

#include "kite/base/Ref.h"

namespace kite {

class Event;
class Node;

// The callbacks of one event receiver and the flags the EventDispatcher keeps on it.
// A listener is created paused and unregistered; the dispatcher retains it while it is
// registered, files it under its listener ID and sets the registered, priority, node and
// paused fields. `create` functions return autoreleased listeners. Main thread only.
class EventListener : public Ref {
 public:
  enum class Type : int {
    UNKNOWN = 0,
    TOUCH_ONE_BY_ONE = 1,
    TOUCH_ALL_AT_ONCE = 2,
    KEYBOARD = 3,
    MOUSE = 4,
    ACCELERATION = 5,
    CUSTOM = 6,
  };

  typedef std::string ListenerID;

  ~EventListener() override;

  // Whether the listener has what it needs to receive events; the dispatcher does not
  // register a listener that answers false. The base answers whether the event callback
  // is set; subclasses add their own conditions.
  virtual bool checkAvailable() = 0;
  // A new autoreleased listener of the same class with copies of the callbacks; it starts
  // unregistered and paused.
  virtual EventListener* clone() = 0;

  // A disabled listener is skipped by the dispatcher.
  void setEnabled(bool enabled) { _isEnabled = enabled; }
  bool isEnabled() const { return _isEnabled; }

  // Fields kept by the dispatcher.
  Type getType() const { return _type; }
  const ListenerID& getListenerID() const { return _listenerID; }
  // What the dispatcher calls for every event other than touches.
  const std::function<void(Event*)>& getCallback() const { return _onEvent; }

  void setRegistered(bool registered) { _isRegistered = registered; }
  bool isRegistered() const { return _isRegistered; }
  // 0 means scene-graph priority: the listener is bound to its node.
  void setFixedPriority(int fixedPriority) { _fixedPriority = fixedPriority; }
  int getFixedPriority() const { return _fixedPriority; }
  // The node of a scene-graph listener; not retained.
  void setSceneGraphPriority(Node* node) { _node = node; }
  Node* getSceneGraphPriority() const { return _node; }
  void setPaused(bool paused) { _paused = paused; }
  bool isPaused() const { return _paused; }

 protected:
  EventListener();
  // Stores the three and resets the flags (unregistered, paused, enabled).
  bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

  std::function<void(Event*)> _onEvent;
  Type _type = Type::UNKNOWN;
  ListenerID _listenerID;
  bool _isRegistered = false;
  int _fixedPriority = 0;
  Node* _node = nullptr;
  bool _paused = true;
  bool _isEnabled = true;
};

}  // namespace kite
