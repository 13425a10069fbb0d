// Layout placement (linear and relative executants), the parameters a layout supplies,
// its clipping switches and its scissor rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/DirectorFixture.h"
#include "kite/2d/DrawNode.h"
#include "kite/2d/Node.h"
#include "kite/ui/Layout.h"
#include "kite/ui/LayoutParameter.h"
#include "kite/ui/Widget.h"

namespace {

using kite::Node;
using kite::Point;
using kite::Rect;
using kite::Size;
using kite::ui::Layout;
using kite::ui::LinearLayoutParameter;
using kite::ui::Margin;
using kite::ui::RelativeLayoutParameter;
using kite::ui::Widget;

// A layout whose stencil node a test can see.
class StencilProbeLayout : public Layout {
 public:
  static StencilProbeLayout* create() {
    auto* layout = new StencilProbeLayout();
    return kite::autoreleasedOrNull(layout, layout->init());
  }
  // Exposes the protected `_clippingStencil`, so a test can see when the layout holds a stencil
  // node.
  kite::DrawNode* stencil() const { return _clippingStencil; }
};

class LayoutPlacementTest : public test::DirectorFixture {
 protected:
  static Layout* layoutOf(int type, const Size& size) {
    Layout* layout = Layout::create();
    layout->setLayoutType(type);
    layout->setSize(size);
    return layout;
  }
  static Widget* sizedChild(const Size& size, const Point& anchor) {
    Widget* child = Widget::create();
    // Turns off adaptation to content, so the size set next is the one the layout places by.
    child->ignoreContentAdaptWithSize(false);
    child->setSize(size);
    child->setAnchorPoint(anchor);
    return child;
  }
  // Null when the child has no linear parameter, as the absolute-layout test expects for its
  // child.
  static LinearLayoutParameter* linearOf(Widget* child) {
    return dynamic_cast<LinearLayoutParameter*>(
        child->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_LINEAR));
  }
  static RelativeLayoutParameter* relativeOf(Widget* child) {
    return dynamic_cast<RelativeLayoutParameter*>(
        child->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_RELATIVE));
  }
  // Marks the layout for placement and then places it at once, so positions can be read without
  // ticking a frame.
  static void place(Layout* layout) {
    layout->requestDoLayout();
    layout->doLayout();
  }
  // A relative child of 10 × 10 (anchor (0, 0)) with its align, names and margin.
  static Widget* relativeChild(Layout* layout, int align, const char* name, const char* to,
                               const Margin& margin = Margin()) {
    // Anchor (0, 0), so every expected position for these children is their bottom-left corner.
    Widget* child = sizedChild(Size(10, 10), Point(0, 0));
    layout->addChild(child);
    RelativeLayoutParameter* parameter = relativeOf(child);
    parameter->setAlign(align);
    parameter->setRelativeName(name);
    parameter->setRelativeToWidgetName(to);
    parameter->setMargin(margin);
    return child;
  }
};

TEST_F(LayoutPlacementTest, VerticalColumnFromTheTopWithGravityAndMargins) {
  Layout* layout = layoutOf(kite::ui::LAYOUT_LINEAR_VERTICAL, Size(100, 200));
  Widget* first = sizedChild(Size(50, 40), Point(0.5f, 0.5f));
  Widget* second = sizedChild(Size(50, 40), Point(0.5f, 0.5f));
  layout->addChild(first);
  layout->addChild(second);
  for (Widget* child : {first, second}) {
    ASSERT_NE(linearOf(child), nullptr) << "the layout supplies the parameter";
    linearOf(child)->setGravity(kite::ui::LINEAR_GRAVITY_CENTER_HORIZONTAL);
    linearOf(child)->setMargin(Margin(0, 10, 0, 5));
  }
  place(layout);
  // Placing starts at the top of 200. The first centre is 200 − top margin 10 − half of 40 = 170.
  // Its bottom is 150; less its bottom margin 5 and the second's top margin 10, that gives 135, so
  // the second's centre is 135 − 20 = 115. The x of 50 is the middle of 100.
  EXPECT_EQ(first->getPosition(), Point(50, 170));
  EXPECT_EQ(second->getPosition(), Point(50, 115));

  // Across the column, by gravity.
  struct Case {
    int gravity;
    float x;
  };
  // For the 50-wide child with anchor 0.5, x 25 puts it flush left (0 + 25), 75 flush right (100 −
  // 25), and 50 in the middle.
  for (const Case& c : {Case{0, 25}, Case{1, 25}, Case{3, 75}, Case{6, 50}, Case{4, 25}}) {
    linearOf(first)->setGravity(c.gravity);
    place(layout);
    EXPECT_EQ(first->getPositionX(), c.x) << "gravity " << c.gravity;
  }
}

