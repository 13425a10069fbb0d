// Scroll views driven by synthetic touches through the GL view and by fixed clock steps:
// the inner container's size and place, jumps and timed scrolls, the drag bounds and
// their events, inertia, bounce-back and the take-over of a child's touch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "UiFixture.h"
#include "kite/ui/Button.h"
#include "kite/ui/Layout.h"
#include "kite/ui/ScrollView.h"

namespace {

using kite::Point;
using kite::Size;
using kite::ui::Button;
using kite::ui::Layout;
using kite::ui::ScrollView;
using kite::ui::ScrollViewEventType;
using kite::ui::TouchEventType;
using kite::ui::Widget;

// Keeps the scroll events and the touch codes of a child, in order.
class ScrollJournal : public kite::Ref {
 public:
  // Each code is stored as a plain int, so the tests compare the journal with integer literals in
  // the order the view sent them.
  void onScroll(kite::Ref*, ScrollViewEventType code) { events.push_back(code); }
  void onTouch(kite::Ref*, TouchEventType code) { touches.push_back(code); }
  // For a ScrollView argument this overload is the exact match and beats the Widget one, so
  // listenTo(view) records scroll events while listenTo(button) records touch codes.
  void listenTo(ScrollView* view) {
    view->addEventListenerScrollView(
        this, static_cast<kite::ui::ScrollViewEventSelector>(&ScrollJournal::onScroll));
  }
  void listenTo(Widget* widget) {
    widget->addTouchEventListener(
        this, static_cast<kite::ui::TouchEventSelector>(&ScrollJournal::onTouch));
  }
  std::vector<int> events;
  std::vector<int> touches;
};

class ScrollViewTest : public test::UiSceneTest {
 protected:
  // The base SetUp runs first; a new journal per test keeps one test's events out of the next.
  void SetUp() override {
    UiSceneTest::SetUp();
    _journal = new ScrollJournal();
  }
  void TearDown() override {
    // The base teardown runs before the journal is released, so the journal still exists while the
    // scene is taken down.
    UiSceneTest::TearDown();
    _journal->release();
  }

  // A vertical view of 200 × 300 at the scene's origin, its content `innerHeight` high and
  // at its top end, in the running scene.
  ScrollView* runningView(float innerHeight, int direction = kite::ui::SCROLLVIEW_DIR_VERTICAL,
                          float innerWidth = 200) {
    // With a 300-high view, jumpToTop puts the container's y at 300 minus innerHeight, so a
    // 600-high content starts at -300, as several tests assert.
    ScrollView* view = ScrollView::create();
    view->setSize(Size(200, 300));
    view->setDirection(direction);
    view->setInnerContainerSize(Size(innerWidth, innerHeight));
    view->jumpToTop();
    view->jumpToLeft();
    // Listening starts only after the size, jumps and run, so the journal holds nothing the setup
    // caused and the tests can compare it whole.
    runWithRoot(view);
    _journal->listenTo(view);
    return view;
  }
  // For content taller than the view, y runs from view height minus content height (top end) up to
  // 0 (bottom end).
  static float containerY(ScrollView* view) { return view->getInnerContainer()->getPosition().y; }

