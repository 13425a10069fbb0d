// Bodies and shapes: mass bookkeeping, geometry, filters, offsets, and refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsInfo.h"
#include "kite/physics/PhysicsShape.h"
#include "physics/PhysicsTestSupport.h"

namespace {

using kite::PHYSICS_INFINITY;
using kite::PhysicsBody;
using kite::PhysicsMaterial;
using kite::PhysicsShape;
using kite::PhysicsShapeBox;
using kite::PhysicsShapeCircle;
using kite::Point;
using kite::Size;

// The circle test expects mass π·r²·density, so with r = 10 and density 0.1 that is 3.14159 × 100
// × 0.1 ≈ 31.416.
constexpr float kBodyTestPi = 3.14159265f;

// A body with no shape holds a mass of 1 and a moment of 200, with density 0 because it has no
// area. Adding a shape replaces both values in the wrapper and in the Chipmunk body.
TEST(PhysicsBody, NewBodyHasTheDefaultMassAndMomentAndAFirstShapeReplacesThem) {
  PhysicsBody* plain = PhysicsBody::create();
  ASSERT_NE(plain, nullptr);
  EXPECT_FLOAT_EQ(plain->getMass(), 1.0f);
  EXPECT_FLOAT_EQ(plain->getMoment(), 200.0f);
  EXPECT_FLOAT_EQ(plain->getDensity(), 0.0f);
  EXPECT_TRUE(plain->isDynamic());

  PhysicsBody* circle = PhysicsBody::createCircle(10);
  ASSERT_NE(circle, nullptr);
  // Area 314.16 times density 0.1 gives about 31.416, checked to 1e-3 because the float π and the
  // product round.
  EXPECT_NEAR(circle->getMass(), kBodyTestPi * 100 * 0.1f, 1e-3);
  EXPECT_NEAR(circle->getDensity(), 0.1f, 1e-6);
  EXPECT_NEAR(cpBodyGetMass(circle->getCPBody()), kBodyTestPi * 100 * 0.1f, 1e-3);
  // The expected moment comes from the shape class's own formula for mass 31.416 and radius 10.
  // The test therefore checks that the wrapper and Chipmunk agree with it, not with a hand-written
  // value; the 1e-2 tolerance covers float rounding at that size.
  const float moment = PhysicsShapeCircle::calculateMoment(circle->getMass(), 10);
  EXPECT_NEAR(circle->getMoment(), moment, 1e-2);
  EXPECT_NEAR(cpBodyGetMoment(circle->getCPBody()), moment, 1e-2);

  // The last shape gone, the defaults come back.
  circle->removeShape(circle->getFirstShape());
  EXPECT_EQ(circle->getFirstShape(), nullptr);
  EXPECT_FLOAT_EQ(circle->getMass(), 1.0f);
  EXPECT_FLOAT_EQ(circle->getMoment(), 200.0f);
  // The reset must reach Chipmunk's body too, not only the values the wrapper reports.
  EXPECT_FLOAT_EQ(float(cpBodyGetMass(circle->getCPBody())), 1.0f);
}

// Each factory call with a zero, negative or NaN mass or moment must give no body at all.
TEST(PhysicsBody, NonPositiveOrNaNMassAndMomentAreRefused) {
  EXPECT_EQ(PhysicsBody::create(0), nullptr);
  EXPECT_EQ(PhysicsBody::create(-1), nullptr);
  EXPECT_EQ(PhysicsBody::create(std::nanf("")), nullptr);
  EXPECT_EQ(PhysicsBody::create(1, 0), nullptr);
  EXPECT_EQ(PhysicsBody::create(1, std::nanf("")), nullptr);

  PhysicsBody* body = PhysicsBody::create(5, 50);
  ASSERT_NE(body, nullptr);
  // Each bad value goes to both setters, and every one must leave the earlier 5 and 50 in place.
  for (float bad : {-5.0f, 0.0f, std::nanf("")}) {
    body->setMass(bad);
    body->setMoment(bad);
  }
  EXPECT_FLOAT_EQ(body->getMass(), 5);
  EXPECT_FLOAT_EQ(body->getMoment(), 50);
  EXPECT_FLOAT_EQ(float(cpBodyGetMass(body->getCPBody())), 5);

  // Infinite mass: Chipmunk's kinematic type, which ignores forces.
  body->setMass(PHYSICS_INFINITY);
  EXPECT_EQ(cpBodyGetType(body->getCPBody()), CP_BODY_TYPE_KINEMATIC);
  // A finite mass turns the body dynamic again. The moment of 50 survives the round through
  // infinity, so setMass does not touch it.
  body->setMass(3);
  EXPECT_EQ(cpBodyGetType(body->getCPBody()), CP_BODY_TYPE_DYNAMIC);
  EXPECT_FLOAT_EQ(float(cpBodyGetMass(body->getCPBody())), 3);
  EXPECT_FLOAT_EQ(float(cpBodyGetMoment(body->getCPBody())), 50);
}

// An edge box is built static: infinite mass and moment, not dynamic, and of Chipmunk's static
// type.
TEST(PhysicsBody, EdgeBodiesAreStaticWithInfiniteMassAndMoment) {
  PhysicsBody* edge = PhysicsBody::createEdgeBox(Size(100, 50));
  ASSERT_NE(edge, nullptr);
  EXPECT_FALSE(edge->isDynamic());
  EXPECT_TRUE(std::isinf(edge->getMass()));
  EXPECT_TRUE(std::isinf(edge->getMoment()));
  EXPECT_EQ(cpBodyGetType(edge->getCPBody()), CP_BODY_TYPE_STATIC);
}

// Offsets under 0.5 degrees are stored as 0 and do not move the Chipmunk angle. 0.6 is kept, and
// the public rotation still reads 30, so the offset shows only in Chipmunk's angle.
TEST(PhysicsBody, RotationOffsetsBelowHalfADegreeAreIgnored) {
  PhysicsBody* body = PhysicsBody::create();
  body->setRotation(30);
  const double angle = cpBodyGetAngle(body->getCPBody());
  body->setRotationOffset(0.4f);
  EXPECT_FLOAT_EQ(body->getRotationOffset(), 0);
  EXPECT_DOUBLE_EQ(cpBodyGetAngle(body->getCPBody()), angle);

  body->setRotationOffset(0.6f);
  EXPECT_FLOAT_EQ(body->getRotationOffset(), 0.6f);
  EXPECT_NEAR(body->getRotation(), 30, 1e-4);
  // 0.6° is about 0.01047 rad, and the Chipmunk angle moves by its negative.
  EXPECT_NEAR(cpBodyGetAngle(body->getCPBody()) - angle, -0.6 * M_PI / 180, 1e-6);

  // A position offset works the same way: the getter returns the set (10, 10), while Chipmunk's
  // body sits at (10+3, 10+4) = (13, 14).
  body->setPositionOffset(Point(3, 4));
  body->setPosition(Point(10, 10));
  EXPECT_EQ(body->getPosition(), Point(10, 10));
  EXPECT_EQ(kite::toPoint(cpBodyGetPosition(body->getCPBody())), Point(13, 14));
}

// The group and the category mask set on the body must land on each shape and in each shape's
// Chipmunk filter.
TEST(PhysicsBody, GroupAndBitmasksReachEveryShapeAndLaterShapesTakeTheGroup) {
  PhysicsBody* body = PhysicsBody::create();
  PhysicsShape* first = body->addShape(PhysicsShapeBox::create(Size(10, 10)));
  PhysicsShape* second = body->addShape(PhysicsShapeCircle::create(4));
  body->setGroup(-3);
  body->setCategoryBitmask(0x2);
  EXPECT_EQ(body->getGroup(), -3);
  for (PhysicsShape* shape : {first, second}) {
    EXPECT_EQ(shape->getGroup(), -3);
    EXPECT_EQ(shape->getCategoryBitmask(), 0x2);
    // Each PhysicsShape reaches its Chipmunk shapes through getInfo(); a box or circle's first one
    // is enough here.
    cpShape* chipmunk = shape->getInfo()->getShapes().front();
    EXPECT_EQ(cpShapeGetFilter(chipmunk).group, cpGroup(intptr_t(-3)));
  }
  // A shape added after setGroup takes the body's group as well.
  PhysicsShape* third = body->addShape(PhysicsShapeCircle::create(2));
  EXPECT_EQ(third->getGroup(), -3);
  // A positive group stays out of Chipmunk.
  PhysicsShape* loose = PhysicsShapeCircle::create(2);
  loose->setGroup(5);
  // Group 5 is stored on the shape, but the Chipmunk filter keeps group 0.
  EXPECT_EQ(cpShapeGetFilter(loose->getInfo()->getShapes().front()).group, cpGroup(0));
}

// Two applyTorque(5) calls leave the torque at 5, not 10.
TEST(PhysicsBody, TorqueIsReplacedNotAdded) {
  PhysicsBody* body = PhysicsBody::create();
  body->applyTorque(5);
  body->applyTorque(5);
  EXPECT_DOUBLE_EQ(cpBodyGetTorque(body->getCPBody()), 5);
  // Values that would put NaN into the space are ignored.
  body->applyTorque(std::nanf(""));
  body->setVelocity(Point(std::nanf(""), 0));
  body->setPosition(Point(INFINITY, 0));
  body->applyImpulse(Point(0, std::nanf("")));
  // The torque keeps its 5, and velocity and position keep the new body's zero, so each non-finite
  // call changed nothing.
  EXPECT_DOUBLE_EQ(cpBodyGetTorque(body->getCPBody()), 5);
  EXPECT_EQ(body->getVelocity(), Point::ZERO);
  EXPECT_EQ(body->getPosition(), Point::ZERO);
}

// A 20 × 10 box offset by (3, 4) spans x 3±10 = −7..13 and y 4±5 = −1..9. getPoints gives its
// corners in that order, while getSize leaves the offset out.
TEST(PhysicsShape, BoxPointsAndSizeCarryTheOffset) {
  PhysicsShapeBox* box =
      PhysicsShapeBox::create(Size(20, 10), kite::kPhysicsShapeMaterialDefault, Point(3, 4));
  ASSERT_NE(box, nullptr);
  Point points[4];
  box->getPoints(points);
  const Point expected[4] = {Point(-7, -1), Point(-7, 9), Point(13, 9), Point(13, -1)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(points[i], expected[i]) << i;
  EXPECT_EQ(box->getSize(), Size(20, 10));
  EXPECT_EQ(box->getOffset(), Point(3, 4));
  EXPECT_FLOAT_EQ(box->getArea(), 200);
  EXPECT_FLOAT_EQ(box->getMass(), 0);  // the shape material has density 0
}

// An open chain of 4 points makes 3 Chipmunk segments. The edge polygon adds the closing segment
// for 4, and its center is the middle of the square, (5, 5).
TEST(PhysicsShape, EdgeChainsAreOpenAndEdgePolygonsClosed) {
  const Point points[4] = {Point(0, 0), Point(10, 0), Point(10, 10), Point(0, 10)};
  auto* chain = kite::PhysicsShapeEdgeChain::create(points, 4);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->getInfo()->getShapes().size(), 3u);
  ASSERT_EQ(chain->getPointsCount(), 4);
  Point out[4];
  chain->getPoints(out);
  EXPECT_EQ(out[3], Point(0, 10));
  // Edge shapes have no area, so the chain's mass is infinite.
  EXPECT_TRUE(std::isinf(chain->getMass()));

  auto* loop = kite::PhysicsShapeEdgePolygon::create(points, 4);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->getInfo()->getShapes().size(), 4u);
  EXPECT_EQ(loop->getPointsCount(), 4);
  EXPECT_EQ(loop->getCenter(), Point(5, 5));
}