TEST_F(LayoutPlacementTest, HorizontalRowByGravityAndAScaledChildTakesTwiceItsSize) {
  Layout* row = layoutOf(kite::ui::LAYOUT_LINEAR_HORIZONTAL, Size(200, 100));
  Widget* child = sizedChild(Size(30, 20), Point(0, 0));
  Widget* next = sizedChild(Size(30, 20), Point(0, 0));
  row->addChild(child);
  row->addChild(next);
  linearOf(child)->setMargin(Margin(3, 4, 5, 6));
  struct Case {
    int gravity;
    Point position;
  };
  // The child is 30 × 20 at anchor (0, 0) with margin (3, 4, 5, 6). x is the left margin 3 in
  // every case, and y 76 is 100 − top margin 4 − height 20.
  for (const Case& c : {Case{4, Point(3, -4)}, Case{5, Point(3, 36)}, Case{2, Point(3, 76)},
                        Case{0, Point(3, 76)}}) {
    linearOf(child)->setGravity(c.gravity);
    place(row);
    EXPECT_EQ(child->getPosition(), c.position) << "gravity " << c.gravity;
  }
  // The next one starts at the right edge plus the right margin.
  EXPECT_EQ(next->getPositionX(), 3 + 30 + 5);
  // Scaled by 2 the child takes 60 in width, so next moves from 38 to 3 + 60 + 5 = 68.
  child->setScale(2);
  place(row);
  EXPECT_EQ(next->getPositionX(), 3 + 60 + 5);

  // In a column too.
  Layout* column = layoutOf(kite::ui::LAYOUT_LINEAR_VERTICAL, Size(100, 200));
  Widget* big = sizedChild(Size(10, 10), Point(0.5f, 0.5f));
  Widget* small = sizedChild(Size(10, 10), Point(0.5f, 0.5f));
  // Once scaled, big is 20 × 20 with a centred anchor: its centre is 200 − 10 = 190 and its bottom
  // 180, so small's centre is 180 − 5 = 175.
  big->setScale(2);
  column->addChild(big);
  column->addChild(small);
  place(column);
  EXPECT_EQ(big->getPositionY(), 190);
  EXPECT_EQ(small->getPositionY(), 175);
}

TEST_F(LayoutPlacementTest, PlainNodesAndAbsoluteLayoutsLeavePositionsAlone) {
  for (int type : {kite::ui::LAYOUT_LINEAR_VERTICAL, kite::ui::LAYOUT_LINEAR_HORIZONTAL,
                   kite::ui::LAYOUT_RELATIVE}) {
    Layout* layout = layoutOf(type, Size(100, 100));
    // A plain Node, not a Widget, is expected to keep its position under every layout type.
    Node* plain = Node::create();
    plain->setPosition(Point(7, 9));
    layout->addChild(plain);
    place(layout);
    EXPECT_EQ(plain->getPosition(), Point(7, 9)) << "type " << type;
  }
  Layout* absolute = layoutOf(kite::ui::LAYOUT_ABSOLUTE, Size(100, 100));
  Widget* child = sizedChild(Size(10, 10), Point(0, 0));
  child->setPosition(Point(33, 44));
  absolute->addChild(child);
  place(absolute);
  EXPECT_EQ(child->getPosition(), Point(33, 44));
  EXPECT_EQ(child->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_LINEAR), nullptr);
  // Switching the type supplies the parameters to the children already there.
  absolute->setLayoutType(kite::ui::LAYOUT_RELATIVE);
  EXPECT_NE(relativeOf(child), nullptr);
}

