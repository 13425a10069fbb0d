#pragma once

#include "kite/base/Ref.h"

namespace kite {

class Node;

// One occurrence (touches in one phase, a key, an accelerometer reading, a mouse action,
// a named custom event) on its way from its source to the EventDispatcher's listeners.
// Events usually live on the sender's stack for the duration of one dispatch.
// Main thread only.
class Event : public Ref {
 public:
  enum class Type : int {
    TOUCH = 0,
    KEYBOARD = 1,
    ACCELERATION = 2,
    MOUSE = 3,
    CUSTOM = 4,
  };

  explicit Event(Type type);
  ~Event() override;

  Type getType() const { return _type; }

  // Stops the dispatch after the listener being called.
  void stopPropagation() { _isStopped = true; }
  bool isStopped() const { return _isStopped; }

  // The node of the listener being called (not retained); null for fixed-priority
  // listeners. Set by the dispatcher before each call.
  Node* getCurrentTarget() const { return _currentTarget; }
  void setCurrentTarget(Node* target) { _currentTarget = target; }

 protected:
  Type _type;
  bool _isStopped = false;
  Node* _currentTarget = nullptr;
};

}  // namespace kite
