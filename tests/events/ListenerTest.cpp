/*
 * Tests the event listener and event classes on their own, with no dispatcher: each listener's
 * starting state, which callbacks make it available, how the function from getCallback() routes an
 * event to its typed callbacks, and what clone() copies and what it resets. Each test builds
 * events on the stack and calls a listener's callback by hand. The fixture owns an autorelease
 * pool that collects every listener made by create() or clone() and releases them when the test
 * ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/EventAcceleration.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerMouse.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/EventMouse.h"
#include "kite/base/EventTouch.h"

namespace {

using namespace kite;
using KeyCode = EventKeyboard::KeyCode;
using MouseEventType = EventMouse::MouseEventType;

// Every listener made by `create` lands in this pool and dies with the test.
class Listeners : public ::testing::Test {
 protected:
  // A member of the fixture, so it exists before each test body runs and goes with the fixture.
  // That is why each listener below has a reference count of exactly 1 and is found in this pool.
  AutoreleasePool _pool{"listener test"};
};

TEST_F(Listeners, StartUnregisteredAndPausedUnderTheirIDs) {
  // Each listener is paired with the type and listener ID it should report. A custom listener's ID
  // is the event name passed to create().
  struct Case {
    EventListener* listener;
    EventListener::Type type;
    std::string id;
  };
  const Case cases[] = {
      {EventListenerTouchOneByOne::create(), EventListener::Type::TOUCH_ONE_BY_ONE,
       "__cc_touch_one_by_one"},
      {EventListenerTouchAllAtOnce::create(), EventListener::Type::TOUCH_ALL_AT_ONCE,
       "__cc_touch_all_at_once"},
      {EventListenerKeyboard::create(), EventListener::Type::KEYBOARD, "__cc_keyboard"},
      {EventListenerMouse::create(), EventListener::Type::MOUSE, "__cc_mouse"},
      {EventListenerAcceleration::create(nullptr), EventListener::Type::ACCELERATION,
       "__cc_acceleration"},
      {EventListenerCustom::create("game_over", nullptr), EventListener::Type::CUSTOM, "game_over"},
  };
  // SCOPED_TRACE tags any failure with the case's ID, so one loop can cover all six listener
  // kinds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(c.listener, nullptr);
    EXPECT_EQ(c.listener->getType(), c.type);
    EXPECT_EQ(c.listener->getListenerID(), c.id);
    EXPECT_FALSE(c.listener->isRegistered());
    // New listeners start paused but enabled, unregistered, with fixed priority 0 and no
    // scene-graph node.
    EXPECT_TRUE(c.listener->isPaused());
    EXPECT_TRUE(c.listener->isEnabled());
    EXPECT_EQ(c.listener->getFixedPriority(), 0);
    EXPECT_EQ(c.listener->getSceneGraphPriority(), nullptr);
    // Autoreleased: the pool holds the only reference.
    EXPECT_EQ(c.listener->getReferenceCount(), 1u);
    EXPECT_TRUE(_pool.contains(c.listener));
  }
}

// checkAvailable() reports whether the callbacks a listener needs are set. Here a one-by-one touch
// listener stays unavailable with only moved and ended set, until onTouchBegan is added.
TEST_F(Listeners, AreAvailableOnlyWithTheCallbacksTheyNeed) {
  auto* oneByOne = EventListenerTouchOneByOne::create();
  oneByOne->onTouchMoved = [](Touch*, Event*) {};
  oneByOne->onTouchEnded = [](Touch*, Event*) {};
  EXPECT_FALSE(oneByOne->checkAvailable());
  oneByOne->onTouchBegan = [](Touch*, Event*) { return true; };
  EXPECT_TRUE(oneByOne->checkAvailable());

  auto* allAtOnce = EventListenerTouchAllAtOnce::create();
  EXPECT_FALSE(allAtOnce->checkAvailable());
  allAtOnce->onTouchesEnded = [](const std::vector<Touch*>&, Event*) {};
  EXPECT_TRUE(allAtOnce->checkAvailable());

  auto* keyboard = EventListenerKeyboard::create();
  EXPECT_FALSE(keyboard->checkAvailable());
  keyboard->onKeyReleased = [](KeyCode, Event*) {};
  EXPECT_TRUE(keyboard->checkAvailable());

  // Mouse and acceleration listeners count as available with no callbacks at all, even an
  // acceleration listener created with nullptr.
  EXPECT_TRUE(EventListenerMouse::create()->checkAvailable());
  EXPECT_TRUE(EventListenerAcceleration::create(nullptr)->checkAvailable());

  // A custom listener is unavailable with a null callback and available once one is given.
  EXPECT_FALSE(EventListenerCustom::create("tick", nullptr)->checkAvailable());
  EXPECT_TRUE(EventListenerCustom::create("tick", [](EventCustom*) {})->checkAvailable());
}

TEST_F(Listeners, KeyboardRoutesByThePressedFlag) {
  auto* listener = EventListenerKeyboard::create();
  std::vector<std::string> calls;
  listener->onKeyPressed = [&](KeyCode key, Event*) {
    calls.push_back("pressed " + std::to_string(int(key)));
  };
  listener->onKeyReleased = [&](KeyCode key, Event*) {
    calls.push_back("released " + std::to_string(int(key)));
  };
  // The pressed flag given to EventKeyboard chooses the callback, not the key code. The expected
  // strings carry each key code's integer value.
  EventKeyboard down(KeyCode::KEY_BACK, true);
  EventKeyboard up(KeyCode::KEY_MENU, false);
  // The listener's callback is called directly, so routing is checked without registering
  // anything.
  listener->getCallback()(&down);
  listener->getCallback()(&up);
  EXPECT_EQ(calls, (std::vector<std::string>{"pressed 8", "released 4199"}));

  // A missing callback is skipped, not called.
  listener->onKeyPressed = nullptr;
  calls.clear();
  listener->getCallback()(&down);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Listeners, MouseRoutesByTheEventType) {
  auto* listener = EventListenerMouse::create();
  std::vector<std::string> calls;
  listener->onMouseDown = [&](Event*) { calls.push_back("down"); };
  listener->onMouseUp = [&](Event*) { calls.push_back("up"); };
  listener->onMouseMove = [&](Event*) { calls.push_back("move"); };
  listener->onMouseScroll = [&](Event*) { calls.push_back("scroll"); };
  // MOUSE_NONE and MouseEventType(7), which is outside the named types, must reach no callback. So
  // six events give only four entries.
  for (MouseEventType type :
       {MouseEventType::MOUSE_NONE, MouseEventType::MOUSE_DOWN, MouseEventType::MOUSE_UP,
        MouseEventType::MOUSE_MOVE, MouseEventType::MOUSE_SCROLL, MouseEventType(7)}) {
    EventMouse event(type);
    listener->getCallback()(&event);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"down", "up", "move", "scroll"}));

  // With no callbacks set every type is harmless.
  auto* empty = EventListenerMouse::create();
  // A listener with no callbacks set must take an event without calling anything or failing.
  EventMouse scroll(MouseEventType::MOUSE_SCROLL);
  empty->getCallback()(&scroll);
}

TEST_F(Listeners, AccelerationGetsTheEventsOwnCopyOfTheReading) {
  Acceleration reading{0.25, -0.5, -1.0, 42.125};
  EventAcceleration event(reading);
  // Changing the local reading after the event is built must not show up in the callback:
  // received->x stays 0.25, not 9.
  reading.x = 9;  // the event copied the value at construction
  Acceleration* received = nullptr;
  Event* receivedEvent = nullptr;
  auto* listener = EventListenerAcceleration::create([&](Acceleration* acc, Event* e) {
    received = acc;
    receivedEvent = e;
  });
  listener->getCallback()(&event);
  // The callback gets the pointer from event.getAcceleration(), so it sees the event's own
  // storage. It also gets the event itself as the second argument.
  ASSERT_EQ(received, event.getAcceleration());
  EXPECT_EQ(receivedEvent, &event);
  EXPECT_DOUBLE_EQ(received->x, 0.25);
  EXPECT_DOUBLE_EQ(received->y, -0.5);
  EXPECT_DOUBLE_EQ(received->z, -1.0);
  EXPECT_DOUBLE_EQ(received->timestamp, 42.125);

  // Without a callback the reading is dropped.
  EventListenerAcceleration::create(nullptr)->getCallback()(&event);
}

TEST_F(Listeners, CustomGetsItsEventWithNameAndUserData) {
  int payload = 7;
  EventCustom* received = nullptr;
  auto* listener = EventListenerCustom::create("game_over", [&](EventCustom* e) { received = e; });
  EventCustom event("game_over");
  // The user data pointer passes through unchanged, and the callback receives the very event
  // object that was sent.
  event.setUserData(&payload);
  listener->getCallback()(&event);
  ASSERT_EQ(received, &event);
  EXPECT_EQ(received->getEventName(), "game_over");
  EXPECT_EQ(received->getUserData(), &payload);
}

// A clone's event callback must call the clone's own callbacks, and its state starts afresh.
TEST_F(Listeners, ClonesCopyCallbacksButNotRegistrationState) {
  auto* keyboard = EventListenerKeyboard::create();
  int originalCalls = 0;
  keyboard->onKeyPressed = [&](KeyCode, Event*) { ++originalCalls; };
  // Every state flag is set away from its default on the original. The clone then showing defaults
  // proves that state is not copied.
  keyboard->setRegistered(true);
  keyboard->setFixedPriority(-3);
  keyboard->setPaused(false);
  keyboard->setEnabled(false);
  auto* copy = keyboard->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, keyboard);
  EXPECT_TRUE(_pool.contains(copy));
  EXPECT_FALSE(copy->isRegistered());
  EXPECT_EQ(copy->getFixedPriority(), 0);
  EXPECT_TRUE(copy->isPaused());
  EXPECT_TRUE(copy->isEnabled());

  int copyCalls = 0;
  copy->onKeyReleased = [&](KeyCode, Event*) { ++copyCalls; };
  // Clearing the original's released callback and giving the clone its own proves the clone's
  // callback reads the clone's members. The down event runs the copied pressed callback
  // (originalCalls 1), and the up event runs the clone's released callback (copyCalls 1).
  keyboard->onKeyReleased = nullptr;
  EventKeyboard down(KeyCode::KEY_A, true);
  EventKeyboard up(KeyCode::KEY_A, false);
  copy->getCallback()(&down);
  copy->getCallback()(&up);
  EXPECT_EQ(originalCalls, 1);  // the copied pressed callback
  EXPECT_EQ(copyCalls, 1);      // the clone's own released callback

  auto* mouse = EventListenerMouse::create();
  int downs = 0;
  mouse->onMouseDown = [&](Event*) { ++downs; };
  EventMouse press(MouseEventType::MOUSE_DOWN);
  // The clone is made and called in one expression. It is autoreleased into the fixture's pool
  // like any other.
  mouse->clone()->getCallback()(&press);
  EXPECT_EQ(downs, 1);

  Acceleration last{};
  auto* acceleration =
      EventListenerAcceleration::create([&](Acceleration* acc, Event*) { last = *acc; });
  // With the reading {1, 2, 3, 4}, last.z becomes 3 only if the clone kept the original lambda.
  EventAcceleration tilt({1, 2, 3, 4});
  acceleration->clone()->getCallback()(&tilt);
  EXPECT_DOUBLE_EQ(last.z, 3);

  int customCalls = 0;
  auto* custom = EventListenerCustom::create("tick", [&](EventCustom*) { ++customCalls; });
  auto* customCopy = custom->clone();
  EXPECT_EQ(customCopy->getListenerID(), "tick");
  EXPECT_TRUE(customCopy->checkAvailable());
  EventCustom tick("tick");
  customCopy->getCallback()(&tick);
  EXPECT_EQ(customCalls, 1);
}

TEST_F(Listeners, TouchClonesKeepClaimedTouchesAndSwallowing) {
  auto* oneByOne = EventListenerTouchOneByOne::create();
  int began = 0;
  oneByOne->onTouchBegan = [&](Touch*, Event*) { return ++began > 0; };
  // Unlike registration state, swallowing and the claimed-touch list are copied by clone().
  oneByOne->setSwallowTouches(true);
  auto* claimed = reinterpret_cast<Touch*>(0x1234);
  oneByOne->getClaimedTouches().push_back(claimed);
  auto* copy = oneByOne->clone();
  EXPECT_TRUE(copy->isSwallowTouches());
  EXPECT_EQ(copy->getClaimedTouches(), std::vector<Touch*>{claimed});
  EXPECT_TRUE(copy->checkAvailable());
  EXPECT_TRUE(copy->onTouchBegan(nullptr, nullptr));
  EXPECT_EQ(began, 1);
  // Touch listeners have an empty event callback. Touches reach them only through their onTouch
  // members.
  EXPECT_FALSE(copy->getCallback());  // touches are not delivered through the event callback

  auto* allAtOnce = EventListenerTouchAllAtOnce::create();
  size_t cancelled = 99;
  allAtOnce->onTouchesCancelled = [&](const std::vector<Touch*>& touches, Event*) {
    cancelled = touches.size();
  };
  auto* allCopy = allAtOnce->clone();
  EXPECT_TRUE(allCopy->checkAvailable());
  // Calling the clone's cancelled callback with an empty list moves cancelled from 99 to 0. This
  // shows the callback was copied.
  allCopy->onTouchesCancelled({}, nullptr);
  EXPECT_EQ(cancelled, 0u);
}

// Events built directly report their type and zeroed or empty fields. Their setters change only
// the field they name.
TEST(Events, StartWithTheirDefaults) {
  EventTouch touch;
  EXPECT_EQ(touch.getType(), Event::Type::TOUCH);
  EXPECT_EQ(touch.getEventCode(), EventTouch::EventCode::BEGAN);
  EXPECT_TRUE(touch.getTouches().empty());
  EXPECT_FALSE(touch.isStopped());
  EXPECT_EQ(touch.getCurrentTarget(), nullptr);
  touch.setEventCode(EventTouch::EventCode::CANCELLED);
  EXPECT_EQ(touch.getEventCode(), EventTouch::EventCode::CANCELLED);
  // stopPropagation() only sets the stopped flag; here it is read back with isStopped().
  touch.stopPropagation();
  EXPECT_TRUE(touch.isStopped());

  EventMouse mouse(MouseEventType::MOUSE_SCROLL);
  EXPECT_EQ(mouse.getType(), Event::Type::MOUSE);
  // The mouse button, cursor and scroll all start at 0, whatever the event type given to the
  // constructor.
  EXPECT_EQ(mouse.getMouseButton(), 0);
  EXPECT_EQ(mouse.getCursorX(), 0);
  EXPECT_EQ(mouse.getScrollY(), 0);
  mouse.setScrollData(1.5f, -2.5f);
  mouse.setCursorPosition(10, 20);
  mouse.setMouseButton(2);
  EXPECT_EQ(mouse.getScrollX(), 1.5f);
  EXPECT_EQ(mouse.getScrollY(), -2.5f);
  EXPECT_EQ(mouse.getCursorX(), 10);
  EXPECT_EQ(mouse.getCursorY(), 20);
  EXPECT_EQ(mouse.getMouseButton(), 2);

  EventCustom custom("projection_changed");
  EXPECT_EQ(custom.getType(), Event::Type::CUSTOM);
  EXPECT_EQ(custom.getUserData(), nullptr);

  EXPECT_EQ(EventKeyboard(KeyCode::KEY_ESCAPE, true).getType(), Event::Type::KEYBOARD);
  // A value-initialised Acceleration is enough to build an acceleration event.
  EXPECT_EQ(EventAcceleration({}).getType(), Event::Type::ACCELERATION);
}

}  // namespace
