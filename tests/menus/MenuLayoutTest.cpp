// The menu's five layouts, against positions worked out by hand from their formulas for a
// 120 × 80 window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MenuFixture.h"
#include "kite/2d/Menu.h"
#include "kite/2d/MenuItem.h"

namespace {

using kite::Menu;
using kite::MenuItem;
using kite::Point;
using kite::Size;
using kite::Value;
using kite::ValueVector;

class MenuLayoutTest : public test::MenuSceneTest {
 protected:
  // A menu of plain items of the given sizes, each first placed at (999, 999).
  Menu* menuOf(const std::vector<Size>& sizes) {
    Menu* menu = Menu::create();
    for (const Size& size : sizes) {
      MenuItem* item = MenuItem::create();
      item->setContentSize(size);
      item->setPosition(999, 999);
      menu->addChild(item);
    }
    return menu;
  }

  static std::vector<Point> positions(Menu* menu) {
    std::vector<Point> result;
    for (kite::Node* child : menu->getChildren()) result.push_back(child->getPosition());
    return result;
  }
};

TEST_F(MenuLayoutTest, VerticalAndHorizontalLayoutsCentreTheScaledItems) {
  Menu* menu = menuOf({Size(10, 10), Size(20, 20)});
  menu->alignItemsVertically();
  EXPECT_EQ(positions(menu), (std::vector<Point>{Point(0, 12.5f), Point(0, -7.5f)}));

  menu->alignItemsHorizontally();
  EXPECT_EQ(positions(menu), (std::vector<Point>{Point(-12.5f, 0), Point(7.5f, 0)}));

  // Scale counts: the second item is 40 units tall on screen; padding 2.
  menu->getChildren().at(1)->setScale(2);
  menu->alignItemsVerticallyWithPadding(2);
  // Total 10 + 2 + 40 = 52: y from 26.
  EXPECT_EQ(positions(menu), (std::vector<Point>{Point(0, 21), Point(0, -6)}));
  menu->alignItemsHorizontallyWithPadding(0);
  // Total 50: x from -25.
  EXPECT_EQ(positions(menu), (std::vector<Point>{Point(-20, 0), Point(5, 0)}));
}

TEST_F(MenuLayoutTest, RowsSpreadAcrossTheWindow) {
  // Rows of 2 and 1. Heights: -5 + (20 + 5) + (30 + 5) = 55; y starts at 55 / 2 = 27.
  // Row 1: w = 120 / 3 = 40, x = 40 and 80, less half the window; the next row starts 25
  // lower. Row 2: w = 60.
  Menu* menu = menuOf({Size(7, 10), Size(7, 20), Size(7, 30)});
  menu->alignItemsInColumns(2, 1);
  EXPECT_EQ(positions(menu), (std::vector<Point>{Point(-20, 22), Point(20, 17), Point(0, -13)}));

  // Row heights are kept whole and ignore NaN; positions use the exact heights. Item scale
  // does not count.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  menu = menuOf({Size(7, 10.75f), Size(7, nan), Size(7, 4)});
  menu->getChildren().at(0)->setScale(3);
  menu->alignItemsInColumnsWithArray(ValueVector{Value(2), Value(1)});
  // Heights: -5 + (10 + 5) + (4 + 5) = 19; y = 9, then 9 - 15 = -6.
  const std::vector<Point> got = positions(menu);
  EXPECT_EQ(got[0], Point(-20, 9 - 10.75f / 2));
  EXPECT_EQ(got[1].x, 20);
  EXPECT_TRUE(std::isnan(got[1].y));
  EXPECT_EQ(got[2], Point(0, -8));
}

TEST_F(MenuLayoutTest, ColumnsStandSideBySide) {
  // Columns of 2 and 1. Column 1: width 20, height -5 + 15 + 25 = 35; column 2: width 30,
  // height 30. Total width -10 + 30 + 40 = 60: x from -30. Items sit half a column width
  // right of x and height + 10 apart, less half the window height; the next column starts
  // at x + 20 + 5.
  Menu* menu = menuOf({Size(10, 10), Size(20, 20), Size(30, 30)});
  menu->alignItemsInRows(2, 1);
  EXPECT_EQ(positions(menu), (std::vector<Point>{Point(-20, -5), Point(-20, -25), Point(10, -10)}));

  // Odd widths halve toward zero; heights + 5 are cut to whole units.
  menu = menuOf({Size(21, 10.5f), Size(9, 3)});
  menu->alignItemsInRowsWithArray(ValueVector{Value(1), Value(1)});
  // Widths 21 and 9: total -10 + 31 + 19 = 40, x from -20. Heights -5 + 15 = 10 and 3.
  EXPECT_EQ(positions(menu), (std::vector<Point>{Point(-10, -30), Point(10, -37)}));

  // A NaN size counts as nothing and does not spoil the other columns.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  menu = menuOf({Size(nan, nan), Size(4, 4)});
  menu->alignItemsInRows(1, 1);
  // Widths 0 and 4: total 14, x from -7. Heights -5 and 4.
  EXPECT_EQ(positions(menu), (std::vector<Point>{Point(-7, -45), Point(0, -36)}));
}

TEST_F(MenuLayoutTest, CountsThatDoNotFitTheItems) {
  struct Case {
    const char* what;
    bool rows;
    ValueVector counts;
    std::vector<Point> expected;
  };
  // Three 10 × 10 items.
  const Case cases[] = {
      // Rows: one of 2 then the counts run out; the third item stays put.
      // Height -5 + 15 = 10: y = 5.
      {"too few row counts", true, {Value(2)}, {Point(-20, 0), Point(20, 0), Point(999, 999)}},
      // A last row of 2 holding only one item: height -5 + 15 + 15 = 25, y = 12.
      {"incomplete last row",
       true,
       {Value(2), Value(2)},
       {Point(-20, 7), Point(20, 7), Point(-20, -8)}},
      // A row of 0 holds no item.
      {"empty row", true, {Value(0), Value(3)}, {Point(-30, 0), Point(0, 0), Point(30, 0)}},
      // Columns: one of 2 (height -5 + 15 + 15 = 25), then the counts run out. Width
      // -10 + 20 = 10: x from -5.
      {"too few column counts", false, {Value(2)}, {Point(0, -15), Point(0, -35), Point(999, 999)}},
      // A last column of 3 holding one item: width -10 + 20 + 20 = 30, x from -15; the
      // second column's height is -5 + 15 = 10.
      {"incomplete last column",
       false,
       {Value(2), Value(3)},
       {Point(-10, -15), Point(-10, -35), Point(5, -30)}},
      {"no counts", false, {}, {Point(999, 999), Point(999, 999), Point(999, 999)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Menu* menu = menuOf({Size(10, 10), Size(10, 10), Size(10, 10)});
    if (c.rows) {
      menu->alignItemsInColumnsWithArray(c.counts);
    } else {
      menu->alignItemsInRowsWithArray(c.counts);
    }
    EXPECT_EQ(positions(menu), c.expected);
  }
}

}  // namespace
