/*
 * Builds a mouse event of the given kind; its other fields start at zero.
 */
#include "kite/base/EventMouse.h"

namespace kite {

EventMouse::EventMouse(MouseEventType mouseEventCode)
    : Event(Type::MOUSE), _mouseEventType(mouseEventCode) {}

}  // namespace kite
