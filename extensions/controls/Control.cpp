/*
 * Keeps target-action pairs for each control event in a table keyed by the single event bit, and
 * walks a mask bit by bit, from 0 to 8, to add, remove or send them. The state flags are changed
 * through virtual setters that call needsLayout, so a subclass relays itself out after each
 * change, even during init. Touches come through a swallowing listener bound to the node. The base
 * class declines every touch.
 */
#include "extensions/controls/Control.h"

#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"

namespace kite::extension {

Invocation* Invocation::create(Ref* target, Action action, int controlEvent) {
  auto* invocation = new Invocation(target, action, controlEvent);
  invocation->autorelease();
  return invocation;
}

void Invocation::invoke(Ref* sender) {
  // The action is called through a pointer to member on the target, with the single event bit
  // stored at creation.
  if (_target && _action) (_target->*_action)(sender, _controlEvent);
}

Control* Control::create() {
  auto* control = new Control();
  return autoreleasedOrNull(control, control->init());
}

// The node's destructor drops the touch listener with the node's other listeners.
Control::~Control() { _dispatchTable.clear(); }

bool Control::init() {
  if (!Layer::init()) return false;
  _state = NORMAL;
  // These setters call the virtual needsLayout, which already resolves to a subclass override
  // here, so an override must tolerate being called before the subclass has finished its own
  // setup.
  setEnabled(true);
  setSelected(false);
  setHighlighted(false);

  auto* listener = touchListenerFor(this);
  // Once this control claims a touch, the touch is not passed to listeners below it.
  listener->setSwallowTouches(true);
  if (_eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
  return true;
}

void Control::sendActionsForControlEvents(int controlEvents) {
  // The retain keeps the control alive if an action removes it from its parent in the middle of
  // dispatch.
  retain();
  for (int i = 0; i < kEventCount; ++i) {
    const int event = 1 << i;
    if (!(controlEvents & event)) continue;
    // A copy: an action may add or remove actions of this event while the list is walked.
    const Vector<Invocation*> invocations = dispatchListForControlEvent(event);
    for (Invocation* invocation : invocations) invocation->invoke(this);
    if (_scriptType == kScriptTypeLua) {
      if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
        int bit = event;
        // The script event points at this local bit, so it is valid only during sendEvent.
        BasicScriptData data(this, &bit);
        ScriptEvent scriptEvent(kControlEvent, &data);
        engine->sendEvent(&scriptEvent);
      }
    }
  }
  release();
}

void Control::addTargetWithActionForControlEvents(Ref* target, Invocation::Action action,
                                                  int controlEvents) {
  for (int i = 0; i < kEventCount; ++i) {
    const int event = 1 << i;
    if (!(controlEvents & event)) continue;
    // Each invocation stores the one bit it was added for, so invoke passes that bit and not the
    // whole mask. Bits above 8 are ignored.
    dispatchListForControlEvent(event).pushBack(Invocation::create(target, action, event));
  }
}

void Control::removeTargetWithActionForControlEvents(Ref* target, Invocation::Action action,
                                                     int controlEvents) {
  for (int i = 0; i < kEventCount; ++i) {
    const int event = 1 << i;
    if (!(controlEvents & event)) continue;
    Vector<Invocation*>& list = dispatchListForControlEvent(event);
    if (!target && !action) {
      list.clear();
      continue;
    }
    // Matches are gathered first because erasing from the list while walking it would break the
    // loop.
    Vector<Invocation*> matching;
    for (Invocation* invocation : list) {
      if ((!target || invocation->getTarget() == target) &&
          (!action || invocation->getAction() == action)) {
        matching.pushBack(invocation);
      }
    }
    for (Invocation* invocation : matching) list.eraseObject(invocation);
  }
}

Vector<Invocation*>& Control::dispatchListForControlEvent(int controlEvent) {
  // operator[] creates an empty list the first time an event is looked up.
  return _dispatchTable[controlEvent];
}

void Control::setEnabled(bool enabled) {
  _enabled = enabled;
  // Enabling always resets the state to NORMAL, which also drops HIGHLIGHTED.
  _state = enabled ? NORMAL : DISABLED;
  needsLayout();
}

void Control::setSelected(bool selected) {
  _selected = selected;
  needsLayout();
}

void Control::setHighlighted(bool highlighted) {
  _highlighted = highlighted;
  needsLayout();
}

bool Control::hasVisibleParents() const {
  for (const Node* parent = getParent(); parent; parent = parent->getParent()) {
    if (!parent->isVisible()) return false;
  }
  return true;
}

void Control::setOpacityModifyRGB(bool value) {
  _isOpacityModifyRGB = value;
  for (Node* child : _children) child->setOpacityModifyRGB(value);
}

Point Control::getTouchLocation(Touch* touch) { return convertToNodeSpace(touch->getLocation()); }

bool Control::isTouchInside(Touch* touch) {
  Point location = touch->getLocation();
  // The bounding box is in the parent's space. Without a parent, the world location is used as it
  // is.
  if (_parent) location = _parent->convertToNodeSpace(location);
  return getBoundingBox().containsPoint(location);
}

// Returning false claims no touch, so the base control never receives moved, ended or cancelled
// calls.
bool Control::onTouchBegan(Touch*, Event*) { return false; }

}  // namespace kite::extension
