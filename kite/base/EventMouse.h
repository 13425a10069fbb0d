/*
 * A mouse event carries one action type plus optional scroll amounts, cursor position and button
 * number, which whoever creates the event sets separately after construction. The type is fixed at
 * construction and selects the callback in the mouse listener. The other fields start at zero and
 * keep that value until their setter is called.
 */
#pragma once

#include "kite/base/Event.h"

namespace kite {

// A mouse action: a button going down or up, the cursor moving, or a scroll.
class EventMouse : public Event {
 public:
  enum class MouseEventType : int {
    MOUSE_NONE = 0,
    MOUSE_DOWN = 1,
    MOUSE_UP = 2,
    MOUSE_MOVE = 3,
    MOUSE_SCROLL = 4,
  };

  explicit EventMouse(MouseEventType mouseEventCode);

  MouseEventType getMouseEventType() const { return _mouseEventType; }

  void setScrollData(float scrollX, float scrollY) {
    _scrollX = scrollX;
    _scrollY = scrollY;
  }
  float getScrollX() const { return _scrollX; }
  float getScrollY() const { return _scrollY; }

  void setCursorPosition(float x, float y) {
    _x = x;
    _y = y;
  }
  float getCursorX() const { return _x; }
  float getCursorY() const { return _y; }

  void setMouseButton(int button) { _mouseButton = button; }
  int getMouseButton() const { return _mouseButton; }

 private:
  MouseEventType _mouseEventType;
  int _mouseButton = 0;
  float _x = 0;
  float _y = 0;
  float _scrollX = 0;
  float _scrollY = 0;
};

}  // namespace kite