TEST(PhysicsShape, PointCountsOutsideTheLimitsGiveNoShape) {
  std::vector<Point> many(2000, Point(1, 1));
  // Cos and sin of the integers give 2000 points spread around the unit circle, so the point count
  // is the cause of any refusal.
  for (int i = 0; i < 2000; ++i) many[size_t(i)] = Point(std::cos(float(i)), std::sin(float(i)));
  const Point two[2] = {Point(0, 0), Point(1, 0)};
  const Point nan[3] = {Point(0, 0), Point(1, std::nanf("")), Point(0, 1)};
  struct Case {
    const char* what;
    bool made;
  };
  // Every create runs while the array is built, before any expectation is checked.
  const Case cases[] = {
      {"polygon of 0", kite::PhysicsShapePolygon::create(nullptr, 0) != nullptr},
      {"polygon of 2", kite::PhysicsShapePolygon::create(two, 2) != nullptr},
      {"polygon of 2000", kite::PhysicsShapePolygon::create(many.data(), 2000) != nullptr},
      {"polygon with NaN", kite::PhysicsShapePolygon::create(nan, 3) != nullptr},
      {"body polygon of 2", PhysicsBody::createPolygon(two, 2) != nullptr},
      {"chain of 1", kite::PhysicsShapeEdgeChain::create(two, 1) != nullptr},
      {"edge polygon of 2000", kite::PhysicsShapeEdgePolygon::create(many.data(), 2000) != nullptr},
      {"negative border", kite::PhysicsShapeEdgeSegment::create(
                              two[0], two[1], kite::kPhysicsShapeMaterialDefault, -1) != nullptr},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.made) << c.what;
  // The bounds are narrow: a chain of 2 is made while a chain of 1 is not. A polygon of 1024
  // points is made while one of 2000 is not.
  EXPECT_NE(kite::PhysicsShapeEdgeChain::create(two, 2), nullptr);
  EXPECT_NE(kite::PhysicsShapePolygon::create(many.data(), 1024), nullptr);
}

