// The widget base: defaults, sizing and placing against the parent, colour hand-over,
// layout parameters, cloning and the tree searches.
#include <gtest/gtest.h>

#include <string>

#include "director/DirectorFixture.h"
#include "kite/2d/Node.h"
#include "kite/ui/Helper.h"
#include "kite/ui/Layout.h"
#include "kite/ui/LayoutParameter.h"
#include "kite/ui/Widget.h"

namespace {

using kite::Color3B;
using kite::Node;
using kite::Point;
using kite::Size;
using kite::ui::Helper;
using kite::ui::Layout;
using kite::ui::LayoutParameter;
using kite::ui::LinearLayoutParameter;
using kite::ui::Margin;
using kite::ui::RelativeLayoutParameter;
using kite::ui::Widget;

// A widget with a renderer size of its own, as the concrete widgets have.
class SizedRendererWidget : public Widget {
 public:
  static SizedRendererWidget* create(const Size& rendererSize) {
    auto* widget = new SizedRendererWidget(rendererSize);
    return kite::autoreleasedOrNull(widget, widget->init());
  }
  // A fixed size stands in for a loaded image, so the ignored-size rules can be checked on the
  // base widget.
  const Size& getVirtualRendererSize() const override { return _rendererSize; }

 protected:
  explicit SizedRendererWidget(const Size& size) : _rendererSize(size) {}
  // Cloning builds another widget of this class with the same renderer size before the base copies
  // the rest.
  Widget* createCloneInstance() override { return create(_rendererSize); }
  Size _rendererSize;
};

class WidgetTest : public test::DirectorFixture {
 protected:
  // A running root widget of the given size, exited by TearDown.
  Widget* runningRoot(const Size& size) {
    Widget* root = Widget::create();
    root->ignoreContentAdaptWithSize(false);
    root->setSize(size);
    root->retain();
    root->onEnter();
    _roots.push_back(root);
    return root;
  }
  void TearDown() override {
    for (Widget* root : _roots) {
      root->onExit();
      root->release();
    }
    DirectorFixture::TearDown();
  }
  std::vector<Widget*> _roots;
};

TEST_F(WidgetTest, NewWidgetHasTheDefaultsOfInit) {
  Widget* widget = Widget::create();
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isIgnoreContentAdaptWithSize());
  EXPECT_EQ(widget->getSize(), Size(0, 0));
  EXPECT_EQ(widget->getAnchorPoint(), Point(0.5f, 0.5f));
  EXPECT_STREQ(widget->getName(), "default");
  EXPECT_EQ(widget->getBrightStyle(), kite::ui::BRIGHT_NORMAL);
  EXPECT_EQ(widget->getDescription(), "Widget");
  EXPECT_EQ(widget->getWidgetType(), kite::ui::WIDGET_PLAIN);
  Layout* layout = Layout::create();
  EXPECT_EQ(layout->getDescription(), "Layout");
  EXPECT_EQ(layout->getWidgetType(), kite::ui::WIDGET_CONTAINER);
  EXPECT_FALSE(layout->isIgnoreContentAdaptWithSize());
  EXPECT_EQ(layout->getAnchorPoint(), Point(0, 0));
}

TEST_F(WidgetTest, IgnoredSizeFollowsTheRendererUntilAdaptationIsOff) {
  SizedRendererWidget* widget = SizedRendererWidget::create(Size(30, 20));
  // While adaptation is ignored, the custom size is stored, but getSize reports the renderer's 30
  // × 20.
  widget->setSize(Size(100, 50));
  EXPECT_EQ(widget->getSize(), Size(30, 20));
  EXPECT_EQ(widget->getCustomSize(), Size(100, 50));
  widget->ignoreContentAdaptWithSize(false);
  // Turning adaptation off applies the stored 100 × 50 to both size and content size.
  EXPECT_EQ(widget->getSize(), Size(100, 50));
  EXPECT_EQ(widget->getContentSize(), Size(100, 50));
  widget->ignoreContentAdaptWithSize(true);
  EXPECT_EQ(widget->getSize(), Size(30, 20));
}