  ScrollJournal* _journal = nullptr;
};

TEST_F(ScrollViewTest, NewViewHoldsItsChildrenInAnInnerContainerNeverSmallerThanItself) {
  ScrollView* view = ScrollView::create();
  EXPECT_EQ(view->getDirection(), kite::ui::SCROLLVIEW_DIR_VERTICAL);
  EXPECT_FALSE(view->isBounceEnabled());
  EXPECT_TRUE(view->isInertiaScrollEnabled());
  // The 5-point offset is the threshold at which the view takes a child's touch over, exercised
  // near the end of this file.
  EXPECT_FLOAT_EQ(view->getChildFocusCancelOffset(), 5.0f);
  EXPECT_TRUE(view->isTouchEnabled());
  EXPECT_TRUE(view->isClippingEnabled());
  EXPECT_FALSE(view->getInnerContainer()->isTouchEnabled());
  EXPECT_EQ(view->getDescription(), "ScrollView");

  view->setSize(Size(200, 300));
  EXPECT_TRUE(view->getInnerContainerSize().equals(Size(200, 300)));
  EXPECT_TRUE(view->getInnerContainer()->getPosition().equals(Point(0, 0)));
  // A request below the view's own size is raised to it, so 10 × 10 reads back as 200 × 300.
  view->setInnerContainerSize(Size(10, 10));
  EXPECT_TRUE(view->getInnerContainerSize().equals(Size(200, 300)));

  Button* child = Button::create();
  child->setName("child");
  // Children added to the view land in the inner container, and the count and lookup by name
  // search there too.
  view->addChild(child);
  EXPECT_EQ(view->getChildrenCount(), 1);
  EXPECT_EQ(child->getParent(), view->getInnerContainer());
  EXPECT_EQ(view->getChildByName("child"), child);
  view->setLayoutType(kite::ui::LAYOUT_LINEAR_VERTICAL);
  EXPECT_EQ(view->getInnerContainer()->getLayoutType(), kite::ui::LAYOUT_LINEAR_VERTICAL);
  // Removing all children empties the container but leaves the container itself attached to the
  // view.
  view->removeAllChildren();
  EXPECT_EQ(view->getChildrenCount(), 0);
  EXPECT_EQ(view->getInnerContainer()->getParent(), view);
}

TEST_F(ScrollViewTest, GrowingTheContentKeepsItsTopEdgeAndReportsScrollingThenTop) {
  ScrollView* view = ScrollView::create();
  view->setSize(Size(200, 300));
  _journal->listenTo(view);
  // Keeping the top edge while growing from 300 to 500 high moves y to 300 - 500 = -200, and two
  // events arrive in this order.
  view->setInnerContainerSize(Size(200, 500));
  EXPECT_FLOAT_EQ(containerY(view), -200.0f);
  EXPECT_EQ(_journal->events, (std::vector<int>{4, 0}));
  EXPECT_TRUE(view->isInnerContainerChanged());
}

TEST_F(ScrollViewTest, JumpsPutTheContentEdgesWhereThePercentSays) {
  struct JumpCase {
    const char* name;
    int direction;
    void (*jump)(ScrollView*);
    // Over 400 × 600 in 200 × 300, x ranges over -200..0 and y over -300..0.
    Point expected;  // the container's position in a 200 × 300 view over 400 × 600
  };
  // Vertical percent p maps y linearly from -300 (p = 0) to 0 (p = 100), so 50 gives -150.
  // Bottom-left on the vertical view leaves the start (0, -300) unchanged. A positive destination
  // is kept as given, while (-900, -900) clamps to the far end (-200, -300).
  const JumpCase cases[] = {
      {"percent vertical 0", 1, [](ScrollView* v) { v->jumpToPercentVertical(0); }, {0, -300}},
      {"percent vertical 100", 1, [](ScrollView* v) { v->jumpToPercentVertical(100); }, {0, 0}},
      {"percent vertical 50", 1, [](ScrollView* v) { v->jumpToPercentVertical(50); }, {0, -150}},
      {"percent horizontal 100",
       2,
       [](ScrollView* v) { v->jumpToPercentHorizontal(100); },
       {-200, -300}},
      {"bottom left, vertical view", 1, [](ScrollView* v) { v->jumpToBottomLeft(); }, {0, -300}},
      {"bottom right, both", 3, [](ScrollView* v) { v->jumpToBottomRight(); }, {-200, 0}},
      {"percent both (50, 50)",
       3,
       [](ScrollView* v) { v->jumpToPercentBothDirection(Point(50, 50)); },
       {-100, -150}},
      {"positive destination as given",
       3,
       [](ScrollView* v) { v->jumpToContainerPosition(Point(30, 40)); },
       {30, 40}},
      {"past the far end, clamped",
       3,
       [](ScrollView* v) { v->jumpToContainerPosition(Point(-900, -900)); },
       {-200, -300}},
  };
  for (const JumpCase& c : cases) {
    ScrollView* view = ScrollView::create();
    view->setSize(Size(200, 300));
    view->setDirection(c.direction);
    view->setInnerContainerSize(Size(400, 600));
    // Every case starts from (0, -300), the top-left end, so a jump that does nothing shows as
    // that position.
    view->jumpToContainerPosition(Point(0, -300));
    c.jump(view);
    EXPECT_TRUE(view->getInnerContainer()->getPosition().equals(c.expected))
        << c.name << ": at " << view->getInnerContainer()->getPosition().x << ", "
        << containerY(view);
  }
}

TEST_F(ScrollViewTest, DragPastTheTopWithoutBounceMovesNothingAndReportsTop) {
  ScrollView* view = runningView(600);
  ASSERT_FLOAT_EQ(containerY(view), -300.0f);
  touchBegin(100, 150);
  // Moving the touch from 150 to 120 pulls the content past its top; without bounce the container
  // stays where it is.
  touchMove(100, 120);
  EXPECT_FLOAT_EQ(containerY(view), -300.0f);
  EXPECT_EQ(_journal->events, (std::vector<int>{4, 0}));
  // At the top without bounce, a further move down is refused and reported as false.
  EXPECT_FALSE(view->scrollChildren(0, -30));
  // The step is taken from the last touch point, 120, not the press at 150: 170 - 120 = 50, giving
  // -300 + 50 = -250.
  touchMove(100, 170);
  EXPECT_FLOAT_EQ(containerY(view), -250.0f);
  touchEnd(100, 170);
}

TEST_F(ScrollViewTest, InertiaStartsOnlyAfterASlideLongerThanSixteenMilliseconds) {
  struct InertiaCase {
    double slide;
    bool inertia;
  };
  // A fresh view per case. A 0.016 s slide stays under the limit; 0.017 s passes it.
  for (const InertiaCase c : {InertiaCase{0.016, false}, InertiaCase{0.017, true}}) {
    ScrollView* view = runningView(2000);
    touchBegin(100, 100);
    tick(c.slide);
    touchMove(100, 110);
    touchEnd(100, 110);
    EXPECT_EQ(view->isAutoScrolling(), c.inertia) << "slide of " << c.slide << " s";
    if (c.inertia) {
      // The start speed is the 10-point move over the 0.017 s slide, about 588 points per second.
      EXPECT_FLOAT_EQ(view->getAutoScrollSpeed(), 10.0f / 0.017f);
    }
  }
}

TEST_F(ScrollViewTest, FlickStartsAtTheSpeedCapAndDeceleratesToRest) {
  ScrollView* view = runningView(2000);
  touchBegin(100, 100);
  tick(0.1);
  // 600 points in 0.1 s would be 6000 points per second, so the speed is capped at 1000.
  touchMove(100, 700);
  touchEnd(100, 700);
  ASSERT_TRUE(view->isAutoScrolling());
  EXPECT_FLOAT_EQ(view->getAutoScrollSpeed(), 1000.0f);
  EXPECT_TRUE(view->getAutoScrollDirection().equals(Point(0, 1)));
  const float released = containerY(view);
  // The top end of 2000 high content is 300 - 2000 = -1700, and the 600-point drag moves it up to
  // -1100.
  EXPECT_FLOAT_EQ(released, -1700.0f + 600.0f);

  // Decelerating at 1000 points/s², it covers 1000² / 2000 = 500 points in 1 s.
  for (int frame = 0; frame < 70; ++frame) tick();
  EXPECT_FALSE(view->isAutoScrolling());
  // The tolerance is one frame of travel at the capped speed.
  EXPECT_NEAR(containerY(view) - released, 500.0f, 1000.0f / 60.0f);
}

TEST_F(ScrollViewTest, BounceLetsTheTopComeDownAThirdAndReturnsItInAFifthOfASecond) {
  ScrollView* view = runningView(600);
  view->setBounceEnabled(true);
  touchBegin(100, 250);
  // The 150-point drag brings the top down only to 200, 100 points below the view's top, a third
  // of its 300-point height.
  touchMove(100, 100);
  EXPECT_FLOAT_EQ(view->getInnerContainer()->getTopInParent(), 200.0f);
  EXPECT_EQ(_journal->events, (std::vector<int>{4, 0}));
  _journal->events.clear();
  touchEnd(100, 100);
  ASSERT_TRUE(view->isBouncing());
  // Covering the 100-point gap in 0.2 s gives 100 / 0.2 = 500 points per second.
  EXPECT_FLOAT_EQ(view->getBounceSpeed(), 500.0f);
  EXPECT_EQ(_journal->events, (std::vector<int>{0}));
  EXPECT_FALSE(view->isAutoScrolling());

  // A press during the bounce freezes the content; the release bounces it back again.
  tick(0.1);
  const float frozen = view->getInnerContainer()->getTopInParent();
  // 0.1 s at 500 points per second returns 50 points, so the top is at 250.
  EXPECT_NEAR(frozen, 250.0f, 0.01f);
  touchBegin(100, 100);
  EXPECT_FALSE(view->isBouncing());
  tick(0.05);
  EXPECT_FLOAT_EQ(view->getInnerContainer()->getTopInParent(), frozen);
  touchEnd(100, 100);
  ASSERT_TRUE(view->isBouncing());
  // Starting again from 250: (300 - 250) / 0.2 = 250 points per second.
  EXPECT_FLOAT_EQ(view->getBounceSpeed(), (300.0f - frozen) / 0.2f);
  _journal->events.clear();
  // 0.1 s covers 25 of the 50 points, so the bounce is still running.
  tick(0.1);
  EXPECT_TRUE(view->isBouncing());
  // The extra 1e-4 s takes the travel just past 50, and the landing is clamped to exactly 300.
  tick(0.1 + 1e-4);
  EXPECT_FALSE(view->isBouncing());
  EXPECT_FLOAT_EQ(view->getInnerContainer()->getTopInParent(), 300.0f);
  EXPECT_EQ(_journal->events, (std::vector<int>{5}));
}

TEST_F(ScrollViewTest, EachEndSendsItsEdgeEventOnTheDragAndRelease) {
  // Content 400 × 600 in a 200 × 300 view with bounce, dragged 150 points past one end:
  // the drag step sends 4 and the edge code, the release's check the edge code again, and
  // the bounce-back the end's bounce code when the edge lands.
  struct EdgeCase {
    const char* end;
    int direction;
    Point start;  // the container's position before the drag
    Point drag;
    std::vector<int> onDrag;
    // onRelease holds the code the release's check sends again; onLanding is the single code sent
    // when the edge lands.
    std::vector<int> onRelease;
    int onLanding;
  };
  // Each start places the dragged edge at its end of the 400 × 600 content, and the 150-point drag
  // pulls it away from that end.
  const EdgeCase cases[] = {
      {"top", 1, {0, -300}, {0, -150}, {4, 0}, {0}, 5},
      {"bottom", 1, {0, 0}, {0, 150}, {4, 1}, {1}, 6},
      {"left", 2, {0, -300}, {150, 0}, {4, 2}, {2}, 7},
      {"right", 2, {-200, -300}, {-150, 0}, {4, 3}, {3}, 8},
  };
  for (const EdgeCase& c : cases) {
    ScrollView* view = runningView(600, c.direction, 400);
    view->setBounceEnabled(true);
    view->jumpToContainerPosition(c.start);
    _journal->events.clear();
    touchBegin(100, 150);
    touchMove(100 + c.drag.x, 150 + c.drag.y);
    EXPECT_EQ(_journal->events, c.onDrag) << c.end;
    _journal->events.clear();
    touchEnd(100 + c.drag.x, 150 + c.drag.y);
    EXPECT_EQ(_journal->events, c.onRelease) << c.end;
    _journal->events.clear();
    // 15 frames, about 0.25 s, outlast the 0.2 s bounce-back.
    for (int frame = 0; frame < 15; ++frame) tick();
    EXPECT_EQ(_journal->events, std::vector<int>{c.onLanding}) << c.end;
    EXPECT_NEAR(view->getInnerContainer()->getPosition().x, c.start.x, 1e-3) << c.end;
    EXPECT_NEAR(containerY(view), c.start.y, 1e-3) << c.end;
  }
}

TEST_F(ScrollViewTest, TheViewTakesAChildsTouchOverOnlyPastFivePoints) {
  ScrollView* view = runningView(600);
  Button* button = Button::create("ui_solid_blue.png");
  button->ignoreContentAdaptWithSize(false);
  button->setSize(Size(60, 60));
  // The container sits at y = -300, so container y 450 appears at view y 150, under the press
  // point.
  button->setPosition(Point(100, 450));  // (100, 150) in the view
  view->addChild(button);
  _journal->listenTo(button);
  tick();

  touchBegin(100, 150);
  // A 5-point move does not exceed the offset, so the button keeps focus and the content stays.
  touchMove(100, 155);
  EXPECT_TRUE(button->isFocused());
  EXPECT_FLOAT_EQ(containerY(view), -300.0f);
  // At 5.1 points the view takes over, and the container moves by the whole 5.1 from the press
  // point, not only by the last 0.1.
  touchMove(100, 155.1f);
  EXPECT_FALSE(button->isFocused());
  EXPECT_NEAR(containerY(view), -300.0f + 5.1f, 1e-3);
  touchEnd(100, 155.1f);
  ASSERT_FALSE(_journal->touches.empty());
  EXPECT_EQ(_journal->touches.front(), kite::ui::TOUCH_BEGAN);
  // The button's own touch begins normally and ends canceled instead of released.
  EXPECT_EQ(_journal->touches.back(), kite::ui::TOUCH_CANCELED);
}

TEST_F(ScrollViewTest, TimedScrollToHalfWayEndsAtTheDestinationOrJustShortWhenSlowingDown) {
  for (const bool attenuated : {false, true}) {
    ScrollView* view = runningView(600);
    // Half way moves 150 points in 1 s. The plain scroll keeps 150 points per second; the slowing
    // one starts at 300 so that its average is still 150.
    view->scrollToPercentVertical(50, 1.0f, attenuated);
    EXPECT_FLOAT_EQ(view->getAutoScrollSpeed(), attenuated ? 300.0f : 150.0f);
    tick();
    const float firstStep = containerY(view) + 300.0f;
    if (attenuated) {
      // The first step uses the speed already lowered by one frame, 150/60 = 2.5, so the move is
      // (300 - 2.5)/60, about 4.96 points.
      EXPECT_NEAR(firstStep, (300.0f - 150.0f / 60.0f) / 60.0f, 0.01f);
    } else {
      EXPECT_NEAR(firstStep, 150.0f / 60.0f, 0.01f);
    }
    // After 66 frames, about 1.1 s, both scrolls have stopped.
    for (int frame = 0; frame < 65; ++frame) tick();
    EXPECT_FALSE(view->isAutoScrolling());
    if (attenuated) {
      EXPECT_LE(containerY(view), -150.0f);
      // The slowing scroll may stop up to 300/60/60, about 0.083 points, before -150.
      EXPECT_GE(containerY(view), -150.0f - 300.0f / 60.0f / 60.0f - 0.01f);
    } else {
      EXPECT_FLOAT_EQ(containerY(view), -150.0f);
    }
  }
}

TEST_F(ScrollViewTest, ScrollInBothDirectionsStopsAtALowerLeftDestination) {
  // Content 600 × 900 in 200 × 300 allows x in -400..0 and y in -600..0, so (-300, -500) lies
  // inside the range.
  ScrollView* view = runningView(900, kite::ui::SCROLLVIEW_DIR_BOTH, 600);
  view->jumpToContainerPosition(Point(-100, -200));
  view->startAutoScrollToDestination(Point(-300, -500), 0.5f, false);
  // 40 frames, about 0.67 s, outlast the 0.5 s scroll.
  for (int frame = 0; frame < 40; ++frame) tick();
  EXPECT_FALSE(view->isAutoScrolling());
  EXPECT_NEAR(view->getInnerContainer()->getPosition().x, -300.0f, 0.01f);
  EXPECT_NEAR(containerY(view), -500.0f, 0.01f);
}

TEST_F(ScrollViewTest, ATimedScrollWithoutTimeJumps) {
  // A time of zero or below skips the timed scroll and jumps straight to the bottom end, y = 0.
  for (const float time : {0.0f, -1.0f}) {
    ScrollView* view = runningView(600);
    view->scrollToBottom(time, true);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_FLOAT_EQ(containerY(view), 0.0f);
  }
}

TEST_F(ScrollViewTest, UpdateWhilePressedAndIdleOnlyCountsTheSlideTime) {
  ScrollView* view = runningView(600);
  touchBegin(100, 100);
  // While held still, the update only adds to the slide time: 0.25 s is counted, nothing moves and
  // no event is sent.
  tick(0.25);
  EXPECT_FLOAT_EQ(view->getSlideTime(), 0.25f);
  EXPECT_FLOAT_EQ(containerY(view), -300.0f);
  EXPECT_TRUE(_journal->events.empty());
  touchEnd(100, 100);
}

TEST_F(ScrollViewTest, CloneHasItsOwnContainerWithClonesOfTheChildren) {
  ScrollView* model = ScrollView::create();
  model->setSize(Size(200, 300));
  model->setDirection(kite::ui::SCROLLVIEW_DIR_BOTH);
  model->setInnerContainerSize(Size(400, 500));
  model->setBounceEnabled(true);
  model->setInertiaScrollEnabled(false);
  model->addChild(Button::create("ui_solid_blue.png"));
  model->addChild(Button::create("ui_frame.png"));
  auto* copy = dynamic_cast<ScrollView*>(model->clone());
  ASSERT_NE(copy, nullptr);
  // The copy gets a container of its own, not the model's, with size, direction and both switches
  // carried over.
  EXPECT_NE(copy->getInnerContainer(), model->getInnerContainer());
  EXPECT_TRUE(copy->getInnerContainerSize().equals(Size(400, 500)));
  EXPECT_EQ(copy->getDirection(), kite::ui::SCROLLVIEW_DIR_BOTH);
  EXPECT_TRUE(copy->isBounceEnabled());
  EXPECT_FALSE(copy->isInertiaScrollEnabled());
  ASSERT_EQ(copy->getChildrenCount(), 2);
  // Each cloned child is a Button placed in the copy's container, not in the model's.
  for (kite::Node* child : copy->getChildren()) {
    EXPECT_NE(dynamic_cast<Button*>(child), nullptr);
    EXPECT_EQ(child->getParent(), copy->getInnerContainer());
  }
}

}  // namespace
