/*
 * Tests the accelerometer dispatcher by feeding it readings directly instead of through a sensor:
 * how readings map to the interface orientation, delivery only while enabled, a null reading,
 * clock stamping, and the fallback to the director's listeners. Each test starts with a new shared
 * dispatcher pointed at an empty folder, so no machine sensor adds readings. The fixture installs
 * an event sink that calls a listener's callback straight away, so readings land in `_received`
 * during the `accelerometer` call, with no scheduler frame in between.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/base/EventAcceleration.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/platform/Device.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "kite/platform/linux/ScreenRotation.h"
#include "support/ScratchDir.h"

namespace {

using kite::Acceleration;

// Readings go through the sink into an acceleration listener, as the director will
// deliver them, and the listener records what it receives.
class Accelerometer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dispatcher is shared, so destroying it first drops the orientation, enabled state and
    // sink left by an earlier test.
    CCAccelerometerDispatcher::destroyInstance();
    // Readings come only from the test, whatever sensor the machine has.
    CCAccelerometerDispatcher::setSensorFolder(test::scratchDir() / "no-sensors");
    _listener = kite::EventListenerAcceleration::create(
        [this](Acceleration* acc, kite::Event*) { _received.push_back(*acc); });
    // The sink runs the listener's callback directly, so the director's event dispatcher never
    // sees these events and each call is recorded at once.
    dispatcher()->setEventSink(
        [this](kite::EventAcceleration* event) { _listener->getCallback()(event); });
  }
  void TearDown() override {
    // Destroyed before the folder is reset, so the default folder only applies to a fresh instance
    // made by a later test.
    CCAccelerometerDispatcher::destroyInstance();
    CCAccelerometerDispatcher::setSensorFolder(CCAccelerometerDispatcher::kDefaultSensorFolder);
  }

  static CCAccelerometerDispatcher* dispatcher() {
    return CCAccelerometerDispatcher::sharedAccelerometerDispather();
  }

  kite::AutoreleasePool _pool;
  kite::EventListenerAcceleration* _listener = nullptr;
  std::vector<Acceleration> _received;
};

TEST_F(Accelerometer, MapsReadingsToTheInterfaceOrientation) {
  struct Case {
    // Rotations 0 and 16 are not among 1, 2, 4 and 8, and the mapping is expected to give portrait
    // for them.
    int screenRotation;  // as the desktop reports it (RandR's bits); -1: none gives it
    int orientation;
    double x, y;
  };
  // Raw reading x0 = 0.25, y0 = 0.5; z and the timestamp never change. A picture turned 90°
  // counter-clockwise on the panel (2) stands upright with the device turned clockwise.
  const Case cases[] = {
      {1, CCAccelerometerDispatcher::kOrientationPortrait, 0.25, 0.5},
      {4, CCAccelerometerDispatcher::kOrientationPortraitUpsideDown, -0.5, -0.25},
      {8, CCAccelerometerDispatcher::kOrientationLandscapeRight, -0.5, 0.25},
      {2, CCAccelerometerDispatcher::kOrientationLandscapeLeft, 0.5, -0.25},
      {0, 0, 0.25, 0.5},
      {16, 0, 0.25, 0.5},
      {-1, 9, 0.25, 0.5},
  };
  kite::Device::setAccelerometerEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    // An orientation of 0 in a case means "expect portrait" from the screen mapping, while the
    // dispatcher itself is then given 0, which, like 9, leaves the reading unmapped.
    if (c.screenRotation >= 0) {
      const int fromScreen = kite::interfaceOrientationForRotation(uint16_t(c.screenRotation));
      EXPECT_EQ(fromScreen, c.orientation == 0 ? CCAccelerometerDispatcher::kOrientationPortrait
                                               : c.orientation);
    }
    _received.clear();
    dispatcher()->setInterfaceOrientation(c.orientation);
    const Acceleration raw{0.25, 0.5, -0.75, 1234.5};
    // For example, landscape right maps x to -y0 and y to x0, so 0.25, 0.5 becomes -0.5, 0.25.
    dispatcher()->accelerometer(&raw);
    ASSERT_EQ(_received.size(), 1u);
    EXPECT_DOUBLE_EQ(_received[0].x, c.x);
    EXPECT_DOUBLE_EQ(_received[0].y, c.y);
    EXPECT_DOUBLE_EQ(_received[0].z, -0.75);
    EXPECT_DOUBLE_EQ(_received[0].timestamp, 1234.5);
    // The dispatcher keeps the last reading it delivered, after mapping.
    EXPECT_DOUBLE_EQ(dispatcher()->getAcceleration().x, c.x);
  }
}

TEST_F(Accelerometer, DeliversOnlyWhileEnabled) {
  const Acceleration raw{0.1, 0.2, 0.3, 1};
  // While disabled the reading is dropped and the stored acceleration stays at zero.
  dispatcher()->accelerometer(&raw);
  EXPECT_TRUE(_received.empty());
  EXPECT_DOUBLE_EQ(dispatcher()->getAcceleration().x, 0);

  kite::Device::setAccelerometerEnabled(true);
  dispatcher()->accelerometer(&raw);
  kite::Device::setAccelerometerEnabled(false);
  dispatcher()->accelerometer(&raw);
  EXPECT_EQ(_received.size(), 1u);
}

TEST_F(Accelerometer, AFailedReadingArrivesAsZeros) {
  kite::Device::setAccelerometerEnabled(true);
  const Acceleration raw{0.1, 0.2, 0.3, 5};
  dispatcher()->accelerometer(&raw);
  // A null reading is still delivered, with every field zero, timestamp included.
  dispatcher()->accelerometer(nullptr);
  ASSERT_EQ(_received.size(), 2u);
  EXPECT_DOUBLE_EQ(_received[1].x, 0);
  EXPECT_DOUBLE_EQ(_received[1].y, 0);
  EXPECT_DOUBLE_EQ(_received[1].z, 0);
  EXPECT_DOUBLE_EQ(_received[1].timestamp, 0);
}

TEST_F(Accelerometer, FedReadingsAreStampedWithTheMonotonicClock) {
  kite::Device::setAccelerometerEnabled(true);
  dispatcher()->setInterfaceOrientation(CCAccelerometerDispatcher::kOrientationLandscapeRight);
  // The three-value overload adds its own timestamp, which must be positive and must not go
  // backwards between calls.
  dispatcher()->accelerometer(0.0, 0.5, -1.0);
  dispatcher()->accelerometer(0.0, 0.5, -1.0);
  ASSERT_EQ(_received.size(), 2u);
  EXPECT_DOUBLE_EQ(_received[0].x, -0.5);  // landscape right: raw y 0.5 gives x -0.5
  EXPECT_GT(_received[0].timestamp, 0);
  EXPECT_GE(_received[1].timestamp, _received[0].timestamp);
}

TEST_F(Accelerometer, WithoutASinkReadingsReachTheDirectorsListeners) {
  // With no sink, delivery goes through the director's event dispatcher, which has to be enabled
  // and hold the listener.
  dispatcher()->setEventSink(nullptr);
  kite::Director* director = kite::Director::getInstance();
  director->getEventDispatcher()->setEnabled(true);
  std::vector<Acceleration> heard;
  auto* listener = kite::EventListenerAcceleration::create(
      [&heard](Acceleration* reading, kite::Event*) { heard.push_back(*reading); });
  director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
  kite::Device::setAccelerometerEnabled(true);
  kite::Device::setAccelerometerInterval(1.0f / 30);
  EXPECT_FLOAT_EQ(dispatcher()->getAccelerometerInterval(), 1.0f / 30);
  dispatcher()->accelerometer(0.5, 0.0, 0.0);
  EXPECT_TRUE(_received.empty());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_DOUBLE_EQ(heard[0].x, 0.5);
  EXPECT_DOUBLE_EQ(dispatcher()->getAcceleration().x, 0.5);
  // The director is shared between tests, so the listener is removed here.
  director->getEventDispatcher()->removeEventListener(listener);
}

}  // namespace