// The hull drops the dent and keeps the four corners of a 10 × 10 square. That gives area 100, and
// with density 1 mass 100, centred at (5, 5).
TEST(PhysicsShape, ConcaveOrCounterClockwisePointsBecomeTheirConvexHull) {
  // Counter-clockwise, with a dent at (5, 2).
  const Point points[5] = {Point(0, 0), Point(10, 0), Point(10, 10), Point(5, 2), Point(0, 10)};
  auto* polygon = kite::PhysicsShapePolygon::create(points, 5, PhysicsMaterial(1, 0, 0));
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(polygon->getPointsCount(), 4);
  EXPECT_FLOAT_EQ(polygon->getArea(), 100);
  EXPECT_FLOAT_EQ(polygon->getMass(), 100);
  EXPECT_NEAR(polygon->getCenter().x, 5, 1e-4);
  EXPECT_NEAR(polygon->getCenter().y, 5, 1e-4);
}

// A 10 × 5 box at density 1 weighs 50. Density 2 gives 100 for the shape and the body alike, and
// the negative density is refused, keeping 2.
TEST(PhysicsShape, DensityMovesTheBodysMassAndInfiniteDensityMakesEverythingInfinite) {
  PhysicsBody* body = PhysicsBody::create();
  PhysicsShape* box =
      body->addShape(PhysicsShapeBox::create(Size(10, 5), PhysicsMaterial(1, 0, 0)));
  EXPECT_FLOAT_EQ(body->getMass(), 50);
  box->setDensity(2);
  EXPECT_FLOAT_EQ(box->getMass(), 100);
  EXPECT_FLOAT_EQ(body->getMass(), 100);
  box->setDensity(-1);
  EXPECT_FLOAT_EQ(box->getDensity(), 2);

  // Infinite density makes both mass and moment infinite.
  auto* heavy = PhysicsShapeCircle::create(3, PhysicsMaterial(PHYSICS_INFINITY, 0, 0));
  EXPECT_TRUE(std::isinf(heavy->getMass()));
  EXPECT_TRUE(std::isinf(heavy->getMoment()));
}

