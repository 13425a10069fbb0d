/*
 * Lets a scrolling container treat touches on its child widgets as its own. A child's press and
 * release always reach the container; a move reaches it only once the touch has gone far enough.
 */
#include "kite/ui/UIScrollInterface.h"

#include "kite/ui/Widget.h"

namespace kite::ui {

void UIScrollInterface::interceptChildTouch(int handleState, Widget* sender,
                                            const Point& touchPoint, float cancelOffset,
                                            TouchDistance distance) {
  switch (handleState) {
    case TOUCH_BEGAN:
      handlePressLogic(touchPoint);
      break;
    case TOUCH_MOVED:
      // With cancelOffset 10, a move 6 from the start leaves the child focused, while a move 12
      // away moves the container.
      if (distance(sender->getTouchStartPos(), touchPoint) > cancelOffset) {
        sender->setFocused(false);
        handleMoveLogic(touchPoint);
      }
      break;
    case TOUCH_ENDED:
    case TOUCH_CANCELED:
      handleReleaseLogic(touchPoint);
      break;
    default:
      break;
  }
}

}  // namespace kite::ui
