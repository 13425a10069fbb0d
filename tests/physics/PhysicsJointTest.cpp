// Joints: every kind with its accessors, the enable flag against the space, and deletion.
#include <gtest/gtest.h>

#include <cmath>

#include "kite/2d/Node.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsInfo.h"
#include "kite/physics/PhysicsJoint.h"
#include "physics/PhysicsTestSupport.h"

namespace {

using kite::PhysicsBody;
using kite::PhysicsJoint;
using kite::Point;
using kite::Size;

// Each test starts with two radius-5 circles in the world, at (0, 0) and (100, 0).
class PhysicsJointTest : public test::PhysicsSceneTest {
 protected:
  void SetUp() override {
    PhysicsSceneTest::SetUp();
    // A skipped base setup can leave _world null, so nothing else is built.
    if (IsSkipped()) return;
    _a = PhysicsBody::createCircle(5);
    _b = PhysicsBody::createCircle(5);
    _a->setPosition(Point(0, 0));
    _b->setPosition(Point(100, 0));
    _world->addBody(_a);
    _world->addBody(_b);
  }

  size_t constraintsInSpace(PhysicsJoint* joint) const {
    size_t count = 0;
    for (cpConstraint* constraint : joint->getInfo()->getJoints()) {
      if (cpSpaceContainsConstraint(space(), constraint)) ++count;
    }
    return count;
  }