class PhysicsBodyInWorldTest : public test::PhysicsSceneTest {};

// The counter-force is mass times gravity, reversed. 2 × 98 = 196 under the fixture world's
// gravity, then 2 × 10 = 20. A static-then-dynamic round must leave one counter-force of 20, not
// two, and 30 steps then leave the body where it was.
TEST_F(PhysicsBodyInWorldTest, GravityOffCarriesOneCounterForceThatFollowsTheGravity) {
  PhysicsBody* body = PhysicsBody::create(2, 10);
  body->setGravityEnable(false);
  EXPECT_EQ(body->getGravityCounterForce(), Point::ZERO);  // not in a world yet
  _world->addBody(body);
  EXPECT_EQ(body->getGravityCounterForce(), Point(0, 196));
  _world->setGravity(Point(0, -10));
  EXPECT_EQ(body->getGravityCounterForce(), Point(0, 20));
  body->setDynamic(false);
  body->setDynamic(true);
  EXPECT_EQ(body->getGravityCounterForce(), Point(0, 20));
  EXPECT_TRUE(inSpace(body));
  step(30);
  EXPECT_NEAR(body->getPosition().y, 0, 1e-5);  // gravity cancelled

  // Turning gravity back on drops the counter-force, so the body falls below −1 within 30 steps.
  body->setGravityEnable(true);
  EXPECT_EQ(body->getGravityCounterForce(), Point::ZERO);
  step(30);
  EXPECT_LT(body->getPosition().y, -1);
}

