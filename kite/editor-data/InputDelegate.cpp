/*
 * Implements the input switches: each setter returns early when the flag is unchanged, drops any
 * listener it kept, and, when switching on, builds a listener whose callbacks forward to the
 * virtual handlers and registers it through keepListener. keepListener and dropListener work as a
 * pair on one listener slot and one dispatcher slot. Because of this, a listener is removed from
 * the dispatcher it was added to, even if the director's dispatcher changes later. Changes of
 * touch mode or priority reuse setTouchEnabled by switching it off and on again.
 */
#include "kite/editor-data/InputDelegate.h"

#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/platform/Device.h"

namespace studio {

using kite::Event;
using kite::EventDispatcher;
using kite::EventListener;
using kite::Touch;

// Each drop does nothing for a slot that was never filled. The platform accelerometer is switched
// off even when this delegate never switched it on.
InputDelegate::~InputDelegate() {
  dropListener(_touchListener, _touchDispatcher);
  dropListener(_keyboardListener, _keyboardDispatcher);
  dropListener(_accelerometerListener, _accelerometerDispatcher);
  kite::Device::setAccelerometerEnabled(false);
}

// The listener and its dispatcher are both retained and stored together, so dropListener can later
// remove and release exactly these two. A filled slot would be overwritten without release, so
// every caller drops the old listener first.
void InputDelegate::keepListener(EventListener*& slot, EventDispatcher*& dispatcher,
                                 EventListener* listener, int priority) {
  dispatcher = kite::Director::getInstance()->getEventDispatcher();
  dispatcher->retain();
  listener->retain();
  slot = listener;
  dispatcher->addEventListenerWithFixedPriority(listener, priority);
}

// The dispatcher slot is filled exactly when the listener slot is, so only the listener slot is
// tested. The listener is removed while both objects are still retained.
void InputDelegate::dropListener(EventListener*& slot, EventDispatcher*& dispatcher) {
  if (!slot) return;
  dispatcher->removeEventListener(slot);
  slot->release();
  slot = nullptr;
  dispatcher->release();
  dispatcher = nullptr;
}

// The touch mode and priority are read only here, at switch-on. The one-by-one listener is set to
// swallow touches before it is registered.
void InputDelegate::setTouchEnabled(bool enabled) {
  if (_touchEnabled == enabled) return;
  _touchEnabled = enabled;
  dropListener(_touchListener, _touchDispatcher);
  if (!enabled) return;
  if (_touchMode == kTouchesOneByOne) {
    auto* listener = kite::touchListenerFor(this);
    listener->setSwallowTouches(true);
    keepListener(_touchListener, _touchDispatcher, listener, _touchPriority);
  } else {
    keepListener(_touchListener, _touchDispatcher, kite::touchesListenerFor(this), _touchPriority);
  }
}

// Off then on rebuilds the listener in the new mode. While touch is off, the mode is only stored
// for the next switch-on.
void InputDelegate::setTouchMode(int mode) {
  if (_touchMode == mode) return;
  _touchMode = mode;
  if (_touchEnabled) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

// Same cycle as setTouchMode. For example, moving from -1 to 5 while touch is on re-registers the
// touch listener at priority 5.
void InputDelegate::setTouchPriority(int priority) {
  if (_touchPriority == priority) return;
  _touchPriority = priority;
  if (_touchEnabled) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

// The platform accelerometer follows the switch before any listener exists. The listener always
// uses fixed priority -1, whatever the touch priority is.
void InputDelegate::setAccelerometerEnabled(bool enabled) {
  if (_accelerometerEnabled == enabled) return;
  _accelerometerEnabled = enabled;
  dropListener(_accelerometerListener, _accelerometerDispatcher);
  kite::Device::setAccelerometerEnabled(enabled);
  if (!enabled) return;
  // The lambda captures this; the destructor's dropListener removes the listener before the
  // delegate goes away.
  auto* listener = kite::EventListenerAcceleration::create(
      [this](kite::Acceleration* acceleration, Event* event) {
        onAcceleration(acceleration, event);
      });
  keepListener(_accelerometerListener, _accelerometerDispatcher, listener, -1);
}

// Both key callbacks forward to the virtual handlers. Like the accelerometer listener, this one is
// registered at fixed priority -1.
void InputDelegate::setKeypadEnabled(bool enabled) {
  if (_keypadEnabled == enabled) return;
  _keypadEnabled = enabled;
  dropListener(_keyboardListener, _keyboardDispatcher);
  if (!enabled) return;
  auto* listener = kite::EventListenerKeyboard::create();
  listener->onKeyPressed = [this](kite::EventKeyboard::KeyCode key, Event* event) {
    onKeyPressed(key, event);
  };
  listener->onKeyReleased = [this](kite::EventKeyboard::KeyCode key, Event* event) {
    onKeyReleased(key, event);
  };
  keepListener(_keyboardListener, _keyboardDispatcher, listener, -1);
}

void InputDelegate::onAcceleration(kite::Acceleration*, Event*) {}
void InputDelegate::onKeyPressed(kite::EventKeyboard::KeyCode, Event*) {}
void InputDelegate::onKeyReleased(kite::EventKeyboard::KeyCode, Event*) {}
bool InputDelegate::onTouchBegan(Touch*, Event*) { return true; }
void InputDelegate::onTouchMoved(Touch*, Event*) {}
void InputDelegate::onTouchEnded(Touch*, Event*) {}
void InputDelegate::onTouchCancelled(Touch*, Event*) {}
void InputDelegate::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void InputDelegate::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void InputDelegate::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void InputDelegate::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}

}  // namespace studio
