// The input delegate: listeners follow the switches, mode and priority; handlers hear
// touches, keys and accelerometer readings; destruction leaves nothing behind.
#include <gtest/gtest.h>

#include <vector>

#include "director/DirectorFixture.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/EventTouch.h"
#include "kite/base/Touch.h"
#include "kite/editor-data/InputDelegate.h"
#include "kite/platform/Device.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "support/ScratchDir.h"

namespace {

using kite::EventListener;

// A delegate that shows its listeners and counts what its handlers hear.
class ProbeDelegate : public studio::InputDelegate {
 public:
  // These expose the base delegate's listener members, which are null whenever the matching input
  // is off.
  EventListener* touchListener() const { return _touchListener; }
  EventListener* accelerometerListener() const { return _accelerometerListener; }
  EventListener* keyboardListener() const { return _keyboardListener; }

  // Only the x component is kept, one entry for each reading heard.
  void onAcceleration(kite::Acceleration* acceleration, kite::Event*) override {
    readings.push_back(acceleration->x);
  }
  void onKeyPressed(kite::EventKeyboard::KeyCode, kite::Event*) override { ++pressed; }
  void onKeyReleased(kite::EventKeyboard::KeyCode, kite::Event*) override { ++released; }
  void onTouchesBegan(const std::vector<kite::Touch*>& touches, kite::Event*) override {
    // Counts touches, not events: one BEGAN event carrying two touches adds 2.
    touchesBegan += int(touches.size());
  }

  std::vector<double> readings;
  int pressed = 0;
  int released = 0;
  int touchesBegan = 0;
};

class InputDelegateTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    DirectorFixture::SetUp();
    // Readings come only from the test, whatever sensor the machine has.
    CCAccelerometerDispatcher::setSensorFolder(test::scratchDir() / "no-sensors");
  }
  void TearDown() override {
    // The shared dispatcher is destroyed before the folder is restored, so no dispatcher made
    // under the scratch folder outlives the test.
    CCAccelerometerDispatcher::destroyInstance();
    CCAccelerometerDispatcher::setSensorFolder(CCAccelerometerDispatcher::kDefaultSensorFolder);
    DirectorFixture::TearDown();
  }

  // Dispatches one touch beginning, as the GL view would.
  void touchBegins() {
    // The touch is released only after dispatchEvent returns, so it stays alive for the whole
    // dispatch.
    kite::Touch* touch = new kite::Touch();
    touch->setTouchInfo(0, 10, 10);
    kite::EventTouch event;
    event.setEventCode(kite::EventTouch::EventCode::BEGAN);
    event.setTouches({touch});
    _director->getEventDispatcher()->dispatchEvent(&event);
    touch->release();
  }
};

TEST_F(InputDelegateTest, TouchListenersFollowModeAndPriority) {
  ProbeDelegate delegate;
  // Defaults before any switch: no listener, priority -1 and mode 0, which the next steps show to
  // be all-at-once.
  EXPECT_EQ(delegate.touchListener(), nullptr);
  EXPECT_EQ(delegate.getTouchPriority(), -1);
  EXPECT_EQ(delegate.getTouchMode(), 0);

  delegate.setTouchEnabled(true);
  EventListener* allAtOnce = delegate.touchListener();
  ASSERT_NE(allAtOnce, nullptr);
  // Retained so the old listener can still be inspected after the mode change replaces it.
  allAtOnce->retain();
  EXPECT_EQ(allAtOnce->getType(), EventListener::Type::TOUCH_ALL_AT_ONCE);
  EXPECT_TRUE(allAtOnce->isRegistered());
  EXPECT_EQ(allAtOnce->getFixedPriority(), -1);
  touchBegins();
  EXPECT_EQ(delegate.touchesBegan, 1);

  // A new mode replaces the listener at once.
  delegate.setTouchMode(1);
  auto* oneByOne = dynamic_cast<kite::EventListenerTouchOneByOne*>(delegate.touchListener());
  ASSERT_NE(oneByOne, nullptr);
  EXPECT_TRUE(oneByOne->isSwallowTouches());
  EXPECT_TRUE(oneByOne->isRegistered());
  EXPECT_FALSE(allAtOnce->isRegistered());
  allAtOnce->release();

  // A new priority also makes a new one-by-one listener instead of changing the old one.
  delegate.setTouchPriority(5);
  ASSERT_NE(delegate.touchListener(), nullptr);
  EXPECT_NE(delegate.touchListener(), oneByOne);
  EXPECT_EQ(delegate.touchListener()->getFixedPriority(), 5);
  EXPECT_EQ(delegate.touchListener()->getType(), EventListener::Type::TOUCH_ONE_BY_ONE);

  // Switched off, only the settings change; switching on uses them.
  delegate.setTouchEnabled(false);
  EXPECT_EQ(delegate.touchListener(), nullptr);
  delegate.setTouchMode(0);
  EXPECT_EQ(delegate.touchListener(), nullptr);
  delegate.setTouchEnabled(true);
  ASSERT_NE(delegate.touchListener(), nullptr);
  EXPECT_EQ(delegate.touchListener()->getType(), EventListener::Type::TOUCH_ALL_AT_ONCE);
  EXPECT_EQ(delegate.touchListener()->getFixedPriority(), 5);
}

