// List and page views: stacking, refresh, selection by a tap, bad indices, page turns by
// a drag and the take-over of a touch that began on a child in a page.
#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "kite/ui/Button.h"
#include "kite/ui/Layout.h"
#include "kite/ui/ListView.h"
#include "kite/ui/PageView.h"

namespace {

using kite::Point;
using kite::Size;
using kite::ui::Button;
using kite::ui::Layout;
using kite::ui::ListView;
using kite::ui::ListViewEventType;
using kite::ui::PageView;
using kite::ui::PageViewEventType;
using kite::ui::Widget;

// Records every event code as an int in arrival order, so tests compare against plain vectors:
// code 1 after a list tap, code 0 once a page turn has finished.
class ListPageJournal : public kite::Ref {
 public:
  void onList(kite::Ref*, ListViewEventType code) { listEvents.push_back(code); }
  void onPage(kite::Ref*, PageViewEventType code) { pageEvents.push_back(code); }
  std::vector<int> listEvents;
  std::vector<int> pageEvents;
};

class ListPageViewTest : public test::UiSceneTest {
 protected:
  void SetUp() override {
    UiSceneTest::SetUp();
    // A new journal per test, listened to by the views that runningList and runningPages build.
    _journal = new ListPageJournal();
  }
  void TearDown() override {
    // The scene holding the views is torn down before the journal they listen to is released.
    UiSceneTest::TearDown();
    _journal->release();
  }

  static Layout* block(float width, float height) {
    Layout* layout = Layout::create();
    layout->setSize(Size(width, height));
    return layout;
  }
  static Button* touchableItem(float width, float height) {
    Button* button = Button::create("ui_solid_blue.png");
    // Turning off content adaptation lets setSize set the button's size instead of its image's own
    // size.
    button->ignoreContentAdaptWithSize(false);
    button->setSize(Size(width, height));
    return button;
  }
  // A 100 × 60 vertical list at the scene's origin, with margin 10, listened to.
  ListView* runningList() {
    ListView* list = ListView::create();
    list->setSize(Size(100, 60));
    list->setItemsMargin(10);
    list->addEventListenerListView(
        _journal, static_cast<kite::ui::ListViewEventSelector>(&ListPageJournal::onList));
    runWithRoot(list);
    return list;
  }
  // Three 200 × 100 pages in a page view at the scene's origin, listened to.
  PageView* runningPages() {
    PageView* view = PageView::create();
    view->setSize(Size(200, 100));
    // The 10 × 10 size does not last: addPage resizes each page to the view's 200 × 100.
    for (int i = 0; i < 3; ++i) view->addPage(block(10, 10));
    view->addEventListenerPageView(
        _journal, static_cast<kite::ui::PageViewEventSelector>(&ListPageJournal::onPage));
    runWithRoot(view);
    return view;
  }
  // The current page sits at x 0 and its neighbours at multiples of 200 either side.
  static float pageX(PageView* view, int index) { return view->getPage(index)->getPosition().x; }

  ListPageJournal* _journal = nullptr;
};

TEST_F(ListPageViewTest, NewListStacksItsItemsDownFromTheTopWithTheMargin) {
  ListView* list = ListView::create();
  EXPECT_EQ(list->getDirection(), kite::ui::SCROLLVIEW_DIR_VERTICAL);
  EXPECT_EQ(list->getGravity(), kite::ui::LISTVIEW_GRAVITY_CENTER_HORIZONTAL);
  EXPECT_FLOAT_EQ(list->getItemsMargin(), 0.0f);
  EXPECT_EQ(list->getCurSelectedIndex(), 0);
  EXPECT_EQ(list->getInnerContainer()->getLayoutType(), kite::ui::LAYOUT_LINEAR_VERTICAL);
  list->setDirection(kite::ui::SCROLLVIEW_DIR_BOTH);
  // Both directions are refused: the list stays vertical, and so does its inner container's
  // layout.
  EXPECT_EQ(list->getDirection(), kite::ui::SCROLLVIEW_DIR_VERTICAL);
  EXPECT_EQ(list->getInnerContainer()->getLayoutType(), kite::ui::LAYOUT_LINEAR_VERTICAL);

  list->setSize(Size(100, 100));
  list->setItemsMargin(10);
  for (int i = 0; i < 3; ++i) list->pushBackCustomItem(block(60, 40));
  runWithRoot(list);
  EXPECT_FALSE(list->isRefreshViewNeeded());
  // Three 40-high items and two 10-point margins: 3 × 40 + 2 × 10 = 140.
  EXPECT_FLOAT_EQ(list->getInnerContainerSize().height, 140.0f);
  // Each top is the previous one less 40 and the margin 10: 140, 90, 40; a centred 60-wide item in
  // a 100-wide list sits at (100 − 60) / 2 = 20.
  const float tops[] = {140, 90, 40};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(list->getItem(i)->getTopInParent(), tops[i]) << "item " << i;
    EXPECT_FLOAT_EQ(list->getItem(i)->getLeftInParent(), 20.0f) << "item " << i;
  }
  // The same gravity marks nothing; another one marks the list.
  list->setGravity(kite::ui::LISTVIEW_GRAVITY_CENTER_HORIZONTAL);
  EXPECT_FALSE(list->isRefreshViewNeeded());
  list->setGravity(kite::ui::LISTVIEW_GRAVITY_RIGHT);
  // A different gravity only marks the list; the items move on the next tick, to 100 − 60 = 40 for
  // right gravity.
  EXPECT_TRUE(list->isRefreshViewNeeded());
  tick();
  EXPECT_FLOAT_EQ(list->getItem(0)->getLeftInParent(), 40.0f);
}