TEST_F(LayoutPlacementTest, RelativeAlignAgainstTheParent) {
  const Margin margin(1, 2, 3, 4);
  struct Case {
    int align;
    Point position;
  };
  const Case cases[] = {
      {0, Point(1, 88)}, {1, Point(1, 88)},  {2, Point(40, 88)}, {3, Point(77, 88)},
      {4, Point(1, 45)}, {5, Point(40, 45)}, {6, Point(77, 45)}, {7, Point(1, 4)},
      {8, Point(40, 4)}, {9, Point(77, 4)},  {22, Point(0, 0)},  {-1, Point(0, 0)},
  };
  // The 20 × 10 child in 100 × 100 has margin (1, 2, 3, 4). For x, 1 is the left margin, 40 is
  // (100 − 20) / 2 and 77 is 100 − 20 − 3. For y, 88 is 100 − 10 − 2, 45 is (100 − 10) / 2 and 4
  // is the bottom margin. The values 22 and −1 are expected to leave the child at (0, 0).
  for (const Case& c : cases) {
    Layout* layout = layoutOf(kite::ui::LAYOUT_RELATIVE, Size(100, 100));
    Widget* child = sizedChild(Size(20, 10), Point(0, 0));
    layout->addChild(child);
    relativeOf(child)->setAlign(c.align);
    relativeOf(child)->setMargin(margin);
    place(layout);
    EXPECT_EQ(child->getPosition(), c.position) << "align " << c.align;
  }
}

TEST_F(LayoutPlacementTest, RelativeAlignAgainstAReferenceInAnyChildOrder) {
  struct Case {
    int align;
    Point position;
  };
  // The reference: 20 × 20 in the centre of 100 × 100, so at (40, 40).
  const Case cases[] = {
      {10, Point(40, 60)}, {11, Point(45, 60)}, {12, Point(50, 60)}, {13, Point(30, 50)},
      {14, Point(30, 45)}, {15, Point(30, 40)}, {16, Point(60, 50)}, {17, Point(60, 45)},
      {18, Point(60, 40)}, {19, Point(40, 30)}, {20, Point(45, 30)}, {21, Point(50, 30)},
  };
  // Each child is 10 × 10 with no margin, set against the reference box 40..60. Above it y = 60,
  // below it y = 40 − 10 = 30, to its left x = 40 − 10 = 30, to its right x = 60. Along that side
  // the child lines up with the reference's start (40), middle (40 + (20 − 10) / 2 = 45) or end
  // (60 − 10 = 50).
  for (const Case& c : cases) {
    Layout* layout = layoutOf(kite::ui::LAYOUT_RELATIVE, Size(100, 100));
    // Listed before its reference: placed in the second pass.
    Widget* child = relativeChild(layout, c.align, "child", "ref");
    Widget* reference = sizedChild(Size(20, 20), Point(0, 0));
    layout->addChild(reference);
    relativeOf(reference)->setAlign(5);
    relativeOf(reference)->setRelativeName("ref");
    place(layout);
    EXPECT_EQ(reference->getPosition(), Point(40, 40));
    EXPECT_EQ(child->getPosition(), c.position) << "align " << c.align;
  }
}

TEST_F(LayoutPlacementTest, MissingReferencesAndCyclesEndAtTheOrigin) {
  Layout* layout = layoutOf(kite::ui::LAYOUT_RELATIVE, Size(100, 100));
  const Margin margin(1, 2, 3, 4);
  Widget* orphan = relativeChild(layout, 10, "orphan", "nobody", margin);
  // a and b name each other as reference; a is expected to end up where a missing reference would
  // put it.
  Widget* a = relativeChild(layout, 10, "a", "b", margin);
  Widget* b = relativeChild(layout, 19, "b", "a", margin);
  Widget* self = relativeChild(layout, 12, "self", "self", margin);
  Widget* afterA = relativeChild(layout, 16, "afterA", "a");
  place(layout);
  // As for a missing reference: (0, 0) plus the margin of the code.
  EXPECT_EQ(orphan->getPosition(), Point(1, 4));
  EXPECT_EQ(a->getPosition(), Point(1, 4));
  // The x of −3 is the origin less the right margin 3; the y of 4 is the bottom margin.
  EXPECT_EQ(self->getPosition(), Point(-3, 4));
  // b waited for a, which was then placed: b is placed against it.
  EXPECT_EQ(b->getPosition(), Point(1 + 1, 4 - 10 - 2));
  // afterA has no margin. It starts at a's x of 1 plus a's width of 10, and its y of 4 matches
  // a's.
  EXPECT_EQ(afterA->getPosition(), Point(1 + 10, 4));
}

