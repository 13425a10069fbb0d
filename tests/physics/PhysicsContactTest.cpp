// The collision rules: which pairs collide, which are heard, in what order, and how the
// listeners' answers combine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kite/base/EventDispatcher.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsContact.h"
#include "kite/physics/PhysicsJoint.h"
#include "kite/physics/PhysicsShape.h"
#include "physics/PhysicsTestSupport.h"

namespace {

using kite::EventListenerPhysicsContact;
using kite::PhysicsBody;
using kite::PhysicsContact;
using kite::PhysicsShape;
using kite::Point;
using kite::Size;

// Gravity is zero so that only the overlap moves the boxes. Box a spans y −10..10 and box b spans
// 6..26, which overlap by 4.
class PhysicsContactTest : public test::PhysicsSceneTest {
 protected:
  void SetUp() override {
    PhysicsSceneTest::SetUp();
    // A skipped base setup may have left no world, so nothing below may run.
    if (IsSkipped()) return;
    _world->setGravity(Point::ZERO);
    // Two boxes 20 × 20 overlapping by 4.
    _a = PhysicsBody::createBox(Size(20, 20));
    _b = PhysicsBody::createBox(Size(20, 20));
    _a->setPosition(Point(0, 0));
    _b->setPosition(Point(0, 16));
    _world->addBody(_a);
    _world->addBody(_b);
  }

  void TearDown() override {
    // The listeners' callbacks capture this fixture, so they must leave the scene's dispatcher
    // before it is destroyed.
    for (auto* listener : _listeners) _scene->getEventDispatcher()->removeEventListener(listener);
    PhysicsSceneTest::TearDown();
  }

  PhysicsShape* shapeA() const { return _a->getFirstShape(); }
  PhysicsShape* shapeB() const { return _b->getFirstShape(); }
  // Setting every bit of the contact test mask makes each contact of the two boxes raise events;
  // the default masks raise none.
  void hearAll() {
    shapeA()->setContactTestBitmask(-1);
    shapeB()->setContactTestBitmask(-1);
  }

  // A listener writing "<name>:begin" ... into the log; begin answers `beginAnswer`.
  EventListenerPhysicsContact* listen(
      EventListenerPhysicsContact* listener, const std::string& name,
      std::function<bool()> beginAnswer = [] { return true; }) {
    // The begin answer decides whether Chipmunk responds to the pair, as the false-begin test
    // shows.
    listener->onContactBegin = [this, name, beginAnswer](PhysicsContact& contact) {
      _log.push_back(name + ":begin");
      EXPECT_EQ(contact.getEventCode(), PhysicsContact::EventCode::BEGIN);
      return beginAnswer();
    };
    listener->onContactPreSolve = [this, name](PhysicsContact& contact,
                                               kite::PhysicsContactPreSolve&) {
      // Pre-solve and post-solve entries are logged only when the previous entry differs, so
      // repeated calls in a row count once.
      if (_log.empty() || _log.back() != name + ":presolve") _log.push_back(name + ":presolve");
      EXPECT_EQ(contact.getEventCode(), PhysicsContact::EventCode::PRESOLVE);
      return true;
    };
    listener->onContactPostSolve = [this, name](PhysicsContact&,
                                                const kite::PhysicsContactPostSolve&) {
      if (_log.empty() || _log.back() != name + ":postsolve") _log.push_back(name + ":postsolve");
    };
    listener->onContactSeparate = [this, name](PhysicsContact&) {
      _log.push_back(name + ":separate");
    };
    // Each later listener gets a higher fixed priority, 1, 2, 3 and so on, which orders their
    // dispatch.
    _scene->getEventDispatcher()->addEventListenerWithFixedPriority(listener,
                                                                    int(_listeners.size()) + 1);
    _listeners.push_back(listener);
    return listener;
  }

