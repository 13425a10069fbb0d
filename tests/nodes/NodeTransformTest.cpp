// Local matrices, derived transforms and point conversions, checked against matrices
// composed here from elementary translations, rotations, scales and skews.
#include <gtest/gtest.h>

#include <cmath>

#include "NodeTestSupport.h"
#include "kite/math/GLMatrix.h"

namespace {

using kite::Node;
using kite::Point;
using kite::Size;
using test::expectMatrixNear;
using test::RecordingNode;

constexpr float kPi = 3.14159265358979f;

// kmMat4Identity returns a pointer to m, so the dereference copies the identity matrix into the
// return value before m goes out of scope.
kmMat4 identity() {
  kmMat4 m;
  return *kmMat4Identity(&m);
}

kmMat4 translation(float x, float y, float z = 0) {
  kmMat4 m;
  return *kmMat4Translation(&m, x, y, z);
}

// Clockwise on screen (Y up) for positive degrees.
kmMat4 rotationZ(float degrees) {
  // The angle is negated before converting to radians so that a positive degree count turns
  // clockwise. For 90 degrees, r = -π/2, so mat[1] = sin(r) = -1 and mat[4] = -sin(r) = 1, which
  // is what PositiveRotationTurnsClockwise expects.
  const float r = -degrees * kPi / 180;
  kmMat4 m = identity();
  // kmMat4 is column-major: mat[0..1] is where the X axis lands and mat[4..5] is where the Y axis
  // lands. Translation sits in mat[12..14].
  m.mat[0] = std::cos(r), m.mat[1] = std::sin(r);
  m.mat[4] = -std::sin(r), m.mat[5] = std::cos(r);
  return m;
}

kmMat4 scaling(float x, float y, float z = 1) {
  kmMat4 m = identity();
  // The diagonal entries 0, 5 and 10 scale x, y and z. AdditionalAndExplicitTransforms passes z =
  // 2 because setScale(2) scales Z as well.
  m.mat[0] = x, m.mat[5] = y, m.mat[10] = z;
  return m;
}

// x' = x + tan(skewX) y, y' = tan(skewY) x + y.
kmMat4 skewing(float degreesX, float degreesY) {
  kmMat4 m = identity();
  // mat[4] is the coefficient of y in x', and mat[1] is the coefficient of x in y', matching the
  // formula above.
  m.mat[4] = std::tan(degreesX * kPi / 180);
  m.mat[1] = std::tan(degreesY * kPi / 180);
  return m;
}

// Factors multiply left to right, so the last factor is the first applied to a point. For example,
// a trailing translation(-10, -5) first moves the anchor to the origin.
kmMat4 product(std::initializer_list<kmMat4> factors) {
  kmMat4 result = identity();
  for (const kmMat4& factor : factors) kmMat4Multiply(&result, &result, &factor);
  return result;
}

class NodeTransformTest : public test::NodeTest {};

// An anchor of (0.5, 0.5) on a 100 x 50 node is (50, 25) in points. The translation is position
// minus anchor, (10 - 50, 20 - 25) = (-40, -5). Once the anchor is ignored, the position (10, 20)
// is used as-is.
TEST_F(NodeTransformTest, AnchorPointOffsetsTheTranslationUnlessIgnored) {
  Node* node = Node::create();
  node->setPosition(10, 20);
  node->setAnchorPoint(Point(0.5f, 0.5f));
  node->setContentSize(Size(100, 50));
  EXPECT_EQ(node->getAnchorPointInPoints(), Point(50, 25));
  expectMatrixNear(node->getNodeToParentTransform(), translation(-40, -5));

  node->ignoreAnchorPointForPosition(true);
  expectMatrixNear(node->getNodeToParentTransform(), translation(10, 20));
}

// A 90-degree clockwise turn sends the X axis to (0, -1) and the Y axis to (1, 0).
TEST_F(NodeTransformTest, PositiveRotationTurnsClockwise) {
  Node* node = Node::create();
  node->setRotation(90);
  const kmMat4& m = node->getNodeToParentTransform();
  EXPECT_NEAR(m.mat[0], 0, 1e-6);
  EXPECT_NEAR(m.mat[1], -1, 1e-6);
  EXPECT_NEAR(m.mat[4], 1, 1e-6);
  EXPECT_NEAR(m.mat[5], 0, 1e-6);
}

// One row of the table. expected is the matrix the node must report after the loop applies the
// other fields through its setters.
struct LocalCase {
  const char* name;
  Point position;
  Point anchor;
  Size size;
  float rotationSkewX, rotationSkewY;
  float scaleX, scaleY;
  float skewX, skewY;
  kmMat4 expected;
};

TEST_F(NodeTransformTest, LocalMatrixMatchesTheComposedTransform) {
  // X axis untouched (rotation skew Y 0), Y axis turned by 90 degrees: onto +X.
  kmMat4 yAxisOntoX = identity();
  // These are the Y-axis entries of rotationZ(90): -sin(-π/2) = 1 and cos(-π/2) = 0.
  yAxisOntoX.mat[4] = 1, yAxisOntoX.mat[5] = 0;
  // clang-format off
  const LocalCase cases[] = {
      // name, position, anchor, size, rotation skew X and Y, scale X and Y, skew X and Y
      {"translate", {3, 4}, {0, 0}, {10, 10}, 0, 0, 1, 1, 0, 0, translation(3, 4)},
      {"rotate and scale about the anchor", {30, 40}, {0.5f, 0.5f}, {20, 10}, 30, 30, 2, 3, 0, 0,
       product({translation(30, 40), rotationZ(30), scaling(2, 3), translation(-10, -5)})},
      {"skew about the anchor", {30, 40}, {0.25f, 1}, {20, 10}, 45, 45, 1.5f, 0.5f, 20, -10,
       product({translation(30, 40), rotationZ(45), scaling(1.5f, 0.5f), skewing(20, -10),
                translation(-5, -10)})},
      {"rotation skew turns each axis alone", {0, 0}, {0, 0}, {0, 0}, 90, 0, 1, 1, 0, 0,
       yAxisOntoX},
  };
  // clang-format on
  for (const LocalCase& c : cases) {
    // Each expected matrix composes position, rotation, scale, skew and then minus the anchor in
    // points. For example, (0.5, 0.5) of 20 x 10 gives translation(-10, -5), and (0.25, 1) of 20 x
    // 10 gives translation(-5, -10).
    SCOPED_TRACE(c.name);
    // A fresh node per case keeps one case's settings from leaking into the next.
    Node* node = Node::create();
    node->setContentSize(c.size);
    node->setAnchorPoint(c.anchor);
    node->setPosition(c.position);
    node->setRotationSkewX(c.rotationSkewX);
    node->setRotationSkewY(c.rotationSkewY);
    node->setScale(c.scaleX, c.scaleY);
    node->setSkewX(c.skewX);
    node->setSkewY(c.skewY);
    expectMatrixNear(node->getNodeToParentTransform(), c.expected);
    // The affine form is the same transform.
    const kite::AffineTransform affine = node->getNodeToParentAffineTransform();
    // The matrix and affine forms are compared by mapping one sample point, (7, -3), through each.
    // The 1e-3 tolerance absorbs float rounding.
    const Point p = PointApplyAffineTransform(Point(7, -3), affine);
    const Point q = PointApplyTransform(Point(7, -3), c.expected);
    EXPECT_NEAR(p.x, q.x, 1e-3);
    EXPECT_NEAR(p.y, q.y, 1e-3);
  }
}

// In the expected product, a point is turned about X first, then about Y (kazmath takes radians
// here), then shifted by minus the anchor (10, 5), then rotated about Z, then moved to the
// position.
TEST_F(NodeTransformTest, RotationsAboutXAndYFollowTheAnchorOffset) {
  Node* node = Node::create();
  node->setContentSize(Size(20, 10));
  node->setAnchorPoint(Point(0.5f, 0.5f));
  node->setPosition(30, 40);
  node->setRotation3D({25, 35, 10});
  kmMat4 rotY, rotX;
  kmMat4RotationY(&rotY, 35 * kPi / 180);
  kmMat4RotationX(&rotX, 25 * kPi / 180);
  expectMatrixNear(node->getNodeToParentTransform(),
                   product({translation(30, 40), rotationZ(10), translation(-10, -5), rotY, rotX}));
  // The stored degrees come back exactly as set, so exact equality is checked rather than a
  // tolerance.
  const kmVec3 rotation = node->getRotation3D();
  EXPECT_EQ(rotation.x, 25);
  EXPECT_EQ(rotation.y, 35);
  EXPECT_EQ(rotation.z, 10);
}

TEST_F(NodeTransformTest, AdditionalAndExplicitTransforms) {
  Node* node = Node::create();
  node->setScale(2);
  // The expected matrix treats this value as a translation by (5, 0). It sits to the right of the
  // scale, so a point is shifted by 5 before being scaled by 2.
  node->setAdditionalTransform(kite::AffineTransform{1, 0, 0, 1, 5, 0});
  expectMatrixNear(node->getNodeToParentTransform(),
                   product({scaling(2, 2, 2), translation(5, 0)}));
  // Passing a null matrix clears the additional transform, leaving only the scale.
  node->setAdditionalTransform(static_cast<const kmMat4*>(nullptr));
  expectMatrixNear(node->getNodeToParentTransform(), scaling(2, 2, 2));

  const kmMat4 fixed = translation(1, 2, 3);
  // An explicitly set matrix is returned unchanged, and the parent-to-node transform is its
  // inverse.
  node->setNodeToParentTransform(fixed);
  expectMatrixNear(node->getNodeToParentTransform(), fixed);
  expectMatrixNear(node->getParentToNodeTransform(), translation(-1, -2, -3));
  // After the rebuild, y is 0 because setNodeToParentTransform never changed the stored position,
  // and no trace of the fixed (1, 2, 3) remains.
  node->setPositionX(9);  // any change rebuilds it
  expectMatrixNear(node->getNodeToParentTransform(),
                   product({translation(9, 0), scaling(2, 2, 2)}));
}

TEST_F(NodeTransformTest, NestedTransformsComposeIntoWorldSpace) {
  Node* root = Node::create();
  Node* parent = Node::create();
  RecordingNode* child = RecordingNode::create("child", &log);
  root->addChild(parent);
  parent->addChild(child);
  root->setPosition(100, 50);
  parent->setContentSize(Size(40, 20));
  parent->setAnchorPoint(Point(0.5f, 0.5f));
  parent->setPosition(20, 10);
  parent->setRotation(-30);
  parent->setScale(2, 1.5f);
  child->setContentSize(Size(10, 10));
  child->setAnchorPoint(Point(1, 0));
  child->setPosition(5, 5);
  child->setSkewX(15);
  child->setRotation(60);

  // The root has a zero content size, so its anchor offset is zero. The parent's anchor is (20,
  // 10) of 40 x 20, and the child's is (10, 0) of 10 x 10, which gives the trailing translations
  // below.
  const kmMat4 rootLocal = translation(100, 50);
  const kmMat4 parentLocal =
      product({translation(20, 10), rotationZ(-30), scaling(2, 1.5f), translation(-20, -10)});
  const kmMat4 childLocal =
      product({translation(5, 5), rotationZ(60), skewing(15, 0), translation(-10, 0)});
  // World is root, then parent, then child, so the child's local transform is applied to a point
  // first.
  const kmMat4 world = product({rootLocal, parentLocal, childLocal});
  expectMatrixNear(child->getNodeToWorldTransform(), world);

  // visit hands draw the same matrix.
  root->visit(nullptr, identity(), true);
  expectMatrixNear(child->drawnTransform, world);

  // The affine chain agrees with the matrix chain.
  const Point viaAffine =
      PointApplyAffineTransform(Point(3, 4), child->getNodeToWorldAffineTransform());
  const Point viaMatrix = PointApplyTransform(Point(3, 4), world);
  EXPECT_NEAR(viaAffine.x, viaMatrix.x, 1e-3);
  EXPECT_NEAR(viaAffine.y, viaMatrix.y, 1e-3);

  // Round trips through world space.
  for (const Point& p : {Point(0, 0), Point(3, 4), Point(-12.5f, 7)}) {
    // Each conversion pair must round-trip exactly (within rounding). The AR variants measure
    // relative to the anchor, as the check after this loop shows.
    const Point there = child->convertToWorldSpace(p);
    const Point back = child->convertToNodeSpace(there);
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
    const Point ar = child->convertToNodeSpaceAR(child->convertToWorldSpaceAR(p));
    EXPECT_NEAR(ar.x, p.x, 1e-3);
    EXPECT_NEAR(ar.y, p.y, 1e-3);
    const Point affineBack =
        PointApplyAffineTransform(there, child->getWorldToNodeAffineTransform());
    EXPECT_NEAR(affineBack.x, p.x, 1e-3);
    EXPECT_NEAR(affineBack.y, p.y, 1e-3);
  }

  // The anchor maps onto the node's position in the parent, and back to (0, 0) with AR.
  const Point anchorInWorld = parent->convertToWorldSpace(child->getPosition());
  const Point zero = child->convertToNodeSpaceAR(anchorInWorld);
  EXPECT_NEAR(zero.x, 0, 1e-3);
  EXPECT_NEAR(zero.y, 0, 1e-3);

  // The world-to-node transform always reflects the current ancestors.
  root->setPosition(0, 0);
  const Point moved = child->convertToNodeSpace(Point(0, 0));
  const Point expected = PointApplyTransform(Point(0, 0), [&] {
    kmMat4 inverse, w = product({parentLocal, childLocal});
    kmMat4Inverse(&inverse, &w);
    return inverse;
  }());
  EXPECT_NEAR(moved.x, expected.x, 1e-3);
  EXPECT_NEAR(moved.y, expected.y, 1e-3);
}

TEST_F(NodeTransformTest, InverseFollowsTheLatestPosition) {
  Node* node = Node::create();
  node->setRotation(30);
  node->setPosition(4, 5);
  (void)node->getParentToNodeTransform();
  node->setPosition(-7, 2);
  kmMat4 check;
  kmMat4Multiply(&check, &node->getParentToNodeTransform(), &node->getNodeToParentTransform());
  expectMatrixNear(check, identity());
}

TEST_F(NodeTransformTest, SettersRaiseTheFlagsOnlyOnChange) {
  RecordingNode* node = RecordingNode::create("node", &log);
  node->setScaleX(2);
  // The visit clears the flags raised by setScaleX, so the checks below start from false.
  node->visit(nullptr, identity(), false);
  ASSERT_FALSE(node->transformUpdatedFlag());

  // Each call here re-sets the current value (scale X 2, position and rotation at their defaults).
  // Hiding the node does not raise the flag either, whereas showing it again does.
  node->setScaleX(2);
  node->setPosition(Point(0, 0));
  node->setVisible(false);
  node->setRotation(0);
  EXPECT_FALSE(node->transformUpdatedFlag());

  node->setVisible(true);
  EXPECT_TRUE(node->transformUpdatedFlag());
  node->visit(nullptr, identity(), false);

  node->setScale(2);  // X already 2: Y and Z change
  EXPECT_TRUE(node->transformUpdatedFlag());
  EXPECT_EQ(node->getScaleY(), 2);
  EXPECT_EQ(node->getScaleZ(), 2);
  node->visit(nullptr, identity(), false);

  node->setPosition3D({0, 0, 4});  // only z changes
  EXPECT_TRUE(node->transformDirtyFlag());
  // mat[14] is the z translation in kazmath's column-major layout.
  EXPECT_FLOAT_EQ(node->getNodeToParentTransform().mat[14], 4);
  EXPECT_EQ(node->getGlobalZOrder(), 0);  // setPosition3D leaves the global z alone
  // setPositionZ also writes the global z order and the vertex z, both to 6.
  node->setPositionZ(6);
  EXPECT_EQ(node->getGlobalZOrder(), 6);
  EXPECT_EQ(node->getVertexZ(), 6);
}

TEST_F(NodeTransformTest, ScaleIsTheSmallerAxis) {
  Node* node = Node::create();
  // Both orders give 2, so the result depends on which axis is smaller, not on whether it is X or
  // Y.
  node->setScale(2, 3);
  EXPECT_EQ(node->getScale(), 2);
  node->setScale(3, 2);
  EXPECT_EQ(node->getScale(), 2);
}

TEST_F(NodeTransformTest, BoundingBoxIsAxisAlignedInTheParent) {
  Node* node = Node::create();
  node->setContentSize(Size(100, 50));
  node->setPosition(10, 20);
  node->setRotation(90);
  // A clockwise quarter turn maps (x, y) to (y, -x). The corners (0, 0), (100, 0), (0, 50) and
  // (100, 50) land on x 0..50 and y -100..0. Adding the position (10, 20) gives origin (10, -80)
  // and size 50 x 100.
  const kite::Rect box = node->getBoundingBox();
  EXPECT_NEAR(box.origin.x, 10, 1e-3);
  EXPECT_NEAR(box.origin.y, -80, 1e-3);
  EXPECT_NEAR(box.size.width, 50, 1e-3);
  EXPECT_NEAR(box.size.height, 100, 1e-3);
}

}  // namespace
