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
};

}  // namespace kite::ui
