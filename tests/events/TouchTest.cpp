/*
 * Checks that a touch keeps its id and its current, previous and start locations in view space,
 * and that the GL-space getters pass those locations through a static converter when one is set.
 * Also checks that a touch event carries the touch pointers it is given, leaving their reference
 * counts at 1.
 */
#include <gtest/gtest.h>

#include "kite/base/EventTouch.h"
#include "kite/base/Touch.h"

namespace {

using kite::Point;
using kite::Touch;

class TouchPoints : public ::testing::Test {
 protected:
  // The converter is static and shared by every touch, so each test clears it here or the flipping
  // converter would reach the next test.
  void TearDown() override { Touch::setLocationConverter(nullptr); }
};

TEST_F(TouchPoints, FollowTheFingerAndKeepWhereItStarted) {
  Touch touch;
  EXPECT_EQ(touch.getId(), 0);
  EXPECT_EQ(touch.getLocationInView(), Point(0, 0));

  touch.setTouchInfo(3, 10, 20);
  EXPECT_EQ(touch.getId(), 3);
  EXPECT_EQ(touch.getLocationInView(), Point(10, 20));
  EXPECT_EQ(touch.getPreviousLocationInView(), Point(0, 0));
  EXPECT_EQ(touch.getStartLocationInView(), Point(10, 20));

  touch.setTouchInfo(3, 12.5f, 26);
  touch.setTouchInfo(3, 15, 30);
  EXPECT_EQ(touch.getLocationInView(), Point(15, 30));
  EXPECT_EQ(touch.getPreviousLocationInView(), Point(12.5f, 26));
  EXPECT_EQ(touch.getStartLocationInView(), Point(10, 20));

  // Without the director's conversion GL locations are the view locations.
  EXPECT_EQ(touch.getLocation(), Point(15, 30));
  // The delta is current minus previous: (15, 30) − (12.5, 26) = (2.5, 4), so it covers only the
  // last move, not the whole drag from (10, 20).
  EXPECT_EQ(touch.getDelta(), Point(2.5f, 4));
}

TEST_F(TouchPoints, GLLocationsGoThroughTheDirectorsConversion) {
  // A 960-unit-high view: GL y grows upward.
  Touch::setLocationConverter([](const Point& p) { return Point(p.x, 960 - p.y); });
  Touch touch;
  touch.setTouchInfo(1, 100, 200);
  touch.setTouchInfo(1, 110, 150);
  // y 150 becomes 960 − 150 = 810 and the previous y 200 becomes 760, so the GL delta's y is +50.
  EXPECT_EQ(touch.getLocation(), Point(110, 810));
  EXPECT_EQ(touch.getPreviousLocation(), Point(100, 760));
  EXPECT_EQ(touch.getStartLocation(), Point(100, 760));
  EXPECT_EQ(touch.getDelta(), Point(10, 50));  // the finger moved up the screen
  EXPECT_EQ(touch.getLocationInView(), Point(110, 150));
}

TEST(EventTouchList, CarriesTouchesWithoutOwningThem) {
  Touch* first = new Touch();
  Touch* second = new Touch();
  kite::EventTouch event;
  event.setTouches({first, second});
  ASSERT_EQ(event.getTouches().size(), 2u);
  EXPECT_EQ(event.getTouches()[1], second);
  EXPECT_EQ(first->getReferenceCount(), 1u);
  first->release();
  second->release();
}

}  // namespace