TEST_F(WidgetTest, PercentSizesAndPositionsFollowTheParent) {
  struct Case {
    const char* what;
    Size parent;
    Point sizePercent;
    Point positionPercent;
    Size expectedSize;
    Point expectedPosition;
  };
  const Case cases[] = {
      {"half of 200 x 100", Size(200, 100), Point(0.5f, 0.5f), Point(0.25f, 0.75f), Size(100, 50),
       Point(50, 75)},
      {"whole", Size(64, 32), Point(1, 1), Point(1, 1), Size(64, 32), Point(64, 32)},
      {"zero parent", Size(0, 0), Point(0.5f, 0.5f), Point(0.5f, 0.5f), Size(0, 0), Point(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Widget* root = runningRoot(c.parent);
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setSizeType(kite::ui::SIZE_PERCENT);
    child->setSizePercent(c.sizePercent);
    child->setPositionType(kite::ui::POSITION_PERCENT);
    child->setPositionPercent(c.positionPercent);
    root->addChild(child);
    EXPECT_EQ(child->getSize(), c.expectedSize);
    EXPECT_EQ(child->getPosition(), c.expectedPosition);
    // A change of the parent's size runs down to the child.
    root->setSize(Size(c.parent.width * 2, c.parent.height * 2));
    EXPECT_EQ(child->getSize(), Size(c.expectedSize.width * 2, c.expectedSize.height * 2));
    EXPECT_EQ(child->getPosition(), Point(c.expectedPosition.x * 2, c.expectedPosition.y * 2));
  }
}

TEST_F(WidgetTest, PositionPercentIsKeptOnlyUnderAWidgetParent) {
  Widget* root = runningRoot(Size(200, 100));
  Widget* child = Widget::create();
  root->addChild(child);
  child->setPosition(Point(50, 25));
  // 50 / 200 and 25 / 100 both give 0.25.
  EXPECT_EQ(child->getPositionPercent(), Point(0.25f, 0.25f));

  Node* plain = Node::create();
  plain->setContentSize(Size(200, 100));
  plain->onEnter();
  Widget* underPlain = Widget::create();
  plain->addChild(underPlain);
  const Point before = underPlain->getPositionPercent();
  underPlain->setPosition(Point(50, 25));
  // Under a plain node, setting the position leaves the percent as it was.
  EXPECT_EQ(underPlain->getPositionPercent(), before);
  plain->onExit();

  // A parent without extent gives percents of 0, not a division by zero.
  root->setSize(Size(0, 100));
  child->setPosition(Point(50, 25));
  // A width of 0 gives an x percent of 0; the height of 100 still divides.
  EXPECT_EQ(child->getPositionPercent(), Point(0, 0));
  child->setSize(Size(10, 10));
  // 10 / 100 gives a y percent of 0.1, while x stays 0 against the zero width.
  EXPECT_EQ(child->getSizePercent(), Point(0, 0.1f));
}

TEST_F(WidgetTest, ColourAndOpacityStayWithTheWidgetAndDisableReachesWidgetChildren) {
  Widget* widget = Widget::create();
  Node* plain = Node::create();
  Widget* inner = Widget::create();
  widget->addChild(plain);
  widget->addChild(inner);
  widget->setColor(Color3B(10, 20, 30));
  widget->setOpacity(40);
  EXPECT_EQ(widget->getColor(), Color3B(10, 20, 30));
  EXPECT_EQ(widget->getOpacity(), 40);
  // The widget's colour and opacity stay with the widget: a plain child, and even the widget's own
  // displayed colour, stay white and opaque.
  EXPECT_EQ(plain->getColor(), Color3B::WHITE);
  EXPECT_EQ(plain->getDisplayedColor(), Color3B::WHITE);
  EXPECT_EQ(plain->getDisplayedOpacity(), 255);
  EXPECT_EQ(widget->getDisplayedColor(), Color3B::WHITE);

  // Disabling reaches widget children and enabling undoes it.
  widget->setEnabled(false);
  EXPECT_FALSE(inner->isEnabled());
  widget->setEnabled(true);
  EXPECT_TRUE(inner->isEnabled());
}

TEST_F(WidgetTest, OneLayoutParameterPerTypeTheNewOneReplacing) {
  Widget* widget = Widget::create();
  LinearLayoutParameter* first = LinearLayoutParameter::create();
  first->retain();
  widget->setLayoutParameter(first);
  // The count of 3 is ours, the pool's and the widget's.
  EXPECT_EQ(first->getReferenceCount(), 3);  // ours, the pool's, the widget's
  LinearLayoutParameter* second = LinearLayoutParameter::create();
  widget->setLayoutParameter(second);
  // A second parameter of the same type replaces the first and drops the widget's reference to it.
  EXPECT_EQ(first->getReferenceCount(), 2);
  EXPECT_EQ(widget->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_LINEAR), second);
  EXPECT_EQ(widget->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_RELATIVE), nullptr);
  // Type numbers the widget does not know give null.
  for (int unknown : {-1, 3, 1000}) EXPECT_EQ(widget->getLayoutParameter(unknown), nullptr);
  // A null parameter is ignored and the linear one stays.
  widget->setLayoutParameter(nullptr);
  EXPECT_EQ(widget->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_LINEAR), second);
  first->release();
}

