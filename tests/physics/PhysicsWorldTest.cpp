// The world: a bare Chipmunk space as the peer for positions, the update rate and speed,
// changes deferred while the space is locked, and the three queries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/EventDispatcher.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsContact.h"
#include "kite/physics/PhysicsJoint.h"
#include "kite/physics/PhysicsShape.h"
#include "physics/PhysicsTestSupport.h"

namespace {

using kite::PhysicsBody;
using kite::PhysicsShape;
using kite::Point;
using kite::Size;

// The same scene as bodies of the world and as a bare space: boxes of 20 × 20 (density 1,
// restitution and friction 0.5) dropped in a row into an edge box 400 × 300 of border 1.
struct BareSpace {
  cpSpace* space = cpSpaceNew();
  std::vector<cpBody*> bodies;
  std::vector<cpShape*> shapes;

  ~BareSpace() {
    for (cpShape* shape : shapes) {
      cpSpaceRemoveShape(space, shape);
      cpShapeFree(shape);
    }
    for (cpBody* body : bodies) {
      cpSpaceRemoveBody(space, body);
      cpBodyFree(body);
    }
    cpSpaceFree(space);
  }

  void addEdgeBox() {
    const cpVect corners[4] = {cpv(0, 0), cpv(400, 0), cpv(400, 300), cpv(0, 300)};
    for (int i = 0; i < 4; ++i) {
      cpShape* segment =
          cpSegmentShapeNew(cpSpaceGetStaticBody(space), corners[i], corners[(i + 1) % 4], 1);
      cpShapeSetElasticity(segment, 0.5);
      cpShapeSetFriction(segment, 0.5);
      shapes.push_back(cpSpaceAddShape(space, segment));
    }
  }

