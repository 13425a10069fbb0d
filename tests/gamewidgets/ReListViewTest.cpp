// The recycling list view fed by Lua functions, drawn over real frames: the rows asked for,
// the pool, reloads, insertion and removal, touches, scrolling by rows, and bad answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripting/LuaGameCore.h"
#include "game/widgets/ReListView.h"
#include "kite/2d/Layer.h"
#include "kite/2d/LayerColor.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "ui/UiFixture.h"

namespace {

using kite::Point;
using kite::Size;

// Rows of 50 in a list 60 wide and 200 high whose top 80 points fill the 80 × 80 window
// (the list stands at (0, −120)).
class ReListViewTest : public test::UiSceneTest {
 protected:
  void SetUp() override {
    UiSceneTest::SetUp();
    if (IsSkipped()) return;
    _lua = LuaHandler::getLuaStack()->getLuaState();
    register_all_TavrinCoreLua(_lua);
    ASSERT_EQ(luaL_dostring(_lua, R"(
      rows = {n = 10, height = 50, asked = {}, events = {}, created = 0, reuse = false,
              items = {}}
      function rows.item(view, index)
        rows.asked[#rows.asked + 1] = index
        if rows.answer then return rows.answer(view, index) end
        local item = rows.reuse and view:dequeueItem() or nil
        if not item then
          item = ReListItem:create()
          rows.created = rows.created + 1
        end
        item:setSize({width = 60, height = rows.height})
        item:setTag(index)
        rows.items[index] = item
        return item
      end
      function rows.count(view) return rows.n end
      function rows.size(view, index) return 60, rows.height end
      function rows.note(name)
        return function(view, item)
          rows.events[#rows.events + 1] = name .. ' ' .. item:getTag()
        end
      end
      function rows.asked_list()
        local list = table.concat(rows.asked, ' ')
        rows.asked = {}
        return list
      end
      function rows.events_list()
        local list = table.concat(rows.events, ', ')
        rows.events = {}
        return list
      end)"),
              0);
  }

  // The list made by the script and fed by `rows`: count, item and size functions, and the
  // three touch events.
  ReListView* showList() {
    run(R"(
      listView = ReListView:create()
      listView:registerScriptHandler(1, rows.item)
      listView:registerScriptHandler(2, rows.count)
      listView:registerScriptHandler(3, rows.size)
      listView:registerScriptHandler(4, rows.note('highlight'))
      listView:registerScriptHandler(5, rows.note('unhighlight'))
      listView:registerScriptHandler(6, rows.note('touched'))
      -- Kinds outside 1 to 6 register nothing.
      listView:registerScriptHandler(7, rows.item)
      listView:registerScriptHandler('x', rows.item))");
    lua_getglobal(_lua, "listView");
    auto* list = static_cast<ReListView*>(tolua_tousertype(_lua, -1, nullptr));
    lua_settop(_lua, 0);
    list->setSize(Size(60, 200));
    list->setAnchorPoint(Point(0, 0));
    list->setPosition(Point(0, -120));
    runWithRoot(list);
    _list = list;
    run("listView:reloadData()");
    return list;
  }
  void registerFunction(int kind, const char* expression) {
    ASSERT_EQ(luaL_dostring(_lua, (std::string("return ") + expression).c_str()), 0);
    _list->registerScriptHandler(kind, toluafix_ref_function(_lua, -1, 0));
    lua_settop(_lua, 0);
  }
  void run(const std::string& code) {
    ASSERT_EQ(luaL_dostring(_lua, code.c_str()), 0) << lua_tostring(_lua, -1);
    lua_settop(_lua, 0);
  }
  std::string luaString(const char* expression) {
    luaL_dostring(_lua, (std::string("return ") + expression).c_str());
    const char* text = lua_tostring(_lua, -1);
    std::string value = text ? text : "(nil)";
    lua_settop(_lua, 0);
    return value;
  }
  std::vector<int> usedIndices() const {
    std::vector<int> indices;
    for (ReListItem* item : _list->getUsedItems()) indices.push_back(item->getIndex());
    return indices;
  }
  float containerY() const { return _list->getInnerContainer()->getPositionY(); }
  // The item the Lua function made for a row (kept in rows.items).
  ReListItem* luaItem(int index) {
    lua_getglobal(_lua, "rows");
    lua_getfield(_lua, -1, "items");
    lua_rawgeti(_lua, -1, index);
    auto* item = static_cast<ReListItem*>(tolua_tousertype(_lua, -1, nullptr));
    lua_settop(_lua, 0);
    return item;
  }
  void settle(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      tick();
      drawFrame();
    }
  }

  lua_State* _lua = nullptr;
  ReListView* _list = nullptr;
};

TEST_F(ReListViewTest, RowsInViewAreAskedForAndItemsLeavingGoToThePool) {
  ReListView* list = showList();
  EXPECT_EQ(list->getItemOffsets(),
            (std::vector<float>{0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500}));
  EXPECT_EQ(list->getInnerContainerSize(), Size(60, 500));
  EXPECT_FLOAT_EQ(containerY(), -300);
  drawFrame();
  // Up to the first row touching the view's lower edge.
  EXPECT_EQ(luaString("rows.asked_list()"), "0 1 2 3 4");
  EXPECT_EQ(usedIndices(), (std::vector<int>{0, 1, 2, 3, 4}));
  ReListItem* first = luaItem(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getPosition(), Point(30, 475));
  EXPECT_EQ(luaItem(4)->getPosition(), Point(30, 275));
  drawFrame();
  EXPECT_EQ(luaString("rows.asked_list()"), "");  // nothing moved: nothing asked

  list->jumpToContainerPosition(Point(0, -240));
  drawFrame();
  EXPECT_EQ(luaString("rows.asked_list()"), "5");
  EXPECT_EQ(usedIndices(), (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_EQ(list->getFreeItems().size(), 1);
  EXPECT_EQ(first->getIndex(), -1);
  EXPECT_EQ(first->getParent(), nullptr);
  EXPECT_EQ(list->dequeueItem(), first);
  EXPECT_EQ(list->dequeueItem(), nullptr);

  // Scrolling to the end and back with reuse makes no more items than fit in view.
  run("rows.reuse = true rows.created = 0");
  for (float y = -240; y <= 0; y += 10) {
    list->jumpToContainerPosition(Point(0, y));
    drawFrame();
  }
  for (float y = 0; y >= -300; y -= 25) {
    list->jumpToContainerPosition(Point(0, y));
    drawFrame();
  }
  EXPECT_LE(std::stoi(luaString("rows.created")), 2);
  EXPECT_EQ(usedIndices(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ReListViewTest, CountChangesReloadInsertAndRemove) {
  ReListView* list = showList();
  drawFrame();
  luaString("rows.asked_list()");

  // One more row than the offsets know: the next update reloads.
  run("rows.n = 11");
  list->jumpToContainerPosition(Point(0, -300));
  drawFrame();
  EXPECT_EQ(list->getItemOffsets().size(), 12u);
  EXPECT_FLOAT_EQ(containerY(), -350);
  drawFrame();
  // Row 4 begins exactly at the lower edge; the search over 11 rows meets row 3 first.
  EXPECT_EQ(luaString("rows.asked_list()"), "0 1 2 3");

  // A removal: every following item moves up one row.
  ReListItem* third = luaItem(3);
  run("rows.n = 10");
  list->removeItemAtIndex(2);
  EXPECT_EQ(usedIndices(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(third->getIndex(), 2);
  // Placed in the content of 11 rows, which a removal does not resize.
  EXPECT_EQ(third->getPosition(), Point(30, 425));
  EXPECT_EQ(list->getItemOffsets().size(), 11u);
  // Out of range or not shown: nothing.
  for (int index : {-1, 10, 7}) list->removeItemAtIndex(index);
  EXPECT_EQ(usedIndices(), (std::vector<int>{0, 1, 2}));

  // An insertion: the items from that row on move down one, the new row is asked for.
  run("rows.n = 11");
  list->insertItemAtIndex(1);
  EXPECT_EQ(luaString("rows.asked_list()"), "1");
  EXPECT_EQ(usedIndices(), (std::vector<int>{0, 2, 3, 1}));
  EXPECT_EQ(third->getIndex(), 3);
  EXPECT_EQ(list->getItemOffsets().size(), 12u);

  // refreshListView keeps the scroll position where the content allows.
  list->jumpToContainerPosition(Point(0, -100));
  list->refreshListView();
  EXPECT_FLOAT_EQ(containerY(), -100);
  run("rows.n = 3");
  list->refreshListView();
  EXPECT_FLOAT_EQ(containerY(), 0);  // the content now fits the view: its top at the top
  drawFrame();
  EXPECT_EQ(usedIndices().size(), 3u);

  // Without functions the list shows nothing.
  list->unRegisterAllScriptHandler();
  list->reloadData();
  drawFrame();
  EXPECT_TRUE(list->getUsedItems().empty());
  EXPECT_EQ(list->getInnerContainerSize(), Size(60, 200));
}

TEST_F(ReListViewTest, TouchesHighlightUnhighlightAndTouch) {
  ReListView* list = showList();
  drawFrame();
  run("rows.items[0]:setTouchEffect(true)");
  // Row 0 fills window rows 30..80.
  touchBegin(30, 60);
  EXPECT_EQ(luaString("rows.events_list()"), "highlight 0");
  ReListItem* first = luaItem(0);
  ASSERT_NE(first->getHighlightLayer(), nullptr);
  EXPECT_TRUE(first->getHighlightLayer()->isVisible());
  EXPECT_EQ(first->getHighlightLayer()->getContentSize(), Size(60, 50));
  EXPECT_EQ(first->getHighlightLayer()->getPosition(), Point(30, 25));
  EXPECT_EQ(first->getHighlightLayer()->getLocalZOrder(), -1);
  EXPECT_EQ(first->getHighlightLayer()->getColor(), kite::Color3B(20, 150, 200));
  EXPECT_EQ(first->getHighlightLayer()->getOpacity(), 200);
  touchEnd(30, 60);
  EXPECT_EQ(luaString("rows.events_list()"), "unhighlight 0, touched 0");
  EXPECT_FALSE(first->getHighlightLayer()->isVisible());
  EXPECT_EQ(list->getTouchedItem(), nullptr);

  // Ending outside the list unhighlights and touches nothing.
  touchBegin(30, 20);
  touchEnd(70, 20);
  EXPECT_EQ(luaString("rows.events_list()"), "highlight 1, unhighlight 1");
  // A move unhighlights at once.
  touchBegin(30, 60);
  touchMove(30, 70);
  touchEnd(30, 70);
  EXPECT_EQ(luaString("rows.events_list()"), "highlight 0, unhighlight 0");
  touchBegin(30, 60);
  touchCancel(30, 60);
  EXPECT_EQ(luaString("rows.events_list()"), "highlight 0, unhighlight 0");
}

TEST_F(ReListViewTest, ScrollingByRows) {
  ReListView* list = showList();
  drawFrame();
  const struct {
    int row;
    float y;
  } cases[] = {{3, -200}, {0, -300}, {-1, -300}, {8, 0}, {100, 0}, {1, -300}};
  for (const auto& c : cases) {
    list->scrollToRow(c.row, false);
    settle(0.05);
    EXPECT_FLOAT_EQ(containerY(), c.y) << "row " << c.row;
  }
  // Animated: slowing down over 0.3 s.
  list->scrollToRow(3);
  settle(0.1);
  const float early = containerY();
  EXPECT_GT(early, -300);
  EXPECT_LT(early, -200);
  settle(0.3);
  EXPECT_NEAR(containerY(), -200, 0.5);  // the last step of the slowing scroll
  EXPECT_EQ(luaItem(2)->getIndex(), 2);

  list->scrollUpRow(2, false);
  settle(0.05);
  EXPECT_FLOAT_EQ(containerY(), -100);
  list->scrollDownRow(1, false);
  settle(0.05);
  EXPECT_FLOAT_EQ(containerY(), -150);

  // Content no higher than the view: nothing scrolls.
  run("rows.n = 4");
  list->reloadData();
  drawFrame();
  const float top = containerY();
  list->scrollToRow(4, false);
  list->scrollUpRow(1, false);
  list->scrollDownRow(1, false);
  settle(0.05);
  EXPECT_FLOAT_EQ(containerY(), top);
}

TEST_F(ReListViewTest, AHorizontalListRunsAlongX) {
  ReListView* list = showList();
  list->setDirection(kite::ui::SCROLLVIEW_DIR_HORIZONTAL);
  list->setSize(Size(200, 60));
  list->reloadData();
  drawFrame();
  luaString("rows.asked_list()");
  drawFrame();
  // Items of 60 × 50 side by side: the widths make the offsets.
  EXPECT_EQ(list->getItemOffsets().back(), 600);
  EXPECT_EQ(list->getInnerContainerSize(), Size(600, 60));
  EXPECT_EQ(usedIndices(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(luaItem(0)->getPosition(), Point(30, 30));
  EXPECT_EQ(luaItem(3)->getPosition(), Point(210, 30));
  list->jumpToContainerPosition(Point(-130, 0));
  drawFrame();
  EXPECT_EQ(usedIndices(), (std::vector<int>{2, 3, 4, 5}));
}

TEST_F(ReListViewTest, BadAnswersFromLuaGiveNoItemOrTheDefaults) {
  ReListView* list = showList();
  drawFrame();
  luaString("rows.asked_list()");
  run("deadItem = ReListItem:create()");
  drawFrame();  // the pool drains: deadItem's object is gone
  const struct {
    const char* answer;
    size_t items;
  } cases[] = {
      {"function(view, i) return nil end", 0},
      {"function(view, i) return cc.Node:create() end", 0},
      {"function(view, i) return 'item' end", 0},
      {"function(view, i) return deadItem end", 0},
      {"function(view, i) error('broken') end", 0},
      // One item for every row: only the first row gets it.
      {"function(view, i) shared = shared or ReListItem:create() return shared end", 1},
  };
  for (const auto& c : cases) {
    run(std::string("rows.answer = ") + c.answer);
    list->reloadData();
    drawFrame();
    EXPECT_EQ(list->getUsedItems().size(), c.items) << c.answer;
  }
  run("rows.answer = nil shared = nil");

  // Counts and sizes out of range.
  const struct {
    const char* count;
    const char* size;
    size_t offsets;
    float total;
  } counts[] = {
      {"-5", "60, 50", 1, 0},
      {"0/0", "60, 50", 1, 0},
      {"'many'", "60, 50", 1, 0},
      {"3.9", "60, -7", 4, 0},
      {"3", "60, 0/0", 4, 0},
      {"2", "error('no size')", 3, 0},
      {"4e6", "0, 0", size_t(LUA_ReListViewDataSource::kMaxItems) + 1, 0},
  };
  for (const auto& c : counts) {
    run(std::string("rows.count = function() return ") + c.count +
        " end rows.size = function() return " + c.size + " end");
    registerFunction(2, "rows.count");
    registerFunction(3, "rows.size");
    list->reloadData();
    EXPECT_EQ(list->getItemOffsets().size(), c.offsets) << c.count << " / " << c.size;
    EXPECT_FLOAT_EQ(list->getItemOffsets().back(), c.total);
  }
  // A count that raises is 0.
  run("rows.count = function() error('no count') end");
  registerFunction(2, "rows.count");
  list->reloadData();
  EXPECT_EQ(list->getItemOffsets().size(), 1u);
  drawFrame();
}

TEST_F(ReListViewTest, FunctionsThatChangeTheListWhileItIsDrawnRunClean) {
  ReListView* list = showList();
  list->retain();
  // detachList() takes the list out of the scene from inside a Lua function.
  lua_pushlightuserdata(_lua, list);
  lua_pushcclosure(
      _lua,
      [](lua_State* L) {
        static_cast<ReListView*>(lua_touserdata(L, lua_upvalueindex(1)))->removeFromParent();
        return 0;
      },
      1);
  lua_setglobal(_lua, "detachList");
  const char* answers[] = {
      "function(view, i) view:reloadData() return nil end",
      ("function(view, i) if i == 2 then view:removeItemAtIndex(1) end "
       "return ReListItem:create() end"),
      "function(view, i) view:insertItemAtIndex(0) return ReListItem:create() end",
      "function(view, i) if i == 1 then detachList() end return ReListItem:create() end",
  };
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    run(std::string("rows.answer = ") + answer);
    list->reloadData();
    drawFrame();
    drawFrame();
  }
  EXPECT_EQ(list->getParent(), nullptr);
  list->release();
}

}  // namespace
