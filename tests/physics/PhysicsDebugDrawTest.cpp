// The debug overlay: drawn headless through the director and compared with its reference.
#include <gtest/gtest.h>

#include "kite/2d/DrawNode.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsDebugDraw.h"
#include "kite/physics/PhysicsJoint.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "physics/PhysicsTestSupport.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"

namespace {

using kite::PhysicsBody;
using kite::Point;
using kite::Size;

// Side in pixels of both the headless view and the framebuffer read back after drawing, so the
// capture covers the whole view.
constexpr int kDebugDrawSize = 128;

// Adds a real headless GL view to the physics scene fixture, because the golden test draws an
// actual frame and reads its pixels.
class PhysicsDebugDrawTest : public test::PhysicsSceneTest {
 protected:
  void SetUp() override {
    // Headless mode is switched on first, before the director and the view exist.
    kite::CCEAGLView::setHeadless(true);
    // Calls the director fixture's setup rather than the physics one, so the scene is made only
    // after the view is attached to the director.
    DirectorFixture::SetUp();
    _view =
        kite::GLView::createWithRect("physics", kite::Rect(0, 0, kDebugDrawSize, kDebugDrawSize));
    // Skipping here also skips makeScene, so _scene stays null and the test body never runs.
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
    makeScene();
  }

  // Sets the position before adding the body to the world, and returns the body so calls can nest,
  // as ball and the joint constructions do.
  PhysicsBody* place(PhysicsBody* body, Point position) {
    body->setPosition(position);
    _world->addBody(body);
    return body;
  }

  PhysicsBody* ball(Point position) { return place(PhysicsBody::createCircle(4), position); }

  // Takes the last DrawNode among the scene's children. Returns size_t(-1) when there is none,
  // which keeps "no overlay node" apart from an empty overlay of 0 vertices.
  size_t overlayVertices() const {
    kite::DrawNode* node = nullptr;
    for (kite::Node* child : _scene->getChildren()) {
      if (auto* drawNode = dynamic_cast<kite::DrawNode*>(child)) node = drawNode;
    }
    return node ? node->getVertices().size() : size_t(-1);
  }

  kite::GLView* _view = nullptr;
};

TEST_F(PhysicsDebugDrawTest, ShapesAndJointsDrawnWithEveryMaskBit) {
  // No gravity and speed 0 keep every body where it was placed, so the frame depends only on this
  // layout.
  _world->setGravity(Point::ZERO);
  _world->setSpeed(0);
  // Centred at 64 in the 128-pixel view, the 120 × 120 edge box spans 4 to 124 on both axes.
  place(PhysicsBody::createEdgeBox(Size(120, 120), kite::kPhysicsBodyMaterialDefault, 0),
        Point(64, 64));
  place(PhysicsBody::createCircle(10), Point(25, 100));
  place(PhysicsBody::createBox(Size(20, 14)), Point(60, 100));
  const Point triangle[3] = {Point(-10, -8), Point(10, -8), Point(0, 10)};
  place(PhysicsBody::createPolygon(triangle, 3), Point(100, 100));
  const Point chain[3] = {Point(10, 12), Point(40, 22), Point(70, 12)};
  // The body sits at the origin, so the chain points are also world coordinates.
  place(PhysicsBody::createEdgeChain(chain, 3), Point::ZERO);

  auto join = [this](kite::PhysicsJoint* joint) { _world->addJoint(joint); };
  join(kite::PhysicsJointDistance::construct(ball(Point(15, 75)), ball(Point(45, 75)), Point::ZERO,
                                             Point::ZERO));
  join(kite::PhysicsJointLimit::construct(ball(Point(60, 75)), ball(Point(90, 78)), Point::ZERO,
                                          Point::ZERO));
  join(kite::PhysicsJointSpring::construct(ball(Point(15, 45)), ball(Point(45, 50)), Point::ZERO,
                                           Point::ZERO, 10, 1));
  join(kite::PhysicsJointGroove::construct(ball(Point(60, 45)), ball(Point(90, 45)), Point(-8, 8),
                                           Point(30, 8), Point::ZERO));
  // The pin anchor (106, 30) lies midway between the balls at x = 100 and x = 112.
  join(
      kite::PhysicsJointPin::construct(ball(Point(100, 30)), ball(Point(112, 30)), Point(106, 30)));
  _world->setDebugDrawMask(kite::PhysicsWorld::DEBUGDRAW_ALL);

  test::RgbaImage image;
  // Reads the framebuffer once the frame has been drawn, writing into the local image by
  // reference.
  auto* listener = _director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW,
      [&](kite::EventCustom*) { image = test::readFramebuffer(kDebugDrawSize, kDebugDrawSize); });
  runScene(_scene);
  tick();
  // The listener is removed before the test returns because its lambda refers to the local image.
  _director->getEventDispatcher()->removeEventListener(listener);
  EXPECT_TRUE(test::matchesGolden(image, "physics_debug_draw"));
}

TEST_F(PhysicsDebugDrawTest, ContactMaskAloneDrawsNothingAndAnEmptyWorldKeepsItsDrawing) {
  place(PhysicsBody::createCircle(10), Point(30, 30));
  _world->setDebugDrawMask(kite::PhysicsWorld::DEBUGDRAW_CONTACT);
  // With a single body there are no contacts, so the contact bit alone yields an overlay node that
  // holds 0 vertices.
  step(1);
  EXPECT_EQ(overlayVertices(), 0u);

  _world->setDebugDrawMask(kite::PhysicsWorld::DEBUGDRAW_SHAPE);
  step(1);
  const size_t drawn = overlayVertices();
  EXPECT_GT(drawn, 0u);
  // After every body is removed, a step leaves the overlay holding its last drawing with the same
  // vertex count.
  _world->removeAllBodies();
  step(1);
  EXPECT_EQ(overlayVertices(), drawn);

  // Clearing the mask removes the draw node from the scene at once, without a step.
  _world->setDebugDrawMask(kite::PhysicsWorld::DEBUGDRAW_NONE);
  EXPECT_EQ(overlayVertices(), size_t(-1));  // the draw node left the scene
}

}  // namespace
