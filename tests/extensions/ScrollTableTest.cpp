// Scroll and table views under fingers and programmatic offsets: the move threshold, the
// pinch, recycling of cells as the table scrolls, and the cell bookkeeping through inserts
// and removals.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ExtensionFixture.h"
#include "extensions/scroll/ScrollView.h"
#include "extensions/scroll/TableView.h"
#include "kite/2d/Layer.h"

namespace {

using kite::Point;
using kite::Size;
using kite::extension::ScrollView;
using kite::extension::TableView;
using kite::extension::TableViewCell;

constexpr float kRowHeight = 44;

// Rows of a list model; each cell carries its row's id as its tag. Keeps a journal of what
// the table asked for and heard.
class RowSource : public kite::extension::TableViewDataSource,
                  public kite::extension::TableViewDelegate {
 public:
  explicit RowSource(int count) {
    for (int i = 0; i < count; ++i) rows.push_back(i);
  }
  Size tableCellSizeForIndex(TableView*, ssize_t) override { return Size(320, kRowHeight); }
  TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override {
    TableViewCell* cell = table->dequeueCell();
    journal.push_back("ask " + std::to_string(idx) + (cell ? " reused" : " new"));
    lastReused = cell;
    if (!cell) cell = TableViewCell::create();
    cell->setContentSize(Size(320, kRowHeight));
    cell->setTag(rows[size_t(idx)]);
    return cell;
  }
  ssize_t numberOfCellsInTableView(TableView*) override { return ssize_t(rows.size()); }
  void tableCellTouched(TableView* table, TableViewCell* cell) override {
    journal.push_back("touched " + std::to_string(cell->getIdx()));
    if (removeTableOnTouch) table->removeFromParent();
  }
  void tableCellHighlight(TableView*, TableViewCell* cell) override {
    journal.push_back("highlight " + std::to_string(cell->getIdx()));
  }
  void tableCellUnhighlight(TableView*, TableViewCell* cell) override {
    journal.push_back("unhighlight " + std::to_string(cell->getIdx()));
  }
  void tableCellWillRecycle(TableView* table, TableViewCell* cell) override {
    journal.push_back("recycle " + std::to_string(cell->getIdx()));
    lastRecycled = cell;
    if (reloadOnRecycle) {
      reloadOnRecycle = false;
      table->reloadData();
    }
  }
  std::vector<int> rows;
  std::vector<std::string> journal;
  TableViewCell* lastRecycled = nullptr;
  TableViewCell* lastReused = nullptr;
  bool removeTableOnTouch = false;
  bool reloadOnRecycle = false;
};

class ScrollTableTest : public test::ExtensionSceneTest {
 protected:
  void SetUp() override {
    ExtensionSceneTest::SetUp();
    _root = kite::Layer::create();
  }
  TableView* makeTable(RowSource& source) {
    TableView* table = TableView::create(&source, Size(320, 200));
    table->setDelegate(&source);
    table->reloadData();
    return table;
  }
  // Every cell in use: unique indices, the index set, placed at its row, showing its row.
  static void expectConsistent(TableView* table, const RowSource& source) {
    std::set<ssize_t> used;
    for (TableViewCell* cell : table->getCellsUsed()) {
      EXPECT_TRUE(used.insert(cell->getIdx()).second) << "index " << cell->getIdx() << " twice";
      EXPECT_EQ(cell->getParent(), table->getContainer());
      EXPECT_FLOAT_EQ(cell->getPosition().y, float(cell->getIdx()) * kRowHeight);
      ASSERT_LT(size_t(cell->getIdx()), source.rows.size());
      EXPECT_EQ(cell->getTag(), source.rows[size_t(cell->getIdx())])
          << "the cell of index " << cell->getIdx();
    }
    EXPECT_EQ(used, table->getIndices());
    EXPECT_FLOAT_EQ(table->getContainer()->getContentSize().height,
                    float(source.rows.size()) * kRowHeight);
  }
  kite::Layer* _root = nullptr;
};

TEST_F(ScrollTableTest, ScrollingOneRowRecyclesOneCellAndAsksForOne) {
  RowSource source(1000);
  TableView* table = makeTable(source);
  _root->addChild(table);
  runWithRoot(_root);
  EXPECT_FLOAT_EQ(table->getContentOffset().y, 200 - 1000 * kRowHeight) << "the top in view";

  // Offsets inside rows: rows 500 to 505 visible, then 501 to 506.
  table->setContentOffset(Point(0, -(22 + 500 * kRowHeight)));
  expectConsistent(table, source);
  EXPECT_EQ(table->getIndices(), (std::set<ssize_t>{500, 501, 502, 503, 504, 505}));
  source.journal.clear();
  table->setContentOffset(Point(0, -(22 + 501 * kRowHeight)));
  EXPECT_EQ(source.journal, (std::vector<std::string>{"recycle 500", "ask 506 reused"}));
  EXPECT_EQ(source.lastReused, source.lastRecycled) << "dequeueCell hands back that cell";
  expectConsistent(table, source);
}

TEST_F(ScrollTableTest, InsertsAndRemovalsKeepTheCellsInOrder) {
  RowSource source(1000);
  TableView* table = makeTable(source);
  _root->addChild(table);
  runWithRoot(_root);
  table->setContentOffset(Point(0, -(22 + 500 * kRowHeight)));
  int nextRow = 5000;
  struct Step {
    bool insert;
    ssize_t index;
  };
  for (const Step& step : {Step{true, 501}, Step{false, 503}, Step{true, 500}, Step{false, 500},
                           Step{true, 0}, Step{false, 2}, Step{true, 506}, Step{false, 501}}) {
    if (step.insert) {
      source.rows.insert(source.rows.begin() + step.index, nextRow++);
      table->insertCellAtIndex(step.index);
    } else {
      source.rows.erase(source.rows.begin() + step.index);
      table->removeCellAtIndex(step.index);
    }
    SCOPED_TRACE((step.insert ? "insert " : "remove ") + std::to_string(step.index));
    expectConsistent(table, source);
    // A scroll pass afterwards lays the window out again without surprises.
    table->setContentOffset(table->getContentOffset());
    expectConsistent(table, source);
  }
}

TEST_F(ScrollTableTest, EmptyTableAndBadDataSourceAnswers) {
  RowSource empty(0);
  TableView* table = makeTable(empty);
  EXPECT_EQ(table->getContainer()->getContentSize(), Size::ZERO);
  EXPECT_TRUE(empty.journal.empty()) << "no cell asked for";
  table->updateCellAtIndex(0);
  table->insertCellAtIndex(-1);
  table->removeCellAtIndex(3);
  EXPECT_TRUE(table->getCellsUsed().empty());

  // A data source that hands the same cell out for every index gets it placed once.
  struct SameCell : RowSource {
    SameCell() : RowSource(20) {
      cell = TableViewCell::create();
      cell->retain();
    }
    ~SameCell() override { cell->release(); }
    TableViewCell* tableCellAtIndex(TableView*, ssize_t) override { return cell; }
    TableViewCell* cell;
  } same;
  TableView* stubborn = makeTable(same);
  EXPECT_EQ(stubborn->getCellsUsed().size(), 1);
  EXPECT_EQ(stubborn->getIndices().size(), 1u);

  // Negative and NaN sizes count 0; huge counts are capped.
  struct Odd : RowSource {
    Odd() : RowSource(0) {}
    Size tableCellSizeForIndex(TableView*, ssize_t idx) override {
      return idx % 2 ? Size(NAN, NAN) : Size(-5, -44);
    }
    ssize_t numberOfCellsInTableView(TableView*) override { return ssize_t(1) << 40; }
    TableViewCell* tableCellAtIndex(TableView*, ssize_t) override { return nullptr; }
  } odd;
  TableView* oddTable = TableView::create(&odd, Size(320, 200));
  EXPECT_EQ(oddTable->getContainer()->getContentSize().height, 0);
  oddTable->reloadData();
  EXPECT_TRUE(oddTable->getCellsUsed().empty());
}

TEST_F(ScrollTableTest, TapsHighlightAndTouchCellsAndHandlersMayRemoveTheTable) {
  RowSource source(3);
  TableView* table = makeTable(source);
  table->setVerticalFillOrder(TableView::VerticalFillOrder::TOP_DOWN);
  _root->addChild(table);
  runWithRoot(_root);
  // TOP_DOWN: row 0 at the top of the 200-high view.
  source.journal.clear();
  tap(100, 190);
  EXPECT_EQ(source.journal,
            (std::vector<std::string>{"highlight 0", "unhighlight 0", "touched 0"}));

  // A drag past the threshold cancels the highlight: no touched notice.
  source.journal.clear();
  touchBegin(100, 150);
  touchMove(100, 140);
  touchMove(100, 120);
  touchEnd(100, 120);
  EXPECT_EQ(source.journal, (std::vector<std::string>{"highlight 1", "unhighlight 1"}));

  // A second finger cancels it too.
  for (int i = 0; i < 60; ++i) tick(1.0 / 60);
  source.journal.clear();
  touchBegin(100, 150, 1);
  touchBegin(100, 100, 2);
  EXPECT_EQ(source.journal, (std::vector<std::string>{"highlight 1", "unhighlight 1"}));
  touchEnd(100, 150, 1);
  touchEnd(100, 100, 2);

  // The delegate removes the table during the touched notice; a later recycle reloads.
  source.removeTableOnTouch = true;
  tap(100, 190);
  EXPECT_TRUE(_root->getChildren().empty());
  tick();
  RowSource reloading(1000);
  TableView* other = makeTable(reloading);
  reloading.reloadOnRecycle = true;
  other->setContentOffset(Point(0, -(22 + 100 * kRowHeight)));
  expectConsistent(other, reloading);
}

TEST_F(ScrollTableTest, ScrollViewThresholdRubberBandAndPinch) {
  ScrollView* view = ScrollView::create(Size(200, 200));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getContainer()->getAnchorPoint(), Point(0, 0));
  EXPECT_TRUE(view->isBounceable() && view->isClippingToBounds());
  EXPECT_EQ(view->getDirection(), ScrollView::Direction::BOTH);
  view->setContentSize(Size(400, 400));
  view->setContentOffset(Point(-100, -100));
  _root->addChild(view);
  runWithRoot(_root);

