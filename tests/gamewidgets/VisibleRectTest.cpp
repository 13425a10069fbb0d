// Placement on the visible screen: the rectangle and its anchors as the visible area changes,
// and nodes placed against one another.
#include <gtest/gtest.h>

#include "game/widgets/VisibleRect.h"
#include "kite/2d/Node.h"
#include "kite/platform/GLView.h"
#include "ui/UiFixture.h"

namespace {

using kite::Point;
using kite::Size;

class VisibleRectTest : public test::UiSceneTest {
 protected:
  void SetUp() override {
    test::UiSceneTest::SetUp();
    if (_view) _view->setDesignResolutionSize(960, 640, kite::ResolutionPolicy::EXACT_FIT);
  }
  // A node of the given content size, anchor and position (no parent).
  static kite::Node* box(const Size& size, const Point& anchor, const Point& position) {
    auto* node = kite::Node::create();
    node->setContentSize(size);
    node->setAnchorPoint(anchor);
    node->setPosition(position);
    return node;
  }
};

TEST_F(VisibleRectTest, RectangleAndAnchorsReachOnePointBeyondTheVisibleArea) {
  const kite::Rect rect = VisibleRect::rect();
  EXPECT_EQ(rect.origin, Point(-1, -1));
  EXPECT_EQ(rect.size, Size(962, 642));
  const struct {
    const char* name;
    Point (*anchor)();
    Point expected;
  } anchors[] = {
      {"center", VisibleRect::center, {480, 320}},
      {"top", VisibleRect::top, {480, 641}},
      {"topRight", VisibleRect::topRight, {961, 641}},
      {"right", VisibleRect::right, {961, 320}},
      {"bottomRight", VisibleRect::bottomRight, {961, -1}},
      {"bottom", VisibleRect::bottom, {480, -1}},
      {"bottomLeft", VisibleRect::bottomLeft, {-1, -1}},
      {"left", VisibleRect::left, {-1, 320}},
      {"topLeft", VisibleRect::topLeft, {-1, 641}},
  };
  for (const auto& a : anchors) EXPECT_EQ(a.anchor(), a.expected) << a.name;
}

TEST_F(VisibleRectTest, RectangleFollowsTheVisibleArea) {
  EXPECT_EQ(VisibleRect::center(), Point(480, 320));
  // Another design: the anchors follow instead of keeping the first answer.
  _view->setDesignResolutionSize(400, 200, kite::ResolutionPolicy::EXACT_FIT);
  EXPECT_EQ(VisibleRect::rect().size, Size(402, 202));
  EXPECT_EQ(VisibleRect::topRight(), Point(401, 201));
  // A design whose visible area is offset (wider screen than design, no border).
  _view->setFrameSize(160, 80);
  _view->setDesignResolutionSize(100, 100, kite::ResolutionPolicy::NO_BORDER);
  const Point origin = kite::Director::getInstance()->getVisibleOrigin();
  const Size visible = kite::Director::getInstance()->getVisibleSize();
  ASSERT_GT(origin.y, 0);
  EXPECT_EQ(VisibleRect::bottomLeft(), Point(origin.x - 1, origin.y - 1));
  EXPECT_EQ(VisibleRect::rect().size, Size(visible.width + 2, visible.height + 2));
}

TEST_F(VisibleRectTest, ScaleFunctionsAreIdentities) {
  EXPECT_EQ(VisibleRect::SFGetScale(), 1.0f);
  EXPECT_EQ(VisibleRect::getScaleLength(2.5f), 2.5f);
  EXPECT_EQ(VisibleRect::autoFontSize(17), 17);
  EXPECT_EQ(VisibleRect::getScaleXY(Size(3, 4)), Point(1, 1));
  EXPECT_EQ(VisibleRect::sizeToFix(Size(3, 4), 9, 9), Size(3, 4));
  kite::Node* node = box(Size(10, 10), Point(0, 0), Point(0, 0));
  node->setScaleX(3);
  node->setScaleY(2);
  VisibleRect::autoScaleNode(node, Point(0.25f, 0.75f));
  EXPECT_EQ(node->getAnchorPoint(), Point(0.25f, 0.75f));
  EXPECT_EQ(node->getScaleX(), 1.0f);
  EXPECT_EQ(node->getScaleY(), 1.0f);
  // 960 × 640 is below the 640 × 960 design in height: scale 1; a tall area leaves it.
  node->setScale(3);
  VisibleRect::autoSizeNodeForSmall(node);
  EXPECT_EQ(node->getScale(), 1.0f);
  _view->setDesignResolutionSize(640, 960, kite::ResolutionPolicy::EXACT_FIT);
  node->setScale(3);
  VisibleRect::autoSizeNodeForSmall(node);
  EXPECT_EQ(node->getScale(), 3.0f);
  _view->setDesignResolutionSize(640, 959, kite::ResolutionPolicy::EXACT_FIT);
  VisibleRect::autoSizeNodeForSmall(node);
  EXPECT_EQ(node->getScale(), 1.0f);
}

TEST_F(VisibleRectTest, NodesPlacedAgainstATarget) {
  const struct {
    unsigned flags;
    Point expected;
  } cases[] = {
      {0x8 | 0x4, {50, 25}},       // left and bottom inside
      {0x100 | 0x20, {350, 225}},  // right of and above
      {0x10 | 0x2, {250, 175}},    // right and top inside
      {0x80 | 0x40, {-50, -25}},   // left of and below
      {0x2 | 0x4, {7, 175}},       // the first vertical bit wins; x unchanged
      {0x1 | 0x8, {50, 100}},      // centred, then left-aligned
      {0x200 | 0x400, {150, 100}}, {0x1, {150, 100}},
  };
  kite::Node* target = box(Size(300, 200), Point(0, 0), Point(0, 0));
  for (const auto& c : cases) {
    kite::Node* node = box(Size(100, 50), Point(0.5f, 0.5f), Point(7, 9));
    VisibleRect::relativePosition(node, target, c.flags);
    EXPECT_EQ(node->getPosition(), c.expected) << std::hex << c.flags;
  }
  // The offset is added; the bounding box counts the node's scale.
  kite::Node* node = box(Size(50, 25), Point(0.5f, 0.5f), Point(0, 0));
  node->setScale(2);
  VisibleRect::relativePosition(node, target, 0x8 | 0x4, Point(3, 4));
  EXPECT_EQ(node->getPosition(), Point(53, 29));
  // relativeCenterPoint moves down and left by half the content size.
  VisibleRect::relativeCenterPoint(node, target, 0x8 | 0x4);
  EXPECT_EQ(node->getPosition(), Point(25, 12.5f));
  // Null node or target: nothing moves.
  VisibleRect::relativePosition(nullptr, target);
  VisibleRect::relativePosition(node, nullptr);
  EXPECT_EQ(node->getPosition(), Point(25, 12.5f));
}

TEST_F(VisibleRectTest, PlacementInsideTheParentIsInItsSpace) {
  kite::Node* parent = box(Size(300, 200), Point(0, 0), Point(100, 40));
  parent->setScale(2);
  kite::Node* child = box(Size(100, 50), Point(0.5f, 0.5f), Point(0, 0));
  parent->addChild(child);
  // Left and bottom inside: the world point (150, 65) becomes ((150-100)/2, (65-40)/2).
  VisibleRect::relativePosition(child, parent, 0x8 | 0x4);
  EXPECT_EQ(child->getPosition(), Point(25, 12.5f));
  // Only the axes a set bit touches are converted.
  child->setPosition(Point(1, 2));
  VisibleRect::relativePosition(child, parent, 0x8);
  EXPECT_EQ(child->getPosition(), Point(25, 2));
}

TEST_F(VisibleRectTest, NodeSizeWidensOverChildren) {
  kite::Node* node = box(Size(30, 20), Point(0, 0), Point(0, 0));
  EXPECT_EQ(VisibleRect::nodeSize(node), Size(30, 20));
  node->addChild(box(Size(10, 10), Point(0, 0), Point(-5, 40)));
  node->addChild(box(Size(10, 10), Point(0.5f, 0.5f), Point(50, 0)));
  // Corners from (0, 0): x from -5 to 55, y from -5 to 50.
  EXPECT_EQ(VisibleRect::nodeSize(node), Size(60, 55));
  EXPECT_EQ(VisibleRect::nodeSize(nullptr), Size(0, 0));
}

}  // namespace
