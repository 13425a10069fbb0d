// Colour and opacity cascading through a tree.
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "kite/2d/ProtectedNode.h"

namespace {

using kite::Color3B;
using kite::Node;

// Counts updateColor calls, the hook drawing subclasses use.
class TintedNode : public Node {
 public:
  // Autoreleased like the engine's own create functions, so the test fixture's pool frees it.
  static TintedNode* create() {
    auto* node = new TintedNode();
    node->autorelease();
    return node;
  }
  int colorUpdates = 0;

 protected:
  // This does not call the base, so the count only records how often a colour or opacity change
  // reached this node.
  void updateColor() override { ++colorUpdates; }
};

class NodeColorTest : public test::NodeTest {};

// The displayed opacity is the node's own opacity times the parent's displayed opacity over 255,
// truncated.
TEST_F(NodeColorTest, CascadedOpacityMultipliesAndTruncates) {
  Node* parent = Node::create();
  Node* child = Node::create();
  parent->addChild(child);
  parent->setCascadeOpacityEnabled(true);
  parent->setOpacity(128);
  // 255 * 128 / 255 = 128.
  EXPECT_EQ(child->getDisplayedOpacity(), 128);
  // The real opacity stays at 255; only the displayed value is scaled.
  EXPECT_EQ(child->getOpacity(), 255);

  child->setOpacity(100);
  EXPECT_EQ(child->getDisplayedOpacity(), 50);  // 100 * 128 / 255 = 50.2

  // Switching off resets both the children and the parent to their real opacities.
  Node* grandparent = Node::create();
  grandparent->addChild(parent);
  grandparent->setCascadeOpacityEnabled(true);
  grandparent->setOpacity(51);
  EXPECT_EQ(parent->getDisplayedOpacity(), 25);  // 128 * 51 / 255 = 25.6
  EXPECT_EQ(child->getDisplayedOpacity(), 9);    // 100 * 25 / 255 = 9.8
  parent->setCascadeOpacityEnabled(false);
  // The parent falls back to its real 128 even though the grandparent still cascades 51.
  EXPECT_EQ(parent->getDisplayedOpacity(), 128);
  EXPECT_EQ(child->getDisplayedOpacity(), 100);
}

// With no cascading ancestor, each displayed opacity equals the node's real opacity.
TEST_F(NodeColorTest, OpacityStaysRealWithoutACascadingParent) {
  Node* parent = Node::create();
  Node* child = Node::create();
  parent->addChild(child);
  parent->setOpacity(10);
  child->setOpacity(200);
  EXPECT_EQ(child->getDisplayedOpacity(), 200);
  EXPECT_EQ(parent->getDisplayedOpacity(), 10);
}

// The colour is scaled per channel. For the parent: 200*255/255 = 200, 200*128/255 = 100.4 → 100,
// and 200*0/255 = 0.
TEST_F(NodeColorTest, CascadedColourTintsPerChannel) {
  Node* grandparent = Node::create();
  Node* parent = Node::create();
  Node* child = Node::create();
  grandparent->addChild(parent);
  parent->addChild(child);
  grandparent->setCascadeColorEnabled(true);
  parent->setCascadeColorEnabled(true);
  grandparent->setColor(Color3B(255, 128, 0));
  parent->setColor(Color3B(200, 200, 200));
  EXPECT_EQ(parent->getDisplayedColor(), Color3B(200, 100, 0));
  child->setColor(Color3B(255, 255, 100));
  // 255*200/255 = 200, 255*100/255 = 100, and 100*0/255 = 0, so the child ends up with the same
  // tint.
  EXPECT_EQ(child->getDisplayedColor(), Color3B(200, 100, 0));

  // Off: the children get their real colours back; the parent keeps its parent's tint.
  parent->setCascadeColorEnabled(false);
  EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 255, 100));
  // The grandparent still cascades, so the parent's displayed colour keeps its tint.
  EXPECT_EQ(parent->getDisplayedColor(), Color3B(200, 100, 0));
}

// A child added to a parent that already cascades takes the parent's displayed values at once. It
// is white and 255 itself, so it shows them unchanged.
TEST_F(NodeColorTest, AddingAChildPushesTheCascadedValuesIntoIt) {
  Node* parent = Node::create();
  parent->setCascadeColorEnabled(true);
  parent->setCascadeOpacityEnabled(true);
  parent->setColor(Color3B(0, 255, 51));
  parent->setOpacity(51);
  TintedNode* child = TintedNode::create();
  parent->addChild(child);
  EXPECT_EQ(child->getDisplayedColor(), Color3B(0, 255, 51));
  EXPECT_EQ(child->getDisplayedOpacity(), 51);
  EXPECT_EQ(child->colorUpdates, 2);  // once for the colour, once for the opacity
}

// Protected children receive the cascade just like ordinary children. child gets 255 * 102 / 255 =
// 102.
TEST_F(NodeColorTest, ProtectedChildrenCascadeToo) {
  kite::ProtectedNode* widget = kite::ProtectedNode::create();
  Node* child = Node::create();
  Node* part = Node::create();
  widget->addChild(child);
  widget->addProtectedChild(part);
  widget->setCascadeOpacityEnabled(true);
  widget->setCascadeColorEnabled(true);
  part->setOpacity(200);
  widget->setOpacity(102);
  widget->setColor(Color3B(255, 0, 0));
  EXPECT_EQ(child->getDisplayedOpacity(), 102);
  EXPECT_EQ(part->getDisplayedOpacity(), 80);  // 200 * 102 / 255
  EXPECT_EQ(part->getDisplayedColor(), Color3B(255, 0, 0));

  widget->setCascadeOpacityEnabled(false);
  widget->setCascadeColorEnabled(false);
  EXPECT_EQ(child->getDisplayedOpacity(), 255);
  EXPECT_EQ(part->getDisplayedOpacity(), 200);
  // The part's real colour was never set, so it goes back to white.
  EXPECT_EQ(part->getDisplayedColor(), Color3B::WHITE);
}

}  // namespace
