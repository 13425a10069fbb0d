/*
 * Shared listener setup: init stores the type, the ID and the event callback and resets the flags
 * the dispatcher keeps; the base availability test checks only that callback.
 */
#include "kite/base/EventListener.h"

namespace kite {

EventListener::EventListener() = default;

EventListener::~EventListener() = default;

bool EventListener::init(Type type, const ListenerID& listenerID,
                         const std::function<void(Event*)>& callback) {
  _onEvent = callback;
  _type = type;
  _listenerID = listenerID;
  _isRegistered = false;
  _paused = true;
  _isEnabled = true;
  return true;
}

bool EventListener::checkAvailable() { return _onEvent != nullptr; }

}  // namespace kite