  // Steps while the boxes overlap, then parts them and steps again. Answers whether the
  // boxes pushed each other apart.
  bool touchAndPart() {
    step(3);
    // Box b counts as pushed when it moves up faster than 1 or rises past 16.01, a margin over its
    // start at 16.
    const bool collided = _b->getVelocity().y > 1 || _b->getPosition().y > 16.01f;
    // Moving b to (500, 500) parts the pair, so the next steps bring separate.
    _b->setPosition(Point(500, 500));
    step(2);
    return collided;
  }

  PhysicsBody* _a = nullptr;
  PhysicsBody* _b = nullptr;
  std::vector<std::string> _log;
  std::vector<EventListenerPhysicsContact*> _listeners;
};

using Strings = std::vector<std::string>;

TEST_F(PhysicsContactTest, DefaultMasksCollideWithoutEvents) {
  listen(EventListenerPhysicsContact::create(), "l");
  EXPECT_TRUE(touchAndPart());
  EXPECT_TRUE(_log.empty());
}

// Begin comes once. Then each of the 3 overlapping steps gives one pre-solve and one post-solve,
// and separate follows the parting.
TEST_F(PhysicsContactTest, ContactTestMasksGiveTheFourEventsInOrder) {
  hearAll();
  listen(EventListenerPhysicsContact::create(), "l");
  EXPECT_TRUE(touchAndPart());
  EXPECT_EQ(_log, (Strings{"l:begin", "l:presolve", "l:postsolve", "l:presolve", "l:postsolve",
                           "l:presolve", "l:postsolve", "l:separate"}));
}

TEST_F(PhysicsContactTest, GroupsOverrideTheBitmasks) {
  struct Case {
    int group;
    int collision;
    bool collides;
    bool heard;
  };
  const Case cases[] = {
      {5, 0, true, true},      // a positive group collides whatever the masks say
      {0, 0, false, true},     // masks excluding each other: heard, no response
      {-2, -1, false, false},  // a negative group never meets in Chipmunk
  };
  // Each case starts from the same overlap at rest, because the previous touchAndPart moved b far
  // away. The listener is added only once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    _log.clear();
    _a->setPosition(Point(0, 0));
    _b->setPosition(Point(0, 16));
    _a->setVelocity(Point::ZERO);
    _b->setVelocity(Point::ZERO);
    hearAll();
    for (PhysicsShape* shape : {shapeA(), shapeB()}) {
      shape->setGroup(c.group);
      shape->setCollisionBitmask(c.collision);
    }
    if (_listeners.empty()) listen(EventListenerPhysicsContact::create(), "l");
    EXPECT_EQ(touchAndPart(), c.collides);
    EXPECT_EQ(!_log.empty(), c.heard);
  }
}

TEST_F(PhysicsContactTest, AFixedJointSuppressesContactsUntilItLeavesTheWorld) {
  hearAll();
  listen(EventListenerPhysicsContact::create(), "l");
  // The fixed joint turns collisions between its bodies off, so 3 overlapping steps log nothing.
  auto* joint = kite::PhysicsJointFixed::construct(_a, _b, Point(0, 8));
  ASSERT_NE(joint, nullptr);
  EXPECT_FALSE(joint->isCollisionEnabled());
  _world->addJoint(joint);
  _b->setPosition(Point(0, 16));
  step(3);
  EXPECT_TRUE(_log.empty());
  joint->removeFormWorld();
  // The pair stays ignored until it parts; touching again, it is heard.
  _b->setPosition(Point(300, 300));
  step(1);
  // Box b goes 16 above a's current position, which a may have left while joined, to recreate the
  // overlap of 4.
  _b->setPosition(Point(_a->getPosition().x, _a->getPosition().y + 16));
  step(1);
  ASSERT_FALSE(_log.empty());
  EXPECT_EQ(_log.front(), "l:begin");
  kite::PhysicsJoint::destroy(joint);
  EXPECT_TRUE(_a->getJoints().empty());
}

