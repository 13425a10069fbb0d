// Synthetic touches through the GL view and the event dispatcher: the codes a widget
// reports, what it claims, its press looks, and the hand-over to its parent.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "kite/2d/Layer.h"
#include "kite/2d/Node.h"
#include "kite/ui/Layout.h"
#include "kite/ui/Widget.h"

namespace {

using kite::Point;
using kite::Size;
using kite::ui::Layout;
using kite::ui::TouchEventSelector;
using kite::ui::TouchEventType;
using kite::ui::Widget;

// The touch target: keeps the codes, and may remove the sender or its parent when the
// touch ends (a close button).
class TouchCodeJournal : public kite::Ref {
 public:
  // What onTouch does after recording a TOUCH_ENDED code. nothing is the default, so a plain
  // journal only records.
  enum class OnEnd { nothing, removeSender, removeParent };

  // Records every code first, so the end code is kept even when the widget is removed right after.
  // Only TOUCH_ENDED triggers a removal. removeParent takes the sender's parent out of its own
  // parent, and the sender goes with it.
  void onTouch(kite::Ref* sender, TouchEventType type) {
    codes.push_back(type);
    auto* widget = static_cast<Widget*>(sender);
    if (type != kite::ui::TOUCH_ENDED) return;
    if (onEnd == OnEnd::removeSender) widget->removeFromParent();
    if (onEnd == OnEnd::removeParent) widget->getParent()->removeFromParent();
  }
  // Registers this object and onTouch as a member selector, so the journal has to stay alive while
  // the widget can fire. The fixture releases it only after the base tear-down.
  void listenTo(Widget* widget) {
    widget->addTouchEventListener(this,
                                  static_cast<TouchEventSelector>(&TouchCodeJournal::onTouch));
  }

  // Kept as ints so tests can compare them with literal lists. As the tests read them, 0 is the
  // press, 1 each move, 2 the release and 3 a cancel.
  std::vector<int> codes;
  OnEnd onEnd = OnEnd::nothing;
};

// Journals its press hooks and the child information that reaches it; may take the focus
// away from a child that moves (as a scrolling container does).
class JournalingWidget : public Widget {
 public:
  // The only way to make one, since the constructor is protected. Every instance appends to the
  // same journal, which the caller owns. The init result is handed to autoreleasedOrNull together
  // with the widget.
  static JournalingWidget* create(std::vector<std::string>* journal) {
    auto* widget = new JournalingWidget(journal);
    return kite::autoreleasedOrNull(widget, widget->init());
  }
  // Logs each piece of child information as "child <state> <name>", leaving the name off for a
  // null sender. With takeFocusOnMove set, a move (state 1) unfocuses the child before the base
  // class sees it. The tests expect this to turn the child's release into a cancel. The base call
  // then passes the information on up.
  void checkChildInfo(int state, Widget* sender, const Point& point) override {
    _journal->push_back("child " + std::to_string(state) +
                        (sender ? " " + std::string(sender->getName()) : ""));
    if (takeFocusOnMove && state == 1) sender->setFocused(false);
    Widget::checkChildInfo(state, sender, point);
  }
  bool takeFocusOnMove = false;

 protected:
  // The journal is borrowed, not owned: it is the fixture's vector, which outlives every widget a
  // test makes.
  explicit JournalingWidget(std::vector<std::string>* journal) : _journal(journal) {}
  // Each press hook appends one word, so the journal shows the order of looks against the child
  // information.
  void onPressStateChangedToNormal() override { _journal->push_back("normal"); }
  void onPressStateChangedToPressed() override { _journal->push_back("pressed"); }
  void onPressStateChangedToDisabled() override { _journal->push_back("disabled"); }
  std::vector<std::string>* _journal;
};

// Touches pass through the view's coordinates in floats.
bool touchPointNear(const Point& a, const Point& b) {
  // Both axes must be within 0.01, so (40, 40.004) matches (40, 40) but (40, 40.02) does not.
  return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f;
}

class WidgetTouchTest : public test::UiSceneTest {
 protected:
  void SetUp() override {
    UiSceneTest::SetUp();
    _target = new TouchCodeJournal();
  }
  // The base tear-down runs first, so the target is still alive while the scene is taken down. The
  // null check covers a SetUp that stopped before creating it.
  void TearDown() override {
    UiSceneTest::TearDown();
    if (_target) _target->release();
  }

  // A touchable widget of `size` centred at `centre`.
  template <class W = Widget>
  static void shape(W* widget, const Size& size, const Point& centre, const char* name) {
    widget->ignoreContentAdaptWithSize(false);
    widget->setSize(size);
    widget->setPosition(centre);
    widget->setName(name);
  }
  // Every widget made here is named "button" and reports to _target, which is what the codes and
  // the child entries read.
  Widget* touchable(const Size& size, const Point& centre) {
    Widget* widget = Widget::create();
    shape(widget, size, centre, "button");
    widget->setTouchEnabled(true);
    _target->listenTo(widget);
    return widget;
  }
  // Press at `at`, release at the same point.
  void tap(const Point& at) {
    touchBegin(at.x, at.y);
    touchEnd(at.x, at.y);
  }

