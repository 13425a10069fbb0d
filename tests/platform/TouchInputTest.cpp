/*
 * Feeds platform finger ids and pixel positions into the GL view's begin, move, end and cancel
 * handlers, then checks what one all-at-once touch listener receives. SetUp gives each phase a
 * recording callback, and each callback appends a SeenEvent in dispatch order. Tests then assert
 * on _events by index. The tests show that the view hands out at most five small ids and reuses
 * the lowest free one. They also show that repeated or unknown fingers are dropped and that a
 * finger keeps one Touch object from begin to end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PlatformTestSupport.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/EventTouch.h"
#include "kite/base/Touch.h"

namespace {

using kite::EventTouch;
using kite::Touch;

// One touch as delivered: the view's small id, the location in design units at dispatch time, and
// the Touch pointer, which later events are compared against.
struct SeenTouch {
  int id;
  float x, y;
  Touch* touch;
};

// One callback call: the phase that fired and its touches in the order the view passed them.
struct SeenEvent {
  EventTouch::EventCode code;
  std::vector<SeenTouch> touches;
};

// The 640 × 960 FIXED_WIDTH design of the game on a 1125 × 2436 screen (scale 1.7578125,
// view-port y -0.1640625), with an all-at-once listener recording every touch event.
class TouchInput : public test::DirectorWithView {
 protected:
  void SetUp() override {
    DirectorWithView::SetUp();
    // Stops here when the base setup skipped the test, so nothing below runs against it.
    if (IsSkipped()) return;
    _view->setFrameSize(1125, 2436);
    _view->setDesignResolutionSize(640, 960, kite::ResolutionPolicy::FIXED_WIDTH);
    auto* listener = kite::EventListenerTouchAllAtOnce::create();
    // Builds one callback per phase code, so all four phases share the same recording body.
    auto record = [this](EventTouch::EventCode code) {
      return [this, code](const std::vector<Touch*>& touches, kite::Event*) {
        SeenEvent event{code, {}};
        for (Touch* t : touches) {
          const kite::Point p = t->getLocationInView();
          // Copies the coordinates now because the same Touch object is updated by later phases,
          // so reading it afterwards would give the latest location.
          event.touches.push_back({t->getId(), p.x, p.y, t});
        }
        _events.push_back(event);
      };
    };
    listener->onTouchesBegan = record(EventTouch::EventCode::BEGAN);
    listener->onTouchesMoved = record(EventTouch::EventCode::MOVED);
    listener->onTouchesEnded = record(EventTouch::EventCode::ENDED);
    listener->onTouchesCancelled = record(EventTouch::EventCode::CANCELLED);
    // Registers with the dispatcher at a fixed priority instead of on a node, so no scene content
    // is needed for the events to arrive.
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
  }

  void TearDown() override {
    // Lift every finger a test left down so the shared tracking state starts empty.
    if (_view) {
      test::Fingers all;
      // Covers platform ids 1000 to 1007, which includes every finger these tests begin.
      // Cancelling an id that is not down dispatches nothing, so extra ids are harmless.
      for (intptr_t id = 0; id < 8; ++id) all.add(1000 + id, 0, 0);
      all.add(1, 0, 0);  // the mouse
      _view->handleTouchesCancel(all.count(), all.ids.data(), all.xs.data(), all.ys.data());
    }
    DirectorWithView::TearDown();
  }

  // Hands the Fingers' parallel id, x and y arrays to the view with their count; the set is taken
  // by value, so a temporary from finger() can be passed.
  void begin(test::Fingers f) {
    _view->handleTouchesBegin(f.count(), f.ids.data(), f.xs.data(), f.ys.data());
  }
  void move(test::Fingers f) {
    _view->handleTouchesMove(f.count(), f.ids.data(), f.xs.data(), f.ys.data());
  }
  void end(test::Fingers f) {
    _view->handleTouchesEnd(f.count(), f.ids.data(), f.xs.data(), f.ys.data());
  }
  void cancel(test::Fingers f) {
    _view->handleTouchesCancel(f.count(), f.ids.data(), f.xs.data(), f.ys.data());
  }

  // A one-finger set; the origin default suits calls where only the id matters.
  static test::Fingers finger(intptr_t id, float x = 0, float y = 0) {
    test::Fingers f;
    f.add(id, x, y);
    return f;
  }

  // Every dispatched event in order; one extra or missing dispatch shifts every later index.
  std::vector<SeenEvent> _events;
};

TEST_F(TouchInput, AtMostFiveFingersTheSixthIsIgnoredThroughout) {
  test::Fingers six;
  // Six fingers, platform ids 1000 to 1005, at x 0, 100, ... 500; only the first five get ids, 0
  // to 4 in order.
  for (int i = 0; i < 6; ++i) six.add(1000 + i, 100.0f * i, 200);
  begin(six);
  ASSERT_EQ(_events.size(), 1u);
  EXPECT_EQ(_events[0].code, EventTouch::EventCode::BEGAN);
  ASSERT_EQ(_events[0].touches.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(_events[0].touches[i].id, i);

  // The sixth finger's moves and end reach nobody.
  move(finger(1005, 10, 10));
  end(finger(1005, 10, 10));
  // Still only the BEGAN event: the untracked sixth finger produced nothing.
  EXPECT_EQ(_events.size(), 1u);

  // Moving all six moves the five tracked ones.
  move(six);
  // Moving all six yields one MOVED event that carries just the five tracked touches.
  ASSERT_EQ(_events.size(), 2u);
  EXPECT_EQ(_events[1].code, EventTouch::EventCode::MOVED);
  EXPECT_EQ(_events[1].touches.size(), 5u);
}

TEST_F(TouchInput, ALiftedIdIsTheNextOneGiven) {
  test::Fingers three;
  three.add(1000, 0, 0);
  three.add(1001, 0, 0);
  three.add(1002, 0, 0);
  begin(three);
  end(finger(1001));
  ASSERT_EQ(_events.size(), 2u);
  EXPECT_EQ(_events[1].code, EventTouch::EventCode::ENDED);
  ASSERT_EQ(_events[1].touches.size(), 1u);
  EXPECT_EQ(_events[1].touches[0].id, 1);

  // Ids 0 and 2 are still held, so the new finger takes the freed 1 rather than 3.
  begin(finger(1003));
  ASSERT_EQ(_events.size(), 3u);
  ASSERT_EQ(_events[2].touches.size(), 1u);
  EXPECT_EQ(_events[2].touches[0].id, 1);

  // A cancelled finger frees its id as well.
  cancel(finger(1000));
  begin(finger(1004));
  ASSERT_EQ(_events.back().touches.size(), 1u);
  // Now 1, 2 and 0's owner are 1003, 1002 and none; the lowest free id is 0, so 1004 gets 0, not
  // 3.
  EXPECT_EQ(_events.back().touches[0].id, 0);
}

TEST_F(TouchInput, RepeatedOrUnknownFingersDispatchNothing) {
  begin(finger(1000, 5, 5));
  ASSERT_EQ(_events.size(), 1u);
  begin(finger(1000, 6, 6));  // already down
  move(finger(2000, 1, 1));   // never began
  end(finger(2000, 1, 1));
  cancel(finger(2000, 1, 1));
  // 1000 holds id 0; its second begin and every call for 2000 leave the count at one.
  EXPECT_EQ(_events.size(), 1u);

  // A call mixing a known and an unknown finger carries only the known one.
  test::Fingers mixed;
  mixed.add(2000, 1, 1);
  mixed.add(1000, 7, 7);
  end(mixed);
  ASSERT_EQ(_events.size(), 2u);
  ASSERT_EQ(_events[1].touches.size(), 1u);
  // 2000 is dropped and 1000 ends with its id 0.
  EXPECT_EQ(_events[1].touches[0].id, 0);
}

TEST_F(TouchInput, PositionsAreConvertedToDesignUnitsThroughTheViewPort) {
  begin(finger(1000, 0, 0));
  // The far corner: 1125 / 1.7578125 = 640 design units across.
  end(finger(1000, 1125, 2436));
  ASSERT_EQ(_events.size(), 2u);
  // (0 + 0.1640625) / 1.7578125 = 0.0933...
  EXPECT_FLOAT_EQ(_events[0].touches[0].x, 0.0f);
  EXPECT_NEAR(_events[0].touches[0].y, 0.1640625 / 1.7578125, 1e-5);
  EXPECT_NEAR(_events[1].touches[0].x, 640.0, 1e-3);
  // 2436 + 0.1640625 = 2436.1640625, which divided by 1.7578125 is about 1385.9.
  EXPECT_NEAR(_events[1].touches[0].y, (2436 + 0.1640625) / 1.7578125, 1e-3);
}

TEST_F(TouchInput, OneTouchObjectFollowsAFingerThroughEveryPhase) {
  begin(finger(1000, 100, 100));
  move(finger(1000, 200, 300));
  ASSERT_EQ(_events.size(), 2u);
  Touch* touch = _events[0].touches[0].touch;
  EXPECT_EQ(_events[1].touches[0].touch, touch);
  // After one move, both previous and start still hold the begin point, 100 / 1.7578125 ≈ 56.89.
  EXPECT_NEAR(touch->getPreviousLocationInView().x, 100 / 1.7578125, 1e-3);
  EXPECT_NEAR(touch->getStartLocationInView().x, 100 / 1.7578125, 1e-3);
  EXPECT_NEAR(touch->getLocationInView().x, 200 / 1.7578125, 1e-3);

  // A listener that keeps the touch past its end still holds a live object.
  touch->retain();
  end(finger(1000, 250, 300));
  ASSERT_EQ(_events.size(), 3u);
  EXPECT_EQ(_events[2].touches[0].touch, touch);
  // A count of 1 means the view dropped its own reference at the end, so only the retain above
  // keeps the object alive until the release below.
  EXPECT_EQ(touch->getReferenceCount(), 1u);
  EXPECT_NEAR(touch->getLocationInView().x, 250 / 1.7578125, 1e-3);
  touch->release();
}

// The surface view forwards its platform touches in pixels (points × content scale) and
// a desktop window's first mouse button acts as one finger.
TEST_F(TouchInput, TheSurfaceViewAndTheMouseReachTheGLView) {
  kite::CCEAGLView* surface = eaglView();
  // At scale 1 the surface's points equal pixels, so 1125 maps to 640 just as in the view test.
  ASSERT_EQ(surface->contentScaleFactor(), 1.0f);
  surface->touchesBegan({{77, kite::Point(0, 0)}});
  surface->touchesEnded({{77, kite::Point(1125, 0)}});
  ASSERT_EQ(_events.size(), 2u);
  EXPECT_NEAR(_events[1].touches[0].x, 640.0, 1e-3);

  surface->onMouseButton(1, true, 10, 10);  // a second button is no finger
  EXPECT_EQ(_events.size(), 2u);
  surface->onMouseButton(0, true, 10, 10);
  surface->onCursorMoved(20, 10);
  surface->onCursorMoved(30, 10);
  surface->onMouseButton(0, false, 30, 10);
  surface->onCursorMoved(40, 10);  // no button down: no move
  ASSERT_EQ(_events.size(), 6u);
  EXPECT_EQ(_events[2].code, EventTouch::EventCode::BEGAN);
  // The surface's finger 77 has ended and freed id 0, so the mouse finger takes id 0.
  EXPECT_EQ(_events[2].touches[0].id, 0);
  EXPECT_EQ(_events[3].code, EventTouch::EventCode::MOVED);
  EXPECT_EQ(_events[4].code, EventTouch::EventCode::MOVED);
  EXPECT_EQ(_events[5].code, EventTouch::EventCode::ENDED);
  // Mouse release at x 30: 30 / 1.7578125 ≈ 17.07.
  EXPECT_NEAR(_events[5].touches[0].x, 30 / 1.7578125, 1e-3);
}

TEST_F(TouchInput, LosingFocusCancelsAHeldMouseButton) {
  test::RecordingApplication application;
  kite::CCEAGLView* surface = eaglView();
  surface->onMouseButton(0, true, 10, 10);
  surface->onFocus(false);
  ASSERT_EQ(_events.size(), 2u);
  EXPECT_EQ(_events[1].code, EventTouch::EventCode::CANCELLED);
  // Losing focus both cancels the held button's touch and sends the application to the background
  // once.
  EXPECT_EQ(application.backgrounded, 1);
  surface->onMouseButton(0, false, 10, 10);  // the release after the cancel is not a touch
  EXPECT_EQ(_events.size(), 2u);
  surface->onFocus(true);
  EXPECT_EQ(application.foregrounded, 1);
}

}  // namespace