  void addBox(cpVect position) {
    const cpVect vertices[4] = {cpv(-10, -10), cpv(-10, 10), cpv(10, 10), cpv(10, -10)};
    const cpFloat mass = 400;
    cpBody* body =
        cpSpaceAddBody(space, cpBodyNew(mass, cpMomentForPoly(mass, 4, vertices, cpvzero, 0)));
    cpBodySetPosition(body, position);
    cpShape* shape = cpPolyShapeNew(body, 4, vertices, cpTransformIdentity, 0);
    cpShapeSetElasticity(shape, 0.5);
    cpShapeSetFriction(shape, 0.5);
    bodies.push_back(body);
    shapes.push_back(cpSpaceAddShape(space, shape));
  }
};

class PhysicsWorldTest : public test::PhysicsSceneTest {
 protected:
  PhysicsBody* addBox(Point position) {
    PhysicsBody* body = PhysicsBody::createBox(Size(20, 20), kite::PhysicsMaterial(1, 0.5f, 0.5f));
    body->setPosition(position);
    _world->addBody(body);
    return body;
  }
};

TEST_F(PhysicsWorldTest, BodiesFollowTheSamePathsAsInABareChipmunkSpace) {
  BareSpace bare;
  cpSpaceSetGravity(bare.space, cpv(0, -98));
  bare.addEdgeBox();
  PhysicsBody* edge =
      PhysicsBody::createEdgeBox(Size(400, 300), kite::PhysicsMaterial(0, 0.5f, 0.5f));
  edge->setPosition(Point(200, 150));
  _world->addBody(edge);

  std::vector<PhysicsBody*> boxes;
  for (int i = 0; i < 12; ++i) {
    const Point position(30.0f + 28 * float(i), 40.0f + 25 * float(i % 5));
    bare.addBox(kite::toCpVect(position));
    boxes.push_back(addBox(position));
  }
  for (int frame = 0; frame < 240; ++frame) {
    cpSpaceStep(bare.space, 1.0 / 60);
    step(1);
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    const cpVect expected = cpBodyGetPosition(bare.bodies[i]);
    EXPECT_NEAR(boxes[i]->getPosition().x, expected.x, 1e-3) << i;
    EXPECT_NEAR(boxes[i]->getPosition().y, expected.y, 1e-3) << i;
    EXPECT_NEAR(boxes[i]->getRotation(), -cpBodyGetAngle(bare.bodies[i]) * 180 / M_PI, 1e-2) << i;
  }
  // Resting on the floor, not fallen through it.
  EXPECT_GT(boxes[0]->getPosition().y, 5);
}

TEST_F(PhysicsWorldTest, UpdateRateStepsOnceWithTheSummedTime) {
  BareSpace bare;
  cpSpaceSetGravity(bare.space, cpv(0, -98));
  bare.addBox(cpv(0, 0));
  PhysicsBody* body = addBox(Point(0, 0));
  body->getFirstShape()->setContactTestBitmask(0);

  _world->setUpdateRate(0);  // ignored
  _world->setUpdateRate(3);
  EXPECT_EQ(_world->getUpdateRate(), 3);
  // Chipmunk moves bodies before it accelerates them: the second step shows the fall.
  step(3, 0.1f);
  step(2, 0.1f);
  EXPECT_EQ(body->getPosition(), Point::ZERO);
  EXPECT_NEAR(body->getVelocity().y, -98 * 0.3f, 1e-3);
  step(1, 0.1f);
  for (int i = 0; i < 2; ++i) cpSpaceStep(bare.space, 0.1f + 0.1f + 0.1f);
  EXPECT_NEAR(body->getPosition().y, cpBodyGetPosition(bare.bodies[0]).y, 1e-4);
  EXPECT_LT(body->getPosition().y, 0);

  // Speed 0 steps with no time; negative speeds are ignored.
  _world->setSpeed(-1);
  EXPECT_FLOAT_EQ(_world->getSpeed(), 1);
  _world->setSpeed(0);
  const Point before = body->getPosition();
  step(3, 0.1f);
  EXPECT_EQ(body->getPosition(), before);
}

TEST_F(PhysicsWorldTest, ChangesMadeInAContactCallbackApplyAtTheNextUpdate) {
  PhysicsBody* floor = PhysicsBody::createEdgeSegment(Point(-100, 0), Point(100, 0));
  _world->addBody(floor);
  PhysicsBody* box = addBox(Point(0, 9));
  PhysicsBody* other = addBox(Point(50, 100));
  for (PhysicsBody* body : {floor, box}) body->getFirstShape()->setContactTestBitmask(-1);

  PhysicsBody* spare = addBox(Point(-50, 100));
  auto* joint = kite::PhysicsJointPin::construct(other, spare, Point(0, 100));
  _world->addJoint(joint);
  joint->setEnable(true);
  bool removedInCallback = false;
  bool stillThereInCallback = false;
  auto* listener = kite::EventListenerPhysicsContact::create();
  listener->onContactBegin = [&](kite::PhysicsContact&) {
    // The space is locked: the world keeps the requests for later, and deletes the joint
    // once its constraint is out of the space.
    kite::PhysicsJoint::destroy(joint);
    _world->removeBody(other);
    box->setDynamic(false);
    removedInCallback = true;
    stillThereInCallback = inSpace(other);
    return true;
  };
  _scene->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
  step(1);
  ASSERT_TRUE(removedInCallback);
  EXPECT_TRUE(stillThereInCallback);
  EXPECT_EQ(other->getWorld(), nullptr);
  EXPECT_FALSE(inSpace(box));  // setDynamic ran after the step
  EXPECT_EQ(cpBodyGetType(box->getCPBody()), CP_BODY_TYPE_STATIC);
  EXPECT_TRUE(inSpace(other));  // the removal waits for the next update
  EXPECT_TRUE(spare->getJoints().empty());
  EXPECT_TRUE(_world->getJoints().empty());
  step(1);
  EXPECT_FALSE(inSpace(other));
  _scene->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(PhysicsWorldTest, QueriesStopAtTheFirstFalseExceptThePointQuery) {
  std::vector<PhysicsBody*> row;
  for (int i = 0; i < 3; ++i) row.push_back(addBox(Point(30.0f * float(i), 0)));
  row.push_back(addBox(Point(0, 0)));  // two boxes under the point (0, 0)

  int rayHits = 0;
  kite::PhysicsRayCastInfo firstHit;
  _world->rayCast(
      [&](kite::PhysicsWorld&, const kite::PhysicsRayCastInfo& info, void*) {
        if (rayHits++ == 0) firstHit = info;
        return false;
      },
      Point(-100, 0), Point(100, 0), nullptr);
  EXPECT_EQ(rayHits, 1);
  EXPECT_EQ(firstHit.end, Point(100, 0));
  EXPECT_NE(firstHit.shape, nullptr);
  EXPECT_NEAR(firstHit.contact.x, -100 + 200 * firstHit.fraction, 1e-3);

  int allHits = 0;
  _world->rayCast(
      [&](kite::PhysicsWorld&, const kite::PhysicsRayCastInfo&, void*) {
        ++allHits;
        return true;
      },
      Point(-100, 0), Point(100, 0), nullptr);
  EXPECT_EQ(allHits, 4);

  int rectHits = 0;
  _world->queryRect([&](kite::PhysicsWorld&, PhysicsShape&, void*) { return ++rectHits > 5; },
                    kite::Rect(-50, -50, 200, 100), nullptr);
  EXPECT_EQ(rectHits, 1);

  int pointHits = 0;
  _world->queryPoint(
      [&](kite::PhysicsWorld&, PhysicsShape&, void*) {
        ++pointHits;
        return false;
      },
      Point(0, 0), nullptr);
  EXPECT_EQ(pointHits, 2);
  EXPECT_EQ(_world->getShapes(Point(0, 0)).size(), 2);
  EXPECT_EQ(_world->getShape(Point(30, 0)), row[1]->getFirstShape());
  EXPECT_EQ(_world->getShape(Point(500, 500)), nullptr);
  _world->rayCast(nullptr, Point(0, 0), Point(1, 1), nullptr);  // nothing to call
}

TEST_F(PhysicsWorldTest, RemovingBodiesByTagAndDestroyingTheWorldWithJoints) {
  PhysicsBody* a = addBox(Point(0, 0));
  PhysicsBody* b = addBox(Point(40, 0));
  b->setTag(5);
  auto* joint = kite::PhysicsJointPin::construct(a, b, Point(20, 0));
  _world->addJoint(joint);
  joint->setEnable(true);
  EXPECT_EQ(_world->getBody(5), b);
  _world->removeBody(5);
  EXPECT_EQ(b->getWorld(), nullptr);
  EXPECT_TRUE(a->getJoints().empty());  // the joint went with the body
  EXPECT_EQ(_world->getAllBodies().size(), 1);
  _world->removeBody(5);  // nothing left with that tag

  // A second joint still in the world when the scene goes: the world deletes it.
  PhysicsBody* c = addBox(Point(80, 0));
  c->retain();
  _world->addJoint(kite::PhysicsJointDistance::construct(a, c, Point::ZERO, Point::ZERO));
  _scene->release();
  _scene = nullptr;
  kite::PoolManager::getInstance()->getCurrentPool()->clear();  // the scene dies here
  EXPECT_TRUE(c->getJoints().empty());
  EXPECT_EQ(c->getWorld(), nullptr);
  c->release();
}

}  // namespace