  TouchCodeJournal* _target = nullptr;
  std::vector<std::string> _journal;
};

// The button covers 30..50 on both axes inside the parent's 80 by 80 area. The release at (75, 75)
// is off the button but still counts as an end, code 2, and the move position follows it there.
TEST_F(WidgetTouchTest, PressMoveOffAndReleaseReportsEachPhaseAndKeepsThePressedLook) {
  JournalingWidget* parent = JournalingWidget::create(&_journal);
  shape(parent, Size(80, 80), Point(40, 40), "parent");
  JournalingWidget* button = JournalingWidget::create(&_journal);
  shape(button, Size(20, 20), Point(40, 40), "button");
  button->setTouchEnabled(true);
  _target->listenTo(button);
  parent->addChild(button);
  runWithRoot(parent);
  // Drops whatever the hooks logged while the scene was set up, so only this touch's entries are
  // compared.
  _journal.clear();

  touchBegin(40, 40);
  EXPECT_TRUE(button->isFocused());
  EXPECT_TRUE(touchPointNear(button->getTouchStartPos(), Point(40, 40)));
  touchMove(45, 42);
  touchMove(75, 75);  // off the widget: still pressed
  EXPECT_TRUE(button->isFocused());
  EXPECT_EQ(button->getBrightStyle(), kite::ui::BRIGHT_HIGHLIGHT);
  touchEnd(75, 75);
  EXPECT_FALSE(button->isFocused());
  EXPECT_TRUE(touchPointNear(button->getTouchEndPos(), Point(75, 75)));
  EXPECT_TRUE(touchPointNear(button->getTouchMovePos(), Point(75, 75)));
  EXPECT_EQ(_target->codes, (std::vector<int>{0, 1, 1, 2}));
  // The pressed look comes before the first child entry, and the normal look before the release
  // entry.
  EXPECT_EQ(_journal, (std::vector<std::string>{"pressed", "child 0 button", "child 1 button",
                                                "child 1 button", "normal", "child 2 button"}));
}

// The grandparent takes the focus on the first move, so the target hears the release as 3, a
// cancel, rather than 2. The plain parent in the middle still forwards all three child entries.
TEST_F(WidgetTouchTest, ReleaseAfterTheParentTookTheFocusIsCanceled) {
  JournalingWidget* grandparent = JournalingWidget::create(&_journal);
  shape(grandparent, Size(80, 80), Point(40, 40), "grandparent");
  grandparent->takeFocusOnMove = true;
  // A plain widget between them passes the information on.
  Widget* parent = Widget::create();
  shape(parent, Size(80, 80), Point(40, 40), "parent");
  Widget* button = touchable(Size(20, 20), Point(40, 40));
  parent->addChild(button);
  grandparent->addChild(parent);
  runWithRoot(grandparent);
  _journal.clear();

  touchBegin(40, 40);
  touchMove(41, 41);
  touchEnd(41, 41);
  EXPECT_EQ(_target->codes, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(_journal,
            (std::vector<std::string>{"child 0 button", "child 1 button", "child 2 button"}));

  // A cancelled touch reports 3 and does not reach the parent.
  _target->codes.clear();
  _journal.clear();
  touchBegin(40, 40);
  touchCancel(40, 40);
  EXPECT_EQ(_target->codes, (std::vector<int>{0, 3}));
  EXPECT_EQ(_journal, (std::vector<std::string>{"child 0 button"}));
}

// Each case builds a fresh layer, clipping layout and button, lets prepare change one thing, then
// taps. A case counts as claimed when the target heard any code at all.
TEST_F(WidgetTouchTest, OnlyAVisibleEnabledOpaqueWidgetInsideItsClippingAncestorsClaims) {
  struct Case {
    const char* what;
    Point at;
    bool claimed;
    void (*prepare)(kite::Layer* layer, Layout* clip, Widget* button);
  };
  const Case cases[] = {
      {"inside", Point(40, 40), true, [](kite::Layer*, Layout*, Widget*) {}},
      {"outside the widget", Point(5, 5), false, [](kite::Layer*, Layout*, Widget*) {}},
      {"invisible ancestor layer", Point(40, 40), false,
       [](kite::Layer* layer, Layout*, Widget*) { layer->setVisible(false); }},
      {"opacity 0", Point(40, 40), false,
       [](kite::Layer*, Layout*, Widget* button) { button->setOpacity(0); }},
      {"disabled", Point(40, 40), false,
       [](kite::Layer*, Layout*, Widget* button) { button->setEnabled(false); }},
      {"touch disabled", Point(40, 40), false,
       [](kite::Layer*, Layout*, Widget* button) { button->setTouchEnabled(false); }},
      {"outside a clipping layout", Point(48, 40), false,
       [](kite::Layer*, Layout* clip, Widget*) { clip->setClippingEnabled(true); }},
      {"outside a layout that does not clip", Point(48, 40), true,
       [](kite::Layer*, Layout*, Widget*) {}},
      {"outside a scissor layout", Point(48, 40), false,
       [](kite::Layer*, Layout* clip, Widget*) {
         clip->setClippingType(kite::ui::LAYOUT_CLIPPING_SCISSOR);
         clip->setClippingEnabled(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _target->codes.clear();
    kite::Layer* layer = kite::Layer::create();
    // The clipping layout covers x 30..45 only; the button spans 30..50.
    Layout* clip = Layout::create();
    clip->setSize(Size(15, 80));
    clip->setPosition(Point(30, 0));
    // Centred at (10, 40) in a layout placed at x 30, the button covers x 30..50. The point (48,
    // 40) is on the button but 3 past the layout's right edge at 45, so only clipping changes the
    // answer there.
    Widget* button = touchable(Size(20, 20), Point(10, 40));
    clip->addChild(button);
    layer->addChild(clip);
    c.prepare(layer, clip, button);
    runWithRoot(layer);

    const Point startBefore = button->getTouchStartPos();
    tap(c.at);
    EXPECT_EQ(!_target->codes.empty(), c.claimed);
    // No tap leaves the button focused, whether or not it was claimed.
    EXPECT_FALSE(button->isFocused());
    if (!c.claimed) {
      EXPECT_EQ(button->getBrightStyle(), kite::ui::BRIGHT_NORMAL);
    }
    // Even an unclaimed touch outside the widget records its start point, replacing the earlier
    // one.
    if (std::string(c.what) == "outside the widget") {
      EXPECT_TRUE(touchPointNear(button->getTouchStartPos(), Point(5, 5)));
      EXPECT_NE(button->getTouchStartPos(), startBefore);
    }
  }
}

// Made dark after the scene runs, the button shows the disabled look on both the press and the
// release.
TEST_F(WidgetTouchTest, ADarkWidgetShowsTheDisabledLookOnPressAndRelease) {
  JournalingWidget* button = JournalingWidget::create(&_journal);
  shape(button, Size(20, 20), Point(40, 40), "button");
  button->setTouchEnabled(true);
  runWithRoot(button);
  button->setBright(false);
  _journal.clear();
  tap(Point(40, 40));
  EXPECT_EQ(_journal, (std::vector<std::string>{"disabled", "disabled"}));

  _journal.clear();
  // setBright(true) logs normal and the first highlight logs pressed. The repeated style and style
  // 7 add no entry.
  button->setBright(true);
  button->setBrightStyle(kite::ui::BRIGHT_HIGHLIGHT);
  button->setBrightStyle(kite::ui::BRIGHT_HIGHLIGHT);
  button->setBrightStyle(7);
  EXPECT_EQ(_journal, (std::vector<std::string>{"normal", "pressed"}));
}

// Enabling touch a second time must not add a second listener: one tap still gives a single 0 and
// a single 2.
TEST_F(WidgetTouchTest, TouchEnabledTwiceKeepsOneListener) {
  Widget* button = touchable(Size(20, 20), Point(40, 40));
  button->setTouchEnabled(true);
  runWithRoot(button);
  tap(Point(40, 40));
  EXPECT_EQ(_target->codes, (std::vector<int>{0, 2}));
  // Disabling twice leaves no listener behind, so the next tap reports nothing.
  button->setTouchEnabled(false);
  button->setTouchEnabled(false);
  _target->codes.clear();
  tap(Point(40, 40));
  EXPECT_TRUE(_target->codes.empty());
}

// The callback removes the close button, or the whole panel, from inside its own TOUCH_ENDED
// report. Both runs must still report exactly 0 and then 2.
TEST_F(WidgetTouchTest, ACallbackMayRemoveItsWidgetOrItsParent) {
  for (auto onEnd :
       {TouchCodeJournal::OnEnd::removeSender, TouchCodeJournal::OnEnd::removeParent}) {
    _target->codes.clear();
    _target->onEnd = onEnd;
    kite::Layer* layer = kite::Layer::create();
    Widget* panel = Widget::create();
    shape(panel, Size(60, 60), Point(40, 40), "panel");
    Widget* close = touchable(Size(20, 20), Point(30, 30));
    panel->addChild(close);
    layer->addChild(panel);
    runWithRoot(layer);
    tap(Point(40, 40));
    EXPECT_EQ(_target->codes, (std::vector<int>{0, 2}));
    if (onEnd == TouchCodeJournal::OnEnd::removeSender) {
      EXPECT_EQ(panel->getChildrenCount(), 0);
    } else {
      EXPECT_EQ(layer->getChildrenCount(), 0);
    }
    // Two more frames run with the removed widget gone before the next case builds its scene.
    tick();
    tick();
  }
}

}  // namespace
