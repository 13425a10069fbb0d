#pragma once

#include <unordered_map>

#include "kite/2d/Layer.h"
#include "kite/base/Vector.h"

namespace kite {
class Sprite;
}  // namespace kite

namespace kite::extension {

class Control;

// One target-action pair registered for one control event. The target is borrowed, not
// retained: a target must remove its actions before it goes away.
class Invocation : public Ref {
 public:
  using Action = void (Ref::*)(Ref* sender, int controlEvent);

  // Autoreleased.
  static Invocation* create(Ref* target, Action action, int controlEvent);

  virtual Action getAction() const { return _action; }
  virtual Ref* getTarget() const { return _target; }
  virtual int getControlEvent() const { return _controlEvent; }
  // Calls the action on the target with (sender, event); nothing when either is null.
  void invoke(Ref* sender);

 private:
  Invocation(Ref* target, Action action, int controlEvent)
      : _action(action), _target(target), _controlEvent(controlEvent) {}
  Action _action;
  Ref* _target;
  int _controlEvent;
};

// Turns `&SomeRefSubclass::method` into an Invocation::Action.
template <class T>
Invocation::Action controlAction(void (T::*method)(Ref*, int)) {
  return static_cast<Invocation::Action>(method);
}

// The base of the extension's touch controls: enabled, selected and highlighted flags, a
// single-touch listener that calls the virtual touch hooks, and control events sent to
// native target-action pairs and then to the script engine (one script event per set bit,
// carrying that bit alone; the Lua engine calls the handler of type 7 + k for bit k).
// `create` returns an autoreleased control. Main thread only.
class Control : public Layer {
 public:
  enum EventType {
    TOUCH_DOWN = 1 << 0,
    DRAG_INSIDE = 1 << 1,
    DRAG_OUTSIDE = 1 << 2,
    DRAG_ENTER = 1 << 3,
    DRAG_EXIT = 1 << 4,
    TOUCH_UP_INSIDE = 1 << 5,
    TOUCH_UP_OUTSIDE = 1 << 6,
    TOUCH_CANCEL = 1 << 7,
    VALUE_CHANGED = 1 << 8,
  };
  static constexpr int kEventCount = 9;
  enum State { NORMAL = 1, HIGHLIGHTED = 2, DISABLED = 4 };

  static Control* create();
  ~Control() override;

  bool init() override;

  virtual void setEnabled(bool enabled);
  virtual bool isEnabled() const { return _enabled; }
  virtual void setSelected(bool selected);
  virtual bool isSelected() const { return _selected; }
  virtual void setHighlighted(bool highlighted);
  virtual bool isHighlighted() const { return _highlighted; }
  bool hasVisibleParents() const;
  virtual void needsLayout() {}

  // Every bit 0 to 8 of the mask: the native actions of that event in the order added,
  // then one script event for that bit. The control is kept alive for the whole dispatch.
  virtual void sendActionsForControlEvents(int controlEvents);
  // One invocation per set bit; the same pair added twice is called twice.
  virtual void addTargetWithActionForControlEvents(Ref* target, Invocation::Action action,
                                                   int controlEvents);
  // Null target and null action empty the events' lists; otherwise removes the invocations
  // matching the target (null: any) and the action (null: any).
  virtual void removeTargetWithActionForControlEvents(Ref* target, Invocation::Action action,
                                                      int controlEvents);

  // The touch's location in this control's node space.
  virtual Point getTouchLocation(Touch* touch);
  // The touch's location in the parent's space, inside the bounding box (border included).
  virtual bool isTouchInside(Touch* touch);
  virtual int getState() const { return _state; }

  void setOpacityModifyRGB(bool value) override;
  bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch*, Event*) override {}
  void onTouchEnded(Touch*, Event*) override {}
  void onTouchCancelled(Touch*, Event*) override {}

 protected:
  Control() = default;
  Vector<Invocation*>& dispatchListForControlEvent(int controlEvent);

  bool _enabled = false;
  bool _selected = false;
  bool _highlighted = false;
  std::unordered_map<int, Vector<Invocation*>> _dispatchTable;
  bool _isOpacityModifyRGB = false;
  int _state = NORMAL;
};

}  // namespace kite::extension
