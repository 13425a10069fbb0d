/*
 * Builds both kinds of touch listener. Each init passes an empty event callback because the
 * dispatcher calls the touch callbacks directly, so availability depends on the touch callbacks
 * each class holds. clone copies the callbacks into a fresh autoreleased listener; the one-by-one
 * clone also copies the swallow flag and the list of claimed touches.
 */
#include "kite/base/EventListenerTouch.h"

#include <new>

namespace kite {

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__cc_touch_one_by_one";
const std::string EventListenerTouchAllAtOnce::LISTENER_ID = "__cc_touch_all_at_once";

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
  auto* listener = new (std::nothrow) EventListenerTouchOneByOne();
  if (listener && listener->init()) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerTouchOneByOne::init() {
  // With the event callback empty, the base checkAvailable would answer false; the override
  // replaces that test.
  return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr);
}

bool EventListenerTouchOneByOne::checkAvailable() { return onTouchBegan != nullptr; }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
  auto* copy = create();
  if (!copy) return nullptr;
  copy->onTouchBegan = onTouchBegan;
  copy->onTouchMoved = onTouchMoved;
  copy->onTouchEnded = onTouchEnded;
  copy->onTouchCancelled = onTouchCancelled;
  // Copies the pointers in the claimed list, so the clone continues the touches already claimed
  // here.
  copy->_claimedTouches = _claimedTouches;
  copy->_needSwallow = _needSwallow;
  return copy;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
  auto* listener = new (std::nothrow) EventListenerTouchAllAtOnce();
  if (listener && listener->init()) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerTouchAllAtOnce::init() {
  return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr);
}

bool EventListenerTouchAllAtOnce::checkAvailable() {
  // Unlike the one-by-one listener, any single phase callback is enough.
  return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
  auto* copy = create();
  if (!copy) return nullptr;
  copy->onTouchesBegan = onTouchesBegan;
  copy->onTouchesMoved = onTouchesMoved;
  copy->onTouchesEnded = onTouchesEnded;
  copy->onTouchesCancelled = onTouchesCancelled;
  return copy;
}

}  // namespace kite
