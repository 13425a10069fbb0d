/*
 * Mouse listener: create builds and autoreleases it, and its event callback picks one of four
 * public callbacks by the event's mouse type, skipping any that is empty.
 */
#include "kite/base/EventListenerMouse.h"

#include <new>

#include "kite/base/EventMouse.h"

namespace kite {

const std::string EventListenerMouse::LISTENER_ID = "__cc_mouse";

EventListenerMouse* EventListenerMouse::create() {
  auto* listener = new (std::nothrow) EventListenerMouse();
  if (listener && listener->init()) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerMouse::init() {
  auto listener = [this](Event* event) {
    using MouseEventType = EventMouse::MouseEventType;
    switch (static_cast<EventMouse*>(event)->getMouseEventType()) {
      case MouseEventType::MOUSE_DOWN:
        if (onMouseDown) onMouseDown(event);
        break;
      case MouseEventType::MOUSE_UP:
        if (onMouseUp) onMouseUp(event);
        break;
      case MouseEventType::MOUSE_MOVE:
        if (onMouseMove) onMouseMove(event);
        break;
      case MouseEventType::MOUSE_SCROLL:
        if (onMouseScroll) onMouseScroll(event);
        break;
      // MOUSE_NONE and any other value reach no callback.
      default:
        break;
    }
  };
  return EventListener::init(Type::MOUSE, LISTENER_ID, listener);
}

// Available even with no callback set, so an empty listener still registers and receives events it
// ignores.
bool EventListenerMouse::checkAvailable() { return true; }

EventListenerMouse* EventListenerMouse::clone() {
  // create sets no callbacks, so all four are copied after it; if create fails, nullptr is
  // returned.
  auto* copy = create();
  if (!copy) return nullptr;
  copy->onMouseDown = onMouseDown;
  copy->onMouseUp = onMouseUp;
  copy->onMouseMove = onMouseMove;
  copy->onMouseScroll = onMouseScroll;
  return copy;
}

}  // namespace kite
