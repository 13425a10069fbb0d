/*
 * Keyboard listener: create builds and autoreleases it with no key callbacks, and the installed
 * event callback sends each keyboard event to onKeyPressed or onKeyReleased according to its
 * pressed flag.
 */
#include "kite/base/EventListenerKeyboard.h"

#include <new>

namespace kite {

const std::string EventListenerKeyboard::LISTENER_ID = "__cc_keyboard";

EventListenerKeyboard* EventListenerKeyboard::create() {
  auto* listener = new (std::nothrow) EventListenerKeyboard();
  if (listener && listener->init()) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerKeyboard::init() {
  auto listener = [this](Event* event) {
    auto* keyboardEvent = static_cast<EventKeyboard*>(event);
    if (keyboardEvent->isPressed()) {
      if (onKeyPressed) onKeyPressed(keyboardEvent->getKeyCode(), event);
    } else if (onKeyReleased) {
      onKeyReleased(keyboardEvent->getKeyCode(), event);
    }
  };
  return EventListener::init(Type::KEYBOARD, LISTENER_ID, listener);
}

// The listener stays unavailable, and so unregistered, until at least one key callback is
// assigned.
bool EventListenerKeyboard::checkAvailable() { return onKeyPressed || onKeyReleased; }

EventListenerKeyboard* EventListenerKeyboard::clone() {
  // create leaves both callbacks empty, so they are copied afterwards; if create fails, nullptr is
  // returned.
  auto* copy = create();
  if (!copy) return nullptr;
  copy->onKeyPressed = onKeyPressed;
  copy->onKeyReleased = onKeyReleased;
  return copy;
}

}  // namespace kite
