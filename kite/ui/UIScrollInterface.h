#pragma once

#include "kite/math/Geometry.h"

namespace kite::ui {

class Widget;

// The touch logic shared by the scrolling containers: a press, a move and a release at a
// world point, and the report of a child widget's touch (`handleState` a TouchEventType
// code) through which the container may take the touch over.
class UIScrollInterface {
 public:
  virtual ~UIScrollInterface() = default;

  virtual void handlePressLogic(const Point& touchPoint) = 0;
  virtual void handleMoveLogic(const Point& touchPoint) = 0;
  virtual void handleReleaseLogic(const Point& touchPoint) = 0;
  virtual void interceptTouchEvent(int handleState, Widget* sender, const Point& touchPoint) = 0;

 protected:
  // How far a child's touch has moved from where it started.
  using TouchDistance = float (*)(const Point& start, const Point& touchPoint);

  // The interception the containers share: a child's press and release are the container's
  // too; a move farther than `cancelOffset` (by `distance`) takes the focus from the child
  // and moves the container.
  void interceptChildTouch(int handleState, Widget* sender, const Point& touchPoint,
                           float cancelOffset, TouchDistance distance);
};

}  // namespace kite::ui