  // 7/160 inch is 7 points here: a 6-point drag moves nothing.
  touchBegin(100, 100);
  touchMove(100, 106);
  EXPECT_FALSE(view->isTouchMoved());
  EXPECT_EQ(view->getContentOffset(), Point(-100, -100));
  touchMove(100, 108);
  EXPECT_TRUE(view->isTouchMoved());
  EXPECT_EQ(view->getContentOffset(), Point(-100, -100)) << "the first accepted move adds nothing";
  touchMove(100, 118);
  EXPECT_EQ(view->getContentOffset(), Point(-100, -90));
  touchEnd(100, 118);

  // Past the edge the container follows at 0.35 of the finger.
  view->unscheduleAllSelectors();
  view->getContainer()->stopAllActions();
  view->setContentOffset(Point(10, -100));
  touchBegin(100, 100);
  touchMove(110, 100);
  touchMove(130, 100);
  EXPECT_FLOAT_EQ(view->getContentOffset().x, 10 + 20 * 0.35f);
  touchEnd(130, 100);
  for (int i = 0; i < 60; ++i) tick(1.0 / 60);
  EXPECT_FLOAT_EQ(view->getContentOffset().x, 0) << "bounced back";

  // Two fingers on one point: no length to scale by, nothing changes.
  view->setMinScale(0.5f);
  view->setMaxScale(2);
  touchesBegin({1, 2}, {100, 100}, {100, 100});
  touchesMove({1, 2}, {80, 120}, {100, 100});
  EXPECT_FLOAT_EQ(view->getZoomScale(), 1);
  EXPECT_TRUE(std::isfinite(view->getContentOffset().x));
  touchesEnd({1, 2}, {80, 120}, {100, 100});
  // A real pinch doubles the distance: the zoom doubles.
  touchesBegin({1, 2}, {90, 110}, {100, 100});
  touchesMove({1, 2}, {80, 120}, {100, 100});
  EXPECT_FLOAT_EQ(view->getZoomScale(), 2);
  touchesEnd({1, 2}, {80, 120}, {100, 100});
  // A fourth finger is refused at three held.
  touchesBegin({1, 2, 3}, {10, 20, 30}, {10, 10, 10});
  touchBegin(40, 10, 4);
  touchesEnd({1, 2, 3}, {10, 20, 30}, {10, 10, 10});
  touchEnd(40, 10, 4);
  EXPECT_FALSE(view->isDragging());
}

}  // namespace
