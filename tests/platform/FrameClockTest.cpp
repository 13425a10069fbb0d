#include <gtest/gtest.h>

#include "PlatformTestSupport.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/linux/DisplayLink.h"

namespace {

using kite::CCDirectorCaller;
using kite::DisplayLink;

TEST(DisplayLinkTicks, OncePerIntervalWithoutCatchingUpMissedTicks) {
  double now = 10.0;
  int ticks = 0;
  DisplayLink link([&] { return now; }, [&] { ++ticks; });
  link.setFrameInterval(2);        // 30 a second
  EXPECT_FALSE(link.fireIfDue());  // not in the run loop yet
  link.addToRunLoop();
  EXPECT_FALSE(link.fireIfDue());
  now += 1.0 / 60;
  EXPECT_FALSE(link.fireIfDue());
  now += 1.0 / 60;
  EXPECT_TRUE(link.fireIfDue());
  EXPECT_FALSE(link.fireIfDue());  // at most once per due tick
  EXPECT_EQ(ticks, 1);

  // A stall of a second is one late tick, then the old rhythm.
  now += 1.0 + 0.5 / 60;
  EXPECT_TRUE(link.fireIfDue());
  EXPECT_FALSE(link.fireIfDue());
  now += 1.5 / 60;
  EXPECT_TRUE(link.fireIfDue());
  EXPECT_EQ(ticks, 3);

  link.invalidate();
  now += 1.0;
  EXPECT_FALSE(link.fireIfDue());
  EXPECT_EQ(ticks, 3);
}

TEST(DisplayLinkTicks, IntervalsBelowOneActAsOne) {
  DisplayLink link([] { return 0.0; }, [] {});
  link.setFrameInterval(0);
  EXPECT_EQ(link.getFrameInterval(), 1);
}

TEST(FrameClock, AnimationIntervalBecomesWholeRefreshesPerFrame) {
  const struct {
    double seconds;
    int interval;
  } cases[] = {{1.0 / 60, 1}, {1.0 / 30, 2}, {0.25, 15}, {1.0, 60}, {0.02, 1}};
  for (const auto& c : cases) {
    CCDirectorCaller* caller = CCDirectorCaller::sharedDirectorCaller();
    caller->setAnimationInterval(c.seconds);
    EXPECT_EQ(caller->interval(), c.interval) << c.seconds;
    ASSERT_NE(caller->displayLink(), nullptr);
    EXPECT_EQ(caller->displayLink()->getFrameInterval(), c.interval);
    EXPECT_TRUE(caller->displayLink()->isScheduled());
  }
  CCDirectorCaller::destroy();
}

TEST(FrameClock, StartMainLoopReplacesTheDisplayLink) {
  CCDirectorCaller* caller = CCDirectorCaller::sharedDirectorCaller();
  EXPECT_EQ(caller->interval(), 1);
  EXPECT_EQ(caller->displayLink(), nullptr);
  caller->startMainLoop();
  DisplayLink* first = caller->displayLink();
  ASSERT_NE(first, nullptr);
  caller->setInterval(3);
  caller->startMainLoop();
  ASSERT_NE(caller->displayLink(), nullptr);
  EXPECT_EQ(caller->displayLink()->getFrameInterval(), 3);
  CCDirectorCaller::destroy();
}

// The frame clock drives the real director; the test's process clock times both.
class FrameClockDrivingTheDirector : public test::DirectorWithView {
 protected:
  void SetUp() override {
    DirectorWithView::SetUp();
    if (IsSkipped()) return;
  }

  // Advances the clock by `seconds` in steps of a millisecond, pumping the frame clock;
  // answers the number of director main loops run. The tests keep the end of each run
  // clear of a tick.
  int run(double seconds) {
    int ticks = 0;
    const int steps = static_cast<int>(seconds * 1000 + 0.5);
    for (int i = 1; i <= steps; ++i) {
      _clock.advance(std::chrono::milliseconds(1));
      if (CCDirectorCaller::sharedDirectorCaller()->pump()) ++ticks;
    }
    return ticks;
  }

  test::TestClock _clock;
  test::RecordingApplication _application;
};

TEST_F(FrameClockDrivingTheDirector, SixtyFramesASecondFourWhenPausedNoneWhenStopped) {
  kite::Director* d = director();
  d->startAnimation();  // the application sets the frame clock to 1/60 s
  EXPECT_EQ(CCDirectorCaller::sharedDirectorCaller()->interval(), 1);

  const unsigned before = d->getTotalFrames();
  EXPECT_EQ(run(1.008), 60);
  // The first main loop after starting has a zero time step and draws nothing.
  EXPECT_EQ(d->getTotalFrames() - before, 59u);

  d->pause();
  EXPECT_EQ(CCDirectorCaller::sharedDirectorCaller()->interval(), 15);
  EXPECT_NEAR(d->getAnimationInterval(), 0.25, 1e-9);
  const unsigned paused = d->getTotalFrames();
  EXPECT_EQ(run(1.1), 4);
  // The new interval restarts the animation: its first tick draws nothing either.
  EXPECT_EQ(d->getTotalFrames() - paused, 3u);
  EXPECT_NEAR(d->getDeltaTime(), 0.25, 1e-3);

  d->resume();
  EXPECT_EQ(CCDirectorCaller::sharedDirectorCaller()->interval(), 1);
  EXPECT_EQ(run(0.508), 30);

  // Stopped: the display link still ticks, the director draws nothing.
  d->stopAnimation();
  const unsigned stopped = d->getTotalFrames();
  EXPECT_EQ(run(0.5), 30);
  EXPECT_EQ(d->getTotalFrames(), stopped);
}

TEST_F(FrameClockDrivingTheDirector, EndingTheDirectorInATickTearsTheClockDown) {
  director()->startAnimation();
  CCDirectorCaller* caller = CCDirectorCaller::sharedDirectorCaller();
  director()->end();
  _clock.advance(std::chrono::microseconds(16667));
  EXPECT_TRUE(caller->pump());  // the director's teardown ends the view and the clock
  EXPECT_EQ(_view->getEAGLView(), nullptr);
  EXPECT_FALSE(_view->isOpenGLReady());
  EXPECT_EQ(CCDirectorCaller::sharedDirectorCaller()->displayLink(), nullptr);
  CCDirectorCaller::destroy();
}

}  // namespace
