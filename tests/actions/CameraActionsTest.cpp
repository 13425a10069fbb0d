/*
 * Checks camera actions that hold an eye, a centre and an up vector and turn the fixture's node to
 * match. OrbitCamera moves the eye over a sphere by radius and two angles during its duration. The
 * tests read the eye back and map node points into parent space through toParent to see how the
 * node appears turned. Eye coordinates are read in units of FLT_EPSILON, the length of the default
 * eye.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ActionFixture.h"
#include "kite/2d/actions/ActionCamera.h"
#include "kite/2d/actions/ActionInterval.h"

using namespace kite;
using actiontest::ActionFixture;

namespace {

constexpr float kNaN = NAN;

class CameraTest : public ActionFixture {
 protected:
  // Where the node's own point lands in its parent's space (x and y).
  Point toParent(const Point& p) const {
    const float* m = _node->getNodeToParentTransform().mat;
    // The matrix is column-major 4 × 4; the point is taken with z 0 and w 1, and only x and y of
    // the result are kept.
    return Point(m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]);
  }
};

// Divides by FLT_EPSILON, so an expected 1 means one FLT_EPSILON along that axis; the 1e-4
// tolerance is in the same units.
void expectEye(const kmVec3& eye, float x, float y, float z) {
  EXPECT_NEAR(eye.x / FLT_EPSILON, x, 1e-4);
  EXPECT_NEAR(eye.y / FLT_EPSILON, y, 1e-4);
  EXPECT_NEAR(eye.z / FLT_EPSILON, z, 1e-4);
}

TEST_F(CameraTest, DefaultCamera) {
  ActionCamera camera;
  expectEye(camera.getEye(), 0, 0, 1);
  EXPECT_EQ(camera.getCenter().z, 0);
  EXPECT_EQ(camera.getUp().y, 1);
  // A camera with no duration gets FLT_EPSILON, and so do its clone and an orbit created with 0.
  EXPECT_EQ(camera.getDuration(), FLT_EPSILON);
  EXPECT_EQ(camera.clone()->getDuration(), FLT_EPSILON);
  EXPECT_NE(dynamic_cast<ReverseTime*>(camera.reverse()), nullptr);

  OrbitCamera* orbit = OrbitCamera::create(0, 1, 0, 0, 0, 0, 0);
  ASSERT_NE(orbit, nullptr);
  EXPECT_EQ(orbit->getDuration(), FLT_EPSILON);
  float radius, zenith, azimuth;
  orbit->sphericalRadius(&radius, &zenith, &azimuth);
  EXPECT_FLOAT_EQ(radius, 1);
  EXPECT_FLOAT_EQ(zenith, 0);
  EXPECT_FLOAT_EQ(azimuth, 0);
}

TEST_F(CameraTest, OrbitWithoutChangeKeepsTheEyeInFrontAndTheNodeUnturned) {
  _node->setContentSize(Size(100, 100));
  _node->setAnchorPoint(Point(0.5f, 0.5f));
  // On a 100 × 100 node anchored at its centre, the right edge's midpoint lies 50 to the right of
  // the anchor, and it stays there each frame because no angle changes.
  OrbitCamera* orbit = run(OrbitCamera::create(1, 1, 0, 0, 0, 0, 0));
  while (running()) {
    frame();
    expectEye(orbit->getEye(), 0, 0, 1);
    EXPECT_NEAR(toParent(Point(100, 50)).x, 50, 1e-3);
  }
}

TEST_F(CameraTest, QuarterTurnShowsTheNodeEdgeOnAboutItsAnchor) {
  _node->setContentSize(Size(100, 100));
  _node->setAnchorPoint(Point(0.5f, 0.5f));
  OrbitCamera* orbit = run(OrbitCamera::create(1, 1, 0, 0, 90, 0, 0));
  frame();
  frame(0.5f);
  // Half of the 90 degree change has passed, so the eye sits at 45 degrees between z and x, and
  // the right edge shows shortened to 50 × cos 45° ≈ 35.4.
  expectEye(orbit->getEye(), std::sin(0.25f * M_PI), 0, std::cos(0.25f * M_PI));
  EXPECT_NEAR(toParent(Point(100, 50)).x, 50 * std::cos(0.25f * M_PI), 1e-2);
  frame(0.5f);
  EXPECT_FALSE(running());
  expectEye(orbit->getEye(), 1, 0, 0);
  // The anchor stays in place; everything else across collapses onto it.
  EXPECT_NEAR(toParent(Point(50, 50)).x, 0, 1e-3);
  EXPECT_NEAR(toParent(Point(100, 50)).x, 0, 1e-3);
  // A turn about the up axis leaves y alone: 80 − 50 = 30.
  EXPECT_NEAR(toParent(Point(0, 80)).y, 30, 1e-3);
}

TEST_F(CameraTest, NaNStartsFromWhereTheCameraIs) {
  // A NaN radius or start angle is taken from the eye as it stands when the action starts, here
  // the stored 2 × FLT_EPSILON on x.
  OrbitCamera* orbit = OrbitCamera::create(1, kNaN, 0, kNaN, 90, kNaN, 0);
  orbit->setEye(2 * FLT_EPSILON, 0, 0);  // before a target: only stored
  run(orbit);
  frame();
  expectEye(orbit->getEye(), 2, 0, 0);  // radius 2, zenith 90 degrees, azimuth 0
  frame(1);
  // The zenith goes from 90 to 180 degrees, putting the eye on the far side at z −2.
  expectEye(orbit->getEye(), 0, 0, -2);
}

TEST_F(CameraTest, OrbitCloneCopiesParametersButNotTheEye) {
  OrbitCamera* orbit = OrbitCamera::create(3, 1, 0, 0, 90, 0, 0);
  orbit->setEye(5, 5, 5);
  OrbitCamera* copy = orbit->clone();
  EXPECT_FLOAT_EQ(copy->getDuration(), 3);
  // The copy starts from the default eye, not the 5, 5, 5 set on the original.
  expectEye(copy->getEye(), 0, 0, 1);
  run(copy);
  frame();
  frame(3);
  expectEye(copy->getEye(), 1, 0, 0);
}

TEST_F(CameraTest, SettersApplyTheCameraToTheTarget) {
  ActionCamera* camera = run(new ActionCamera());
  camera->release();
  camera->setEye(kmVec3{FLT_EPSILON, 0, 0});
  // With the eye on the x axis the node is seen edge on, so x collapses to 0; with the eye back on
  // z the point stays at 10.
  EXPECT_NEAR(toParent(Point(10, 0)).x, 0, 1e-4);
  camera->setEye(kmVec3{0, 0, FLT_EPSILON});
  EXPECT_NEAR(toParent(Point(10, 0)).x, 10, 1e-4);
  camera->setCenter(kmVec3{0, 0, 0});
  camera->setUp(kmVec3{1, 0, 0});  // a quarter turn about the view axis
  // An up vector along x turns the view a quarter, taking (10, 0) to (0, 10).
  EXPECT_NEAR(toParent(Point(10, 0)).x, 0, 1e-4);
  EXPECT_NEAR(toParent(Point(10, 0)).y, 10, 1e-4);
}

}  // namespace