// Two items take only 80 of 300, so the inner container keeps the list's 300 and stacks from its
// top: 300, then 300 − 40 = 260 with no margin.
TEST_F(ListPageViewTest, FewItemsSitAtTheTopOfAContainerAsHighAsTheList) {
  ListView* list = ListView::create();
  list->setSize(Size(100, 300));
  list->pushBackCustomItem(block(50, 40));
  list->pushBackCustomItem(block(50, 40));
  runWithRoot(list);
  EXPECT_FLOAT_EQ(list->getInnerContainerSize().height, 300.0f);
  EXPECT_FLOAT_EQ(list->getItem(0)->getTopInParent(), 300.0f);
  EXPECT_FLOAT_EQ(list->getItem(1)->getTopInParent(), 260.0f);
}

TEST_F(ListPageViewTest, DefaultItemsAreClonesOfTheModelAndBadIndicesChangeNothing) {
  ListView* list = ListView::create();
  // Without an item model no default item can be made, so the list stays empty.
  list->pushBackDefaultItem();
  EXPECT_TRUE(list->getItems().empty());
  list->setItemModel(block(30, 20));
  list->pushBackDefaultItem();
  list->insertDefaultItem(0);
  // Push and insert at 0 give two clones; indices 3 and −1 are out of range, as is custom index 5,
  // and null items are refused, so two items remain.
  list->insertDefaultItem(3);
  list->insertDefaultItem(-1);
  Layout* custom = block(30, 10);
  list->insertCustomItem(custom, 5);
  list->insertCustomItem(nullptr, 0);
  list->pushBackCustomItem(nullptr);
  ASSERT_EQ(list->getItems().size(), 2);
  // Inserting the custom block at 1 gives three items, with the clones at 0 and 2 as distinct
  // objects of the model's 30 × 20 size.
  list->insertCustomItem(custom, 1);
  EXPECT_EQ(list->getIndex(custom), 1);
  EXPECT_EQ(list->getIndex(nullptr), -1);
  EXPECT_EQ(list->getItem(-1), nullptr);
  EXPECT_EQ(list->getItem(3), nullptr);
  EXPECT_TRUE(list->getItem(0)->getSize().equals(Size(30, 20)));
  EXPECT_NE(list->getItem(0), list->getItem(2));
  // Out-of-range removals are ignored; removing index 1 takes the custom block out of both the
  // items and the children.
  list->removeItem(7);
  list->removeItem(-1);
  EXPECT_EQ(list->getItems().size(), 3);
  list->removeItem(1);
  EXPECT_EQ(list->getIndex(custom), -1);
  EXPECT_EQ(list->getChildrenCount(), 2);
  list->removeLastItem();
  EXPECT_EQ(list->getItems().size(), 1);

  // Plain children go with the items.
  list->addChild(block(5, 5));
  // removeAllItems clears the children too, including the plain block added outside the items.
  list->removeAllItems();
  EXPECT_EQ(list->getChildrenCount(), 0);
}

