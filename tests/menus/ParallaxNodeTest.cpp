// Parallax nodes: each child sits at offset + p × ratio − p for the node's absolute
// position p, updated when the node is visited.
#include <gtest/gtest.h>

#include "director/DirectorFixture.h"
#include "kite/2d/ParallaxNode.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/Renderer.h"

namespace {

using kite::Node;
using kite::ParallaxNode;
using kite::Point;

class ParallaxNodeTest : public test::DirectorFixture {
 protected:
  // Visits the tree from `root` as a frame would.
  void visit(Node* root) {
    kmMat4 identity;
    kmMat4Identity(&identity);
    root->visit(_director->getRenderer(), identity, true);
    _director->getRenderer()->render();
  }
};

TEST_F(ParallaxNodeTest, ChildrenMoveByTheirRatios) {
  ParallaxNode* parallax = ParallaxNode::create();
  Node* half = Node::create();
  Node* fixed = Node::create();
  Node* along = Node::create();
  parallax->addChild(half, 0, Point(0.5f, 1), Point(0, 0));
  parallax->addChild(fixed, 1, Point(0, 0), Point(10, 20));
  parallax->addChild(along, 2, Point(1, 1), Point(-5, 5));
  EXPECT_EQ(parallax->getParallaxArray()->num, 3);

  parallax->setPosition(100, 0);
  visit(parallax);
  EXPECT_EQ(half->getPosition(), Point(-50, 0));
  EXPECT_EQ(half->convertToWorldSpace(Point(0, 0)), Point(50, 0)) << "on screen at 50";
  EXPECT_EQ(fixed->convertToWorldSpace(Point(0, 0)), Point(10, 20)) << "fixed on screen";
  EXPECT_EQ(along->getPosition(), Point(-5, 5)) << "moves with the node";

  parallax->setPosition(40, -30);
  visit(parallax);
  // offset + p × ratio − p with p = (40, -30).
  EXPECT_EQ(half->getPosition(), Point(-20, 0));
  EXPECT_EQ(fixed->getPosition(), Point(-30, 50));
  EXPECT_EQ(along->getPosition(), Point(-5, 5));
}

TEST_F(ParallaxNodeTest, MovingAnAncestorCountsLikeMovingTheNode) {
  Node* world = Node::create();
  Node* layer = Node::create();
  ParallaxNode* parallax = ParallaxNode::create();
  Node* child = Node::create();
  world->addChild(layer);
  layer->addChild(parallax);
  parallax->addChild(child, 0, Point(0.25f, 0.5f), Point(3, 4));

  world->setPosition(60, 0);
  layer->setPosition(20, 40);
  parallax->setPosition(-40, 0);
  visit(world);
  // p = (40, 40): (3 + 10 - 40, 4 + 20 - 40).
  EXPECT_EQ(child->getPosition(), Point(-27, -16));

  // The same absolute position reached another way places the child the same.
  world->setPosition(0, 0);
  layer->setPosition(0, 0);
  parallax->setPosition(40, 40);
  child->setPosition(0, 0);
  visit(world);
  EXPECT_EQ(child->getPosition(), Point(0, 0)) << "p did not change: nothing is redone";
  layer->setPosition(0, 1);
  visit(world);
  EXPECT_EQ(child->getPosition(), Point(3 + 10 - 40, 4 + 20.5f - 41));
}

TEST_F(ParallaxNodeTest, ChildrenArePlacedWhenAddedAndTheStartPositionIsRemembered) {
  ParallaxNode* parallax = ParallaxNode::create();
  parallax->setPosition(-100, -100);
  Node* child = Node::create();
  parallax->addChild(child, 0, Point(0.5f, 0.5f), Point(1, 1));
  EXPECT_EQ(child->getPosition(), Point(51, 51)) << "placed at once";

  // (-100, -100) is where the node starts out counting from: the first visit sees no move.
  child->setPosition(7, 7);
  visit(parallax);
  EXPECT_EQ(child->getPosition(), Point(7, 7));
}

TEST_F(ParallaxNodeTest, ChildrenComeOnlyWithARatioAndLeaveWithTheirRecords) {
  ParallaxNode* parallax = ParallaxNode::create();
  Node* plain = Node::create();
  parallax->addChild(plain);
  parallax->addChild(plain, 3);
  parallax->addChild(plain, 3, 9);
  EXPECT_EQ(parallax->getChildrenCount(), 0);
  EXPECT_EQ(plain->getParent(), nullptr);

  Node* a = Node::create();
  Node* b = Node::create();
  a->setTag(5);
  parallax->addChild(a, 2, Point(1, 1), Point(0, 0));
  parallax->addChild(b, 1, Point(1, 1), Point(0, 0));
  EXPECT_EQ(parallax->getChildByTag(5), a) << "added under its own tag";
  EXPECT_EQ(a->getLocalZOrder(), 2);

  // A node of another parent is refused before any record is made.
  Node* elsewhere = Node::create();
  Node::create()->addChild(elsewhere);
  parallax->addChild(elsewhere, 0, Point(1, 1), Point(0, 0));
  parallax->addChild(nullptr, 0, Point(1, 1), Point(0, 0));
  EXPECT_EQ(parallax->getParallaxArray()->num, 2);

  a->removeFromParent();
  ASSERT_EQ(parallax->getParallaxArray()->num, 1);
  EXPECT_EQ(static_cast<kite::PointObject*>(parallax->getParallaxArray()->arr[0])->getChild(), b);
  parallax->removeAllChildren();
  EXPECT_EQ(parallax->getParallaxArray()->num, 0);

  // Removed children are never touched again.
  parallax->setPosition(5, 5);
  visit(parallax);

  // A replaced record array is freed; null stands for an empty one.
  parallax->setParallaxArray(kite::ccArrayNew(2));
  parallax->setParallaxArray(nullptr);
  ASSERT_NE(parallax->getParallaxArray(), nullptr);
  EXPECT_EQ(parallax->getParallaxArray()->num, 0);
  EXPECT_EQ(parallax->getDescription(), "<ParallaxNode | Tag = -1>");
}

}  // namespace