TEST_F(InputDelegateTest, OneByOneDelegatesClaimAndSwallowEveryTouch) {
  ProbeDelegate delegate;
  delegate.setTouchMode(1);
  delegate.setTouchEnabled(true);
  int later = 0;
  auto* after = kite::EventListenerTouchOneByOne::create();
  // The increment runs before the comparison, so this listener claims and counts each touch it
  // sees.
  after->onTouchBegan = [&](kite::Touch*, kite::Event*) { return ++later > 0; };
  _director->getEventDispatcher()->addEventListenerWithFixedPriority(after, 10);
  touchBegins();
  // The delegate sits at priority -1, ahead of 10, and swallows the touch, so the later listener
  // hears nothing until the delegate is switched off.
  EXPECT_EQ(later, 0);
  delegate.setTouchEnabled(false);
  touchBegins();
  EXPECT_EQ(later, 1);
}

TEST_F(InputDelegateTest, AccelerometerAndKeypadListeners) {
  auto* accelerometer = CCAccelerometerDispatcher::sharedAccelerometerDispather();
  ProbeDelegate delegate;
  delegate.setKeypadEnabled(false);
  EXPECT_EQ(delegate.keyboardListener(), nullptr);

  delegate.setAccelerometerEnabled(true);
  EventListener* first = delegate.accelerometerListener();
  // A second enable keeps the listener it already has.
  delegate.setAccelerometerEnabled(true);
  EXPECT_EQ(delegate.accelerometerListener(), first);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getFixedPriority(), -1);
  EXPECT_TRUE(accelerometer->isAccelerometerEnabled());
  // A reading pushed straight into the dispatcher, with x = 0.25.
  accelerometer->accelerometer(0.25, 0, 0);
  // One listener: one reading heard.
  EXPECT_EQ(delegate.readings.size(), 1u);

  delegate.setKeypadEnabled(true);
  ASSERT_NE(delegate.keyboardListener(), nullptr);
  EXPECT_EQ(delegate.keyboardListener()->getFixedPriority(), -1);
  kite::EventKeyboard down(kite::EventKeyboard::KeyCode::KEY_SPACE, true);
  kite::EventKeyboard up(kite::EventKeyboard::KeyCode::KEY_SPACE, false);
  _director->getEventDispatcher()->dispatchEvent(&down);
  _director->getEventDispatcher()->dispatchEvent(&up);
  EXPECT_EQ(delegate.pressed, 1);
  EXPECT_EQ(delegate.released, 1);

  delegate.setKeypadEnabled(false);
  delegate.setAccelerometerEnabled(false);
  EXPECT_EQ(delegate.keyboardListener(), nullptr);
  EXPECT_EQ(delegate.accelerometerListener(), nullptr);
  EXPECT_FALSE(accelerometer->isAccelerometerEnabled());
  // With the keypad off, a key press no longer reaches the counter.
  _director->getEventDispatcher()->dispatchEvent(&down);
  EXPECT_EQ(delegate.pressed, 1);
}

TEST_F(InputDelegateTest, DestructionRemovesEveryListenerAndStopsTheAccelerometer) {
  auto* accelerometer = CCAccelerometerDispatcher::sharedAccelerometerDispather();
  // Someone else wants the accelerometer too.
  kite::Device::setAccelerometerEnabled(true);
  std::vector<EventListener*> kept;
  {
    ProbeDelegate delegate;
    delegate.setTouchEnabled(true);
    delegate.setKeypadEnabled(true);
    delegate.setAccelerometerEnabled(true);
    // All three listeners are retained so they outlive the delegate and their registration can be
    // checked after it is gone.
    for (EventListener* listener : {delegate.touchListener(), delegate.keyboardListener(),
                                    delegate.accelerometerListener()}) {
      listener->retain();
      kept.push_back(listener);
    }
    // Switched off before going: the destructor must not remove them a second time.
    delegate.setTouchEnabled(false);
    delegate.setKeypadEnabled(false);
  }
  // Although the device was switched on from outside, destroying the delegate leaves the
  // dispatcher disabled.
  EXPECT_FALSE(accelerometer->isAccelerometerEnabled());
  for (EventListener* listener : kept) {
    EXPECT_FALSE(listener->isRegistered());
    listener->release();
  }
  // Nothing is left to call the gone delegate.
  touchBegins();
  kite::EventKeyboard down(kite::EventKeyboard::KeyCode::KEY_SPACE, true);
  _director->getEventDispatcher()->dispatchEvent(&down);
  // These dispatches carry no expectation: they fail the test only by reaching a handler of the
  // destroyed delegate.
  kite::Device::setAccelerometerEnabled(true);
  accelerometer->accelerometer(0.5, 0, 0);
}

}  // namespace