TEST_F(ListPageViewTest, ATapThatMovedTheListTwentyPointsSelectsAndOneOfTwentyFiveDoesNot) {
  struct TapCase {
    float moved;
    bool selects;
  };
  // runningList makes a new list the scene's root on each pass, so items and selection do not
  // carry over between cases.
  for (const TapCase c : {TapCase{20, true}, TapCase{25, false}}) {
    ListView* list = runningList();
    for (int i = 0; i < 3; ++i) list->pushBackCustomItem(touchableItem(60, 40));
    tick();
    // Events from filling and laying out the list are dropped so only the tap's events remain.
    _journal->listEvents.clear();
    // Item 1 spans y 10 .. 50 of the content, which sits at y −80: −70 .. −30 in the list.
    list->jumpToBottom();
    tick();
    const float y = 30;  // item 2: content 0 .. 40
    touchBegin(50, y);
    // The touch first moves 2 points, then the full distance before release.
    touchMove(50, y - 2);
    touchMove(50, y - c.moved);
    touchEnd(50, y - c.moved);
    if (c.selects) {
      // A selection raises code 1 once and sets the selected index to the touched item, 2.
      EXPECT_EQ(_journal->listEvents, (std::vector<int>{1})) << "moved " << c.moved;
      EXPECT_EQ(list->getCurSelectedIndex(), 2);
    } else {
      EXPECT_TRUE(_journal->listEvents.empty()) << "moved " << c.moved;
    }
  }
}

// A touch on a button two levels inside an item selects that item; a touch on a list child that is
// not an item still raises the event but sets the index to −1.
TEST_F(ListPageViewTest, ATapOnANestedWidgetSelectsItsItemAndOnAPlainChildGivesMinusOne) {
  ListView* list = runningList();
  list->pushBackCustomItem(touchableItem(60, 20));
  Layout* item = block(100, 40);
  Layout* middle = block(100, 40);
  Button* nested = touchableItem(40, 20);
  nested->setPosition(Point(50, 20));
  middle->addChild(nested);
  item->addChild(middle);
  list->pushBackCustomItem(item);
  tick();
  // Item 1 spans 0 .. 40 of a 70-high content at −10: −10 .. 30 in the list.
  touchBegin(50, 10);
  touchEnd(50, 10);
  EXPECT_EQ(_journal->listEvents, (std::vector<int>{1}));
  EXPECT_EQ(list->getCurSelectedIndex(), 1);

  // Placed by hand: the container stops placing its children.
  list->setLayoutType(kite::ui::LAYOUT_ABSOLUTE);
  Button* plain = touchableItem(20, 20);
  plain->setPosition(Point(50, 35));  // 15 .. 35 in the list
  list->addChild(plain);
  tick();
  touchBegin(50, 32);
  touchEnd(50, 32);
  // The plain child raises a second code 1 while the selected index becomes −1, since it is not
  // among the items.
  EXPECT_EQ(_journal->listEvents, (std::vector<int>{1, 1}));
  EXPECT_EQ(list->getCurSelectedIndex(), -1);

  // Without touch the list never selects.
  list->setTouchEnabled(false);
  touchBegin(50, 32);
  touchEnd(50, 32);
  // With touch off the journal keeps its two events.
  EXPECT_EQ(_journal->listEvents.size(), 2u);
}

TEST_F(ListPageViewTest, PagesTakeTheViewSizeAndTheirPlaceInTheRow) {
  PageView* view = PageView::create();
  EXPECT_EQ(view->getCurPageIndex(), 0);
  EXPECT_TRUE(view->getPages().empty());
  EXPECT_TRUE(view->isClippingEnabled());
  EXPECT_TRUE(view->isTouchEnabled());
  view->setSize(Size(200, 100));
  Layout* first = block(10, 10);
  view->addPage(first);
  // Adding the same page twice and adding null leave one page, resized to the view.
  view->addPage(first);
  view->addPage(nullptr);
  ASSERT_EQ(view->getPages().size(), 1);
  EXPECT_TRUE(first->getSize().equals(Size(200, 100)));
  view->addPage(block(10, 10));
  // Pages sit side by side one view width apart: page 1 at x 200.
  EXPECT_FLOAT_EQ(pageX(view, 1), 200.0f);
  Layout* inserted = block(10, 10);
  // Inserting at 0 shifts the others right: x 0, 200, 400.
  view->insertPage(inserted, 0);
  EXPECT_EQ(view->getPage(0), inserted);
  EXPECT_FLOAT_EQ(pageX(view, 0), 0.0f);
  EXPECT_FLOAT_EQ(pageX(view, 1), 200.0f);
  EXPECT_FLOAT_EQ(pageX(view, 2), 400.0f);
  EXPECT_EQ(view->getPage(3), nullptr);
  EXPECT_EQ(view->getPage(-1), nullptr);

  view->setLayoutType(kite::ui::LAYOUT_LINEAR_VERTICAL);
  // The page view keeps its absolute layout and refuses a linear one.
  EXPECT_EQ(view->getLayoutType(), kite::ui::LAYOUT_ABSOLUTE);

  // Removing the current last page makes the new last one current.
  view->scrollToPage(2);
  // After page 2 is removed, page 1 is current, so it is placed at 0 and page 0 at −200; index 9
  // is out of range and ignored.
  view->removePageAtIndex(2);
  view->removePageAtIndex(9);
  EXPECT_EQ(view->getCurPageIndex(), 1);
  EXPECT_FLOAT_EQ(pageX(view, 0), -200.0f);
  EXPECT_FLOAT_EQ(pageX(view, 1), 0.0f);
  view->removeAllPages();
  EXPECT_TRUE(view->getPages().empty());
  // removeAllPages leaves no children behind.
  EXPECT_EQ(view->getChildrenCount(), 0);
}

