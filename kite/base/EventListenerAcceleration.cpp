/*
 * Accelerometer listener: create builds and autoreleases it, and init installs an event callback
 * that unwraps each acceleration event and passes its reading on to the public onAccelerationEvent
 * field.
 */
#include "kite/base/EventListenerAcceleration.h"

#include <new>

#include "kite/base/EventAcceleration.h"

namespace kite {

const std::string EventListenerAcceleration::LISTENER_ID = "__cc_acceleration";

EventListenerAcceleration* EventListenerAcceleration::create(
    const std::function<void(Acceleration*, Event*)>& callback) {
  auto* listener = new (std::nothrow) EventListenerAcceleration();
  if (listener && listener->init(callback)) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerAcceleration::init(const std::function<void(Acceleration*, Event*)>& callback) {
  // The field is read on each call, so assigning onAccelerationEvent after create still takes
  // effect, and an empty field drops the reading.
  auto listener = [this](Event* event) {
    if (onAccelerationEvent) {
      onAccelerationEvent(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
    }
  };
  if (!EventListener::init(Type::ACCELERATION, LISTENER_ID, listener)) return false;
  onAccelerationEvent = callback;
  return true;
}

// Available even with no callback, so an empty listener can still be registered.
bool EventListenerAcceleration::checkAvailable() { return true; }

EventListenerAcceleration* EventListenerAcceleration::clone() {
  return create(onAccelerationEvent);
}

}  // namespace kite