// A static body leaves the space's bodies and loses its velocity, while its shape stays in the
// space. Made dynamic again, it returns with its box mass of 10 and falls.
TEST_F(PhysicsBodyInWorldTest, StaticBodiesLeaveTheSpaceAndComeBackDynamic) {
  PhysicsBody* body = PhysicsBody::createBox(Size(10, 10));
  _world->addBody(body);
  ASSERT_TRUE(inSpace(body));
  body->setVelocity(Point(5, 5));
  body->setDynamic(false);
  EXPECT_FALSE(inSpace(body));
  EXPECT_EQ(cpBodyGetType(body->getCPBody()), CP_BODY_TYPE_STATIC);
  EXPECT_EQ(body->getVelocity(), Point::ZERO);
  // Its shape stays in the space, now among the static ones.
  cpShape* shape = body->getFirstShape()->getInfo()->getShapes().front();
  EXPECT_TRUE(cpSpaceContainsShape(space(), shape));
  body->setDynamic(true);
  EXPECT_TRUE(inSpace(body));
  EXPECT_NEAR(cpBodyGetMass(body->getCPBody()), 10, 1e-4);
  step(10);
  EXPECT_LT(body->getPosition().y, 0);
}

// setResting works only on a dynamic body in a world. It is ignored on a body outside any world
// and on a static edge. A resting body stays at zero through 10 steps and falls once woken.
TEST_F(PhysicsBodyInWorldTest, RestingNeedsADynamicBodyInAWorld) {
  PhysicsBody* loose = PhysicsBody::create();
  loose->setResting(true);  // logged, ignored
  EXPECT_FALSE(loose->isResting());
  PhysicsBody* wall = PhysicsBody::createEdgeSegment(Point(0, 0), Point(10, 0));
  _world->addBody(wall);
  wall->setResting(true);
  EXPECT_FALSE(wall->isResting());

  PhysicsBody* body = PhysicsBody::create();
  _world->addBody(body);
  body->setResting(true);
  EXPECT_TRUE(body->isResting());
  step(10);
  EXPECT_EQ(body->getPosition(), Point::ZERO);
  body->setResting(false);
  EXPECT_FALSE(body->isResting());
  step(10);
  EXPECT_LT(body->getPosition().y, 0);
}

}  // namespace