// A false begin stops pre-solve, post-solve and the push apart, yet separate still arrives.
TEST_F(PhysicsContactTest, AFalseBeginStopsTheResponseButSeparateStillComes) {
  hearAll();
  listen(EventListenerPhysicsContact::create(), "l", [] { return false; });
  EXPECT_FALSE(touchAndPart());
  EXPECT_EQ(_log, (Strings{"l:begin", "l:separate"}));
}

// The body listener was given (b, a) and still hears the pair in either order, first because its
// priority is 1. The stranger's pair never touches, and no shape has group 7 while touching.
TEST_F(PhysicsContactTest, FilteredListenersHearOnlyTheirPair) {
  hearAll();
  PhysicsBody* stranger = PhysicsBody::createBox(Size(5, 5));
  stranger->setPosition(Point(100, 100));
  _world->addBody(stranger);
  listen(kite::EventListenerPhysicsContactWithBodies::create(_b, _a), "bodies");
  listen(kite::EventListenerPhysicsContactWithBodies::create(_a, stranger), "other");
  listen(kite::EventListenerPhysicsContactWithShapes::create(shapeB(), shapeA()), "shapes");
  listen(kite::EventListenerPhysicsContactWithGroup::create(7), "group");
  touchAndPart();
  EXPECT_EQ(_log.front(), "bodies:begin");
  for (const std::string& entry : _log) {
    EXPECT_EQ(entry.find("other"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("group"), std::string::npos) << entry;
  }
  EXPECT_NE(std::find(_log.begin(), _log.end(), "shapes:separate"), _log.end());

  // The group listener matches when either shape has group 7 and fails on a null shape. Its clone
  // keeps the group, in either argument order.
  auto* group = kite::EventListenerPhysicsContactWithGroup::create(7);
  shapeA()->setGroup(7);
  EXPECT_TRUE(group->hitTest(shapeA(), shapeB()));
  EXPECT_FALSE(group->hitTest(nullptr, shapeB()));
  auto* copy = group->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->hitTest(shapeB(), shapeA()));
  EXPECT_FALSE(copy->checkAvailable());
}

// The first listener refuses at priority 1, yet the boxes still collide, because the listener at
// priority 10 is dispatched later.
TEST_F(PhysicsContactTest, TheLastListenerDispatchedDecides) {
  hearAll();
  listen(EventListenerPhysicsContact::create(), "first", [] { return false; });
  auto* last = EventListenerPhysicsContact::create();
  last->onContactSeparate = [](PhysicsContact&) {};
  _scene->getEventDispatcher()->addEventListenerWithFixedPriority(last, 10);
  _listeners.push_back(last);
  EXPECT_TRUE(touchAndPart());  // the last one has no begin callback: true
}

TEST_F(PhysicsContactTest, ContactDataHoldsThePointsAndTheGenerationBefore) {
  hearAll();
  auto* listener = EventListenerPhysicsContact::create();
  int calls = 0;
  // Box against box gives 2 contact points with the normal along y. The first pre-solve has no
  // earlier contact data, and the second does.
  listener->onContactPreSolve = [&](PhysicsContact& contact, kite::PhysicsContactPreSolve& solve) {
    const kite::PhysicsContactData* data = contact.getContactData();
    EXPECT_NE(data, nullptr);
    if (!data) return true;
    EXPECT_EQ(data->count, 2);
    EXPECT_NEAR(std::abs(data->normal.y), 1, 1e-4);
    if (calls++ == 0) {
      EXPECT_EQ(contact.getPreContactData(), nullptr);
    } else {
      EXPECT_NE(contact.getPreContactData(), nullptr);
    }
    solve.setFriction(0.25f);
    EXPECT_FLOAT_EQ(solve.getFriction(), 0.25f);
    return true;
  };
  // Registering the listener in _listeners lets TearDown remove it before the local calls it
  // captures goes away.
  _scene->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
  _listeners.push_back(listener);
  step(2);
  EXPECT_EQ(calls, 2);
}

}  // namespace