TEST_F(WidgetTest, LayoutParametersCloneAndCopyTheirOwnFields) {
  // The constructor takes left, top, right and bottom in that order.
  const Margin margin(1, 2, 3, 4);
  EXPECT_EQ(margin.left, 1);
  EXPECT_EQ(margin.top, 2);
  EXPECT_EQ(margin.right, 3);
  EXPECT_EQ(margin.bottom, 4);

  RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
  relative->setAlign(12);
  relative->setRelativeToWidgetName("a");
  relative->setRelativeName("b");
  relative->setMargin(margin);
  relative->setPlaced(true);
  auto* copy = dynamic_cast<RelativeLayoutParameter*>(relative->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, relative);
  EXPECT_EQ(copy->getAlign(), 12);
  EXPECT_STREQ(copy->getRelativeToWidgetName(), "a");
  EXPECT_STREQ(copy->getRelativeName(), "b");
  EXPECT_TRUE(copy->getMargin().equals(margin));
  // The clone copies align, both names and margin, but not the placed flag.
  EXPECT_FALSE(copy->isPlaced());
  EXPECT_EQ(copy->getLayoutType(), kite::ui::LAYOUT_PARAMETER_RELATIVE);

  LinearLayoutParameter* linear = LinearLayoutParameter::create();
  linear->setGravity(6);
  LayoutParameter* plain = LayoutParameter::create();
  plain->setMargin(Margin(5, 6, 7, 8));
  // Copying from a plain parameter takes its margin but keeps the linear gravity and the linear
  // type.
  linear->copyProperties(plain);
  EXPECT_EQ(linear->getGravity(), 6);
  EXPECT_EQ(linear->getMargin().bottom, 8);
  EXPECT_EQ(linear->getLayoutType(), kite::ui::LAYOUT_PARAMETER_LINEAR);
}