// A left drag of half a view width, 100 points, turns to page 1, and 0.49, 98 points, springs back
// to page 0; in every case one event code 0 arrives, only once the scroll has settled.
TEST_F(ListPageViewTest, AHalfWidthDragTurnsThePageAndLessSpringsBackEachWithOneEvent) {
  // The thresholds are fed to the view's drag logic as exact points: a touch through the
  // GL view lands a few millionths of a point short. The last case is a real finger.
  struct DragCase {
    float drag;  // in view widths, to the left
    int page;
    bool finger;
  };
  for (const DragCase c :
       {DragCase{0.5f, 1, false}, DragCase{0.49f, 0, false}, DragCase{0.6f, 1, true}}) {
    PageView* view = runningPages();
    _journal->pageEvents.clear();
    const Point from(150, 50);
    // to.x = 150 − 200 × drag: 50 for 0.5, 52 for 0.49, 30 for 0.6.
    const Point to(150 - 200 * c.drag, 50);
    if (c.finger) {
      touchBegin(from.x, from.y);
      touchMove(to.x, to.y);
      touchEnd(to.x, to.y);
    } else {
      view->handlePressLogic(from);
      view->handleMoveLogic(to);
      view->handleReleaseLogic(to);
    }
    // Right after release page 0 still sits where the drag left it; the move to the chosen page
    // happens over the following ticks.
    EXPECT_NEAR(pageX(view, 0), -200 * c.drag, 1e-3);
    // The current index is already set at release, before the pages move.
    EXPECT_EQ(view->getCurPageIndex(), c.page) << "drag " << c.drag;
    // The scroll lasts about 0.2 s: still running after 0.1 with no event, finished just past 0.2.
    tick(0.1);
    EXPECT_TRUE(view->isAutoScrolling());
    EXPECT_TRUE(_journal->pageEvents.empty());
    tick(0.1 + 1e-4);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(_journal->pageEvents, (std::vector<int>{0})) << "drag " << c.drag;
    EXPECT_NEAR(pageX(view, c.page), 0.0f, 1e-3);
    // A further tick adds no second event.
    tick();
    EXPECT_EQ(_journal->pageEvents.size(), 1u);
  }
}

// After the scroll to page 2 has finished, a further left drag leaves page 2 at 0 instead of
// pulling it past the view's right edge.
TEST_F(ListPageViewTest, TheLastPageStopsAtTheRightEdge) {
  PageView* view = runningPages();
  view->scrollToPage(2);
  // 0.3 s is more than the roughly 0.2 s the automatic scroll takes in the drag test.
  tick(0.3);
  touchBegin(150, 50);
  touchMove(100, 50);
  EXPECT_FLOAT_EQ(pageX(view, 2), 0.0f);
  touchEnd(100, 50);
}

// A button in the middle of page 0 keeps the touch while it moves only vertically, and the page
// view takes it over once it moves sideways.
TEST_F(ListPageViewTest, AButtonInAPageKeepsAVerticalMoveAndLosesASidewaysOne) {
  PageView* view = runningPages();
  Button* button = touchableItem(40, 40);
  button->setPosition(Point(100, 50));
  view->getPage(0)->addChild(button);
  tick();
  touchBegin(100, 50);
  // 50 points straight up: the button keeps focus and the pages stay put.
  touchMove(100, 100);
  EXPECT_TRUE(button->isFocused());
  EXPECT_FLOAT_EQ(pageX(view, 0), 0.0f);
  // Then 6 points left: the button loses focus and page 0 follows the finger to −6.
  touchMove(94, 100);
  EXPECT_FALSE(button->isFocused());
  EXPECT_FLOAT_EQ(pageX(view, 0), -6.0f);
  touchEnd(94, 100);
}

}  // namespace