TEST_F(LayoutPlacementTest, ClippingTypeSwitchKeepsClippingOnWithTheStencilOnlyForType0) {
  StencilProbeLayout* layout = StencilProbeLayout::create();
  // With clipping turned on as made, the layout holds a stencil node. Switching to scissor drops
  // the node while clipping stays on, switching back makes it again, and turning clipping off
  // drops it.
  layout->setClippingEnabled(true);
  EXPECT_NE(layout->stencil(), nullptr);
  layout->setClippingType(kite::ui::LAYOUT_CLIPPING_SCISSOR);
  EXPECT_TRUE(layout->isClippingEnabled());
  EXPECT_EQ(layout->stencil(), nullptr);
  layout->setClippingType(kite::ui::LAYOUT_CLIPPING_STENCIL);
  EXPECT_NE(layout->stencil(), nullptr);
  layout->setClippingEnabled(false);
  EXPECT_EQ(layout->stencil(), nullptr);
}

TEST_F(LayoutPlacementTest, ScissorRectangleIsCutToTheEnclosingClippingLayouts) {
  Node* root = Node::create();
  Layout* outer = Layout::create();
  outer->setClippingType(kite::ui::LAYOUT_CLIPPING_SCISSOR);
  outer->setClippingEnabled(true);
  outer->setSize(Size(40, 40));
  outer->setPosition(Point(10, 10));
  Layout* inner = Layout::create();
  inner->setClippingType(kite::ui::LAYOUT_CLIPPING_SCISSOR);
  inner->setClippingEnabled(true);
  inner->setSize(Size(20, 20));
  inner->setPosition(Point(5, -10));  // partly below the outer one
  outer->addChild(inner);
  root->addChild(outer);

  // Outer sits at (10, 10) under an unmoved root, so its rectangle is just its own 40 × 40 box.
  EXPECT_TRUE(outer->getClippingRect().equals(Rect(10, 10, 40, 40)));
  // Inner, at (5, −10) in outer, covers world 15..35 by 0..20. Cut to outer's 10..50 box, that
  // leaves x 15 with width 20 and y 10 with height 10.
  EXPECT_TRUE(inner->getClippingRect().equals(Rect(15, 10, 20, 10)));
  // Moved after it was computed: no stale rectangle.
  inner->setPosition(Point(30, 30));
  // At (30, 30) inner covers world 40..60; cut to outer's box, only 40..50 is left, so 10 × 10.
  EXPECT_TRUE(inner->getClippingRect().equals(Rect(40, 40, 10, 10)));
  outer->setPosition(Point(0, 0));
  // With outer at the origin, inner covers 30..50; cut to outer's 0..40, that leaves 30..40.
  EXPECT_TRUE(inner->getClippingRect().equals(Rect(30, 30, 10, 10)));
  // Wholly outside: an empty rectangle.
  inner->setPosition(Point(100, 100));
  // At (100, 100) inner covers 100..120, which misses outer's 0..40 on both axes.
  EXPECT_EQ(inner->getClippingRect().size.width, 0);
  // A centred anchor clips to the layout's own box.
  Layout* centred = Layout::create();
  centred->setClippingEnabled(true);
  centred->setSize(Size(20, 10));
  centred->setAnchorPoint(Point(0.5f, 0.5f));
  centred->setPosition(Point(40, 40));
  root->addChild(centred);
  // Anchor 0.5 on a 20 × 10 layout at (40, 40) puts its box at 30..50 by 35..45.
  EXPECT_TRUE(centred->getClippingRect().equals(Rect(30, 35, 20, 10)));
}

}  // namespace