TEST_F(WidgetTest, CloneCopiesWidgetChildrenButNoPlainNodes) {
  Widget* model = Widget::create();
  model->setName("model");
  model->setActionTag(9);
  model->setTag(3);
  model->setColor(Color3B(1, 2, 3));
  model->setPosition(Point(7, 8));
  model->setScaleX(2);
  model->ignoreContentAdaptWithSize(false);
  model->setSize(Size(40, 30));
  auto* parameter = RelativeLayoutParameter::create();
  parameter->setAlign(5);
  model->setLayoutParameter(parameter);
  for (const char* name : {"a", "b", "c"}) {
    Widget* child = Widget::create();
    child->setName(name);
    model->addChild(child);
  }
  model->addChild(Node::create());
  Layout* layoutChild = Layout::create();
  layoutChild->setName("layout");
  layoutChild->setBackGroundColorType(kite::ui::BG_COLOR_SOLID);
  layoutChild->addChild(Widget::create());
  model->addChild(layoutChild);

  Widget* copy = model->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->getName(), "model");
  EXPECT_EQ(copy->getActionTag(), 9);
  EXPECT_EQ(copy->getTag(), 3);
  EXPECT_EQ(copy->getColor(), Color3B(1, 2, 3));
  EXPECT_EQ(copy->getPosition(), Point(7, 8));
  EXPECT_EQ(copy->getScaleX(), 2);
  EXPECT_EQ(copy->getSize(), Size(40, 30));
  auto* copiedParameter = dynamic_cast<RelativeLayoutParameter*>(
      copy->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_RELATIVE));
  ASSERT_NE(copiedParameter, nullptr);
  EXPECT_NE(copiedParameter, parameter);
  EXPECT_EQ(copiedParameter->getAlign(), 5);
  // Three named widgets plus the layout make 4 children; the plain node is not copied.
  ASSERT_EQ(copy->getChildrenCount(), 4);
  EXPECT_STREQ(copy->getChildByName("c")->getName(), "c");
  auto* copiedLayout = dynamic_cast<Layout*>(copy->getChildByName("layout"));
  ASSERT_NE(copiedLayout, nullptr);
  EXPECT_NE(copiedLayout, layoutChild);
  EXPECT_EQ(copiedLayout->getBackGroundColorType(), kite::ui::BG_COLOR_SOLID);
  // The layout child is cloned as a new layout, with its background type and its own widget child.
  EXPECT_EQ(copiedLayout->getChildrenCount(), 1);
}

// The tree is root → a → deep, root → plain → hidden, and root → b, where b has the same name, tag
// and action tag as deep.
TEST_F(WidgetTest, HelperSearchesDepthFirstOverWidgetsOnly) {
  Widget* root = Widget::create();
  root->setName("root");
  Widget* a = Widget::create();
  a->setName("a");
  a->setTag(1);
  Widget* deep = Widget::create();
  deep->setName("deep");
  deep->setTag(2);
  deep->setActionTag(20);
  Widget* b = Widget::create();
  b->setName("deep");
  b->setTag(2);
  b->setActionTag(20);
  Node* plain = Node::create();
  Widget* hidden = Widget::create();
  hidden->setName("hidden");
  plain->addChild(hidden);
  root->addChild(a);
  a->addChild(deep);
  root->addChild(plain);
  root->addChild(b);

  struct Case {
    const char* what;
    Widget* found;
    Widget* expected;
  };
  const Case cases[] = {
      {"by name, pre-order first", Helper::seekWidgetByName(root, "deep"), deep},
      {"by name, below a plain node", Helper::seekWidgetByName(root, "hidden"), nullptr},
      {"by name, the root itself", Helper::seekWidgetByName(root, "root"), root},
      {"by tag", Helper::seekWidgetByTag(root, 2), deep},
      {"by action tag", Helper::seekActionWidgetByActionTag(root, 20), deep},
      {"by action tag, none", Helper::seekActionWidgetByActionTag(root, 21), nullptr},
      {"null root", Helper::seekWidgetByName(nullptr, "a"), nullptr},
      {"direct children only", root->getChildByName("deep"), b},
  };
  for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.what;

  // A fresh widget keeps the default name, so the root is found by it.
  Widget* unnamed = Widget::create();
  EXPECT_EQ(Helper::seekWidgetByName(unnamed, "default"), unnamed);
}

}  // namespace