  PhysicsBody* _a = nullptr;
  PhysicsBody* _b = nullptr;
};

TEST_F(PhysicsJointTest, EveryKindConstructsAndItsAccessorsRoundTrip) {
  auto* limit = kite::PhysicsJointLimit::construct(_a, _b, Point::ZERO, Point::ZERO);
  ASSERT_NE(limit, nullptr);
  EXPECT_FLOAT_EQ(limit->getMin(), 0);
  // With zero anchors on bodies at x = 0 and x = 100, the construct sets max to the current gap of
  // 100 and min to 0.
  EXPECT_FLOAT_EQ(limit->getMax(), 100);
  limit->setAnchr2(Point(1, 2));
  EXPECT_EQ(limit->getAnchr2(), Point(1, 2));
  EXPECT_EQ(limit->getAnchr1(), Point::ZERO);
  limit->setMin(3);
  limit->setMax(std::nanf(""));  // ignored
  EXPECT_FLOAT_EQ(limit->getMin(), 3);
  EXPECT_FLOAT_EQ(limit->getMax(), 100);

  auto* spring = kite::PhysicsJointSpring::construct(_a, _b, Point(25, 0), Point(-25, 0), 10, 2);
  ASSERT_NE(spring, nullptr);
  // The anchors sit at world x = 0 + 25 = 25 and x = 100 − 25 = 75, so the rest length is the 50
  // between them.
  EXPECT_FLOAT_EQ(spring->getRestLength(), 50);
  EXPECT_FLOAT_EQ(spring->getStiffness(), 10);
  EXPECT_FLOAT_EQ(spring->getDamping(), 2);
  spring->setAnchr2(Point(-20, 0));
  EXPECT_EQ(spring->getAnchr2(), Point(-20, 0));
  EXPECT_EQ(spring->getAnchr1(), Point(25, 0));
  spring->setRestLength(40);
  spring->setStiffness(11);
  spring->setDamping(3);
  EXPECT_FLOAT_EQ(spring->getRestLength(), 40);
  EXPECT_FLOAT_EQ(spring->getStiffness(), 11);
  EXPECT_FLOAT_EQ(spring->getDamping(), 3);

  auto* distance = kite::PhysicsJointDistance::construct(_a, _b, Point::ZERO, Point::ZERO);
  ASSERT_NE(distance, nullptr);
  // Zero anchors on bodies 100 apart give a distance of 100.
  EXPECT_FLOAT_EQ(distance->getDistance(), 100);
  distance->setDistance(80);
  EXPECT_FLOAT_EQ(distance->getDistance(), 80);

  auto* groove =
      kite::PhysicsJointGroove::construct(_a, _b, Point(0, 0), Point(50, 0), Point(0, 0));
  ASSERT_NE(groove, nullptr);
  groove->setGrooveA(Point(0, 1));
  groove->setGrooveB(Point(60, 1));
  groove->setAnchr2(Point(2, 2));
  EXPECT_EQ(groove->getGrooveA(), Point(0, 1));
  EXPECT_EQ(groove->getGrooveB(), Point(60, 1));
  EXPECT_EQ(groove->getAnchr2(), Point(2, 2));

  auto* rotaryLimit = kite::PhysicsJointRotaryLimit::construct(_a, _b);
  ASSERT_NE(rotaryLimit, nullptr);
  EXPECT_FLOAT_EQ(rotaryLimit->getMin(), 0);
  EXPECT_FLOAT_EQ(rotaryLimit->getMax(), 0);
  rotaryLimit->setMin(-1);
  rotaryLimit->setMax(1);
  EXPECT_FLOAT_EQ(rotaryLimit->getMin(), -1);
  EXPECT_FLOAT_EQ(rotaryLimit->getMax(), 1);

  auto* ratchet = kite::PhysicsJointRatchet::construct(_a, _b, 0.5f, 0.25f);
  ASSERT_NE(ratchet, nullptr);
  EXPECT_FLOAT_EQ(ratchet->getPhase(), 0.5f);
  EXPECT_FLOAT_EQ(ratchet->getRatchet(), 0.25f);
  ratchet->setAngle(0.75f);
  ratchet->setPhase(0.1f);
  ratchet->setRatchet(0.2f);
  EXPECT_FLOAT_EQ(ratchet->getAngle(), 0.75f);
  EXPECT_FLOAT_EQ(ratchet->getPhase(), 0.1f);
  EXPECT_FLOAT_EQ(ratchet->getRatchet(), 0.2f);

  auto* gear = kite::PhysicsJointGear::construct(_a, _b, 0.5f, 2);
  ASSERT_NE(gear, nullptr);
  gear->setRatio(4);
  gear->setRatio(0);  // Chipmunk divides by it: ignored
  gear->setPhase(1);
  // The ratio is still 4 after the attempt to set it to 0.
  EXPECT_FLOAT_EQ(gear->getRatio(), 4);
  EXPECT_FLOAT_EQ(gear->getPhase(), 1);

  auto* motor = kite::PhysicsJointMotor::construct(_a, _b, 3);
  ASSERT_NE(motor, nullptr);
  motor->setRate(4);
  EXPECT_FLOAT_EQ(motor->getRate(), 4);
  motor->setMaxForce(1000);
  EXPECT_FLOAT_EQ(motor->getMaxForce(), 1000);

  auto* pin = kite::PhysicsJointPin::construct(_a, _b, Point(50, 0));
  ASSERT_NE(pin, nullptr);
  // Each construct attaches its joint to both bodies without needing a world, so _a carries all 9.
  EXPECT_EQ(_a->getJoints().size(), 9u);
  for (PhysicsJoint* joint :
       {static_cast<PhysicsJoint*>(limit), static_cast<PhysicsJoint*>(spring),
        static_cast<PhysicsJoint*>(distance), static_cast<PhysicsJoint*>(groove),
        static_cast<PhysicsJoint*>(rotaryLimit), static_cast<PhysicsJoint*>(ratchet),
        static_cast<PhysicsJoint*>(gear), static_cast<PhysicsJoint*>(motor),
        static_cast<PhysicsJoint*>(pin)}) {
    _world->addJoint(joint);
    // Adding a joint to the world alone puts nothing in the space; enabling it afterwards inserts
    // its constraints.
    joint->setEnable(true);
  }
  step(10);  // all of them together in one space
  EXPECT_EQ(_world->getJoints().size(), 9u);
}

TEST_F(PhysicsJointTest, RotarySpringRestsAtTheRelativeAngleInRadians) {
  _a->setRotation(10);
  _b->setRotation(40);
  auto* spring = kite::PhysicsJointRotarySpring::construct(_a, _b, 100, 1);
  ASSERT_NE(spring, nullptr);
  EXPECT_NEAR(spring->getRestAngle(), -30 * M_PI / 180, 1e-5);
  EXPECT_NEAR(spring->getRestAngle(),
              cpBodyGetAngle(_b->getCPBody()) - cpBodyGetAngle(_a->getCPBody()), 1e-5);
  spring->setRestAngle(1);
  spring->setStiffness(5);
  spring->setDamping(6);
  EXPECT_FLOAT_EQ(spring->getRestAngle(), 1);
  EXPECT_FLOAT_EQ(spring->getStiffness(), 5);
  EXPECT_FLOAT_EQ(spring->getDamping(), 6);
  // The spring was never added to a world, so destroy only has to detach it from the bodies.
  PhysicsJoint::destroy(spring);
}

TEST_F(PhysicsJointTest, ConstraintsEnterTheSpaceOnlyWhileEnabledAndOnlyOnce) {
  auto* joint = kite::PhysicsJointPin::construct(_a, _b, Point(50, 0));
  // A new joint starts disabled.
  EXPECT_FALSE(joint->isEnabled());
  _world->addJoint(joint);
  _world->addJoint(joint);  // already there
  EXPECT_FALSE(joint->isEnabled());
  // A joint that is added but disabled has no constraint in the space.
  EXPECT_EQ(constraintsInSpace(joint), 0u);
  joint->setEnable(true);
  // A second enable does not insert the constraint again; the count stays at 1.
  joint->setEnable(true);
  EXPECT_EQ(constraintsInSpace(joint), 1u);
  joint->setEnable(false);
  EXPECT_EQ(constraintsInSpace(joint), 0u);
  joint->setEnable(true);
  // This takes the constraint out of the space and clears the joint's world, but leaves the joint
  // on both bodies.
  joint->removeFormWorld();
  EXPECT_EQ(constraintsInSpace(joint), 0u);
  EXPECT_EQ(joint->getWorld(), nullptr);
  EXPECT_EQ(_b->getJoints().size(), 1u);  // still attached
  _world->addJoint(joint);
  EXPECT_EQ(constraintsInSpace(joint), 1u);
  // A null joint is accepted.
  _world->removeJoint(nullptr);
  // After this call neither body lists the joint.
  _world->removeJoint(joint, true);
  EXPECT_TRUE(_a->getJoints().empty());
  EXPECT_TRUE(_b->getJoints().empty());
}

TEST_F(PhysicsJointTest, DestroyOutsideAWorldDetachesBothBodies) {
  auto* joint = kite::PhysicsJointGear::construct(_a, _b, 0, 1);
  ASSERT_EQ(_a->getJoints().size(), 1u);
  PhysicsJoint::destroy(joint);
  // A null pointer is accepted by destroy.
  PhysicsJoint::destroy(nullptr);
  EXPECT_TRUE(_a->getJoints().empty());
  EXPECT_TRUE(_b->getJoints().empty());

  // In a world: it leaves the world's list and the space as it goes.
  auto* held = kite::PhysicsJointMotor::construct(_a, _b, 1);
  _world->addJoint(held);
  held->setEnable(true);
  ASSERT_EQ(constraintsInSpace(held), 1u);
  // Kept before destroy so the space can be checked for it afterwards.
  const cpConstraint* constraint = held->getInfo()->getJoints().front();
  PhysicsJoint::destroy(held);
  EXPECT_TRUE(_world->getJoints().empty());
  EXPECT_FALSE(cpSpaceContainsConstraint(space(), const_cast<cpConstraint*>(constraint)));
  EXPECT_TRUE(_a->getJoints().empty());
}

// A null body, the same body on both ends, infinite stiffness and a gear ratio of 0 each make
// construct return nullptr.
TEST_F(PhysicsJointTest, BadBodiesOrValuesGiveNoJoint) {
  EXPECT_EQ(kite::PhysicsJointPin::construct(nullptr, _b, Point::ZERO), nullptr);
  EXPECT_EQ(kite::PhysicsJointPin::construct(_a, _a, Point::ZERO), nullptr);
  EXPECT_EQ(kite::PhysicsJointLimit::construct(_a, nullptr, Point::ZERO, Point::ZERO), nullptr);
  EXPECT_EQ(kite::PhysicsJointSpring::construct(_a, _b, Point::ZERO, Point::ZERO, INFINITY, 1),
            nullptr);
  EXPECT_EQ(kite::PhysicsJointGear::construct(_a, _b, 0, 0), nullptr);
  EXPECT_TRUE(_a->getJoints().empty());  // a failed construct leaves no trace
  EXPECT_TRUE(_b->getJoints().empty());
}

TEST_F(PhysicsJointTest, AFixedJointPlacesBothNodesAtTheAnchor) {
  kite::Node* nodeA = kite::Node::create();
  nodeA->setPhysicsBody(_a);
  _scene->addChild(nodeA);
  // The fixed joint moves both bodies to the anchor. _a has a node, so that node moves as well.
  auto* joint = kite::PhysicsJointFixed::construct(_a, _b, Point(30, 40));
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(nodeA->getPosition(), Point(30, 40));
  EXPECT_EQ(_b->getPosition(), Point(30, 40));  // no node: the body itself
  // A fixed joint is made of two Chipmunk constraints.
  EXPECT_EQ(joint->getInfo()->getJoints().size(), 2u);
  _world->addJoint(joint);
  joint->setEnable(true);
  step(5);
  // After 5 steps the two bodies are still within 0.01 of each other.
  EXPECT_NEAR((_a->getPosition() - _b->getPosition()).getLength(), 0, 1e-2);
}

}  // namespace
