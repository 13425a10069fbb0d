/*
 * Custom-event listener keyed by event name: create builds and autoreleases it, and init wraps the
 * typed callback in the base event callback, casting each event to EventCustom.
 */
#include "kite/base/EventListenerCustom.h"

#include <new>

#include "kite/base/EventCustom.h"

namespace kite {

EventListenerCustom* EventListenerCustom::create(
    const std::string& eventName, const std::function<void(EventCustom*)>& callback) {
  auto* listener = new (std::nothrow) EventListenerCustom();
  if (listener && listener->init(eventName, callback)) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerCustom::init(const ListenerID& listenerId,
                               const std::function<void(EventCustom*)>& callback) {
  _onCustomEvent = callback;
  auto listener = [this](Event* event) {
    if (_onCustomEvent) _onCustomEvent(static_cast<EventCustom*>(event));
  };
  return EventListener::init(Type::CUSTOM, listenerId, listener);
}

bool EventListenerCustom::checkAvailable() {
  // The base test always passes because init sets the wrapper, so the answer depends on the typed
  // callback.
  return EventListener::checkAvailable() && _onCustomEvent != nullptr;
}

// _listenerID holds the event name, so the clone listens to the same events.
EventListenerCustom* EventListenerCustom::clone() { return create(_listenerID, _onCustomEvent); }

}  // namespace kite
