/*
 * Builds a keyboard event that carries the key and whether it went down.
 */
#include "kite/base/EventKeyboard.h"

namespace kite {

EventKeyboard::EventKeyboard(KeyCode keyCode, bool isPressed)
    : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed) {}

}  // namespace kite
