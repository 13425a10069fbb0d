// Menus driven by real touches: fingers enter through the GL view, pass the director's
// event dispatcher and reach the menu's listener in the running scene.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "kite/2d/Layer.h"
#include "kite/2d/Menu.h"
#include "kite/2d/MenuItem.h"
#include "kite/2d/Scene.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/Touch.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using kite::Menu;
using kite::MenuItem;
using kite::Point;
using kite::Size;
using Journal = std::vector<std::string>;

// Journals "<name> selected", "<name> unselected" and "<name> activated".
class JournalItem : public MenuItem {
 public:
  // Builds the item, gives it a callback that checks the sender and journals the activation, sizes
  // and places it, then autoreleases it, like the library's create functions.
  static JournalItem* create(const std::string& name, Journal* journal, const Point& position,
                             const Size& size = Size(20, 20)) {
    auto* item = new JournalItem(name, journal);
    item->initWithCallback([item](kite::Ref* sender) {
      EXPECT_EQ(sender, item);
      item->_journal->push_back(item->_name + " activated");
    });
    item->setContentSize(size);
    item->setPosition(position);
    item->autorelease();
    return item;
  }

  // The base call comes first, so isSelected already matches when the entry is journalled.
  void selected() override {
    MenuItem::selected();
    _journal->push_back(_name + " selected");
  }
  void unselected() override {
    MenuItem::unselected();
    _journal->push_back(_name + " unselected");
  }

 private:
  // Private, so items are only made through create.
  JournalItem(const std::string& name, Journal* journal) : _name(name), _journal(journal) {}
  std::string _name;
  // Not owned; the journal must outlive the item.
  Journal* _journal;
};

// A scene holding a menu with items A (centre (-30, 0)) and B (centre (30, 0)), each
// 20 × 20. The menu sits at the window's centre (60, 40), so A covers GL points 20 to 40
// across and B 80 to 100, both 30 to 50 up.
class MenuTouchTest : public test::MenuSceneTest {
 protected:
  void SetUp() override {
    MenuSceneTest::SetUp();
    // No view means no scene is built.
    if (IsSkipped()) return;
    _scene = kite::Scene::create();
    _a = JournalItem::create("A", &_journal, Point(-30, 0));
    _b = JournalItem::create("B", &_journal, Point(30, 0));
    // A and B get z-orders 0 and 1 from their order in the list.
    _menu = Menu::create(_a, _b, nullptr);
    _scene->addChild(_menu);
  }

  void start() { runScene(_scene); }

  Journal _journal;
  kite::Scene* _scene = nullptr;
  Menu* _menu = nullptr;
  JournalItem* _a = nullptr;
  JournalItem* _b = nullptr;
};

TEST_F(MenuTouchTest, IsAFullWindowLayerCentredInTheWindow) {
  EXPECT_EQ(_menu->getContentSize(), Size(kWidth, kHeight));
  EXPECT_EQ(_menu->getPosition(), Point(kWidth / 2, kHeight / 2));
  EXPECT_TRUE(_menu->isIgnoreAnchorPointForPosition());
  EXPECT_TRUE(_menu->isEnabled());
  EXPECT_TRUE(_menu->isCascadeColorEnabled());
  EXPECT_EQ(_menu->getDescription(), "<Menu | Tag = -1>");
  EXPECT_EQ(_a->getLocalZOrder(), 0);
  EXPECT_EQ(_b->getLocalZOrder(), 1);
  // A and B already belong to the menu, so the new menu takes neither, and nothing after the null
  // is added.
  EXPECT_EQ(Menu::create(_a, _b, nullptr, _a)->getChildrenCount(), 0)
      << "items that already have a parent stay where they are";
  EXPECT_EQ(Menu::create(nullptr, _a)->getChildrenCount(), 0) << "the list ends at a null";
}

TEST_F(MenuTouchTest, ATouchThatMovesFromAOntoBActivatesBOnly) {
  start();
  // GL (30, 40) is A's centre: claiming the touch selects A and starts tracking.
  touchBegin(1000, 30, 40);
  EXPECT_EQ(_menu->getState(), Menu::State::TRACKING_TOUCH);
  EXPECT_TRUE(_a->isSelected());
  touchMove(1000, 35, 45);  // still on A: nothing changes
  // Moving onto B unselects A before selecting B; lifting the finger there activates only B.
  touchMove(1000, 90, 40);
  EXPECT_FALSE(_a->isSelected());
  EXPECT_TRUE(_b->isSelected());
  touchEnd(1000, 90, 40);
  // Each item is unselected before it is activated.
  EXPECT_EQ(_journal,
            (Journal{"A selected", "A unselected", "B selected", "B unselected", "B activated"}));
  EXPECT_EQ(_menu->getState(), Menu::State::WAITING);
  EXPECT_FALSE(_b->isSelected());
}

TEST_F(MenuTouchTest, ATouchThatLeavesEveryItemActivatesNothing) {
  start();
  // (95, 35) is inside B.
  touchBegin(1000, 95, 35);
  touchMove(1000, 60, 10);  // between and below the items
  EXPECT_EQ(_menu->getSelectedItem(), nullptr);
  touchEnd(1000, 60, 10);
  EXPECT_EQ(_journal, (Journal{"B selected", "B unselected"}));
  EXPECT_EQ(_menu->getState(), Menu::State::WAITING);

  // Cancelled touches never activate either.
  _journal.clear();
  // A cancel unselects the item without activating it.
  touchBegin(1001, 30, 40);
  touchCancel(1001, 30, 40);
  EXPECT_EQ(_journal, (Journal{"A selected", "A unselected"}));
  EXPECT_EQ(_menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTouchTest, ItemEdgesCountAsInside) {
  start();
  // A's lower-left corner, A's upper-right corner and B's upper-left corner: the edges are
  // inclusive.
  for (const Point& p : {Point(20, 30), Point(40, 50), Point(80, 50)}) {
    touchBegin(1000, p.x, p.y);
    touchEnd(1000, p.x, p.y);
  }
  EXPECT_EQ(_journal,
            (Journal{"A selected", "A unselected", "A activated", "A selected", "A unselected",
                     "A activated", "B selected", "B unselected", "B activated"}));
  _journal.clear();
  touchBegin(1000, 41, 40);  // just right of A
  touchEnd(1000, 41, 40);
  EXPECT_TRUE(_journal.empty());
}

TEST_F(MenuTouchTest, ClaimedTouchesAreSwallowedAndASecondFingerIsNotClaimed) {
  // A listener below the menu in priority sees every touch the menu leaves alone.
  std::vector<int> seenBelow;
  // This listener never claims a touch; it only records the touch ids it is offered.
  auto* below = kite::EventListenerTouchOneByOne::create();
  below->onTouchBegan = [&seenBelow](kite::Touch* touch, kite::Event*) {
    seenBelow.push_back(touch->getId());
    return false;
  };
  _director->getEventDispatcher()->addEventListenerWithFixedPriority(below, 1);
  start();

  touchBegin(1000, 30, 40);  // claimed and swallowed
  EXPECT_TRUE(seenBelow.empty());
  touchBegin(1001, 90, 40);  // on B, but the menu is tracking the first finger
  // The listener sees the view's touch ids, not the platform's: the second finger gets 1 while the
  // first holds 0.
  EXPECT_EQ(seenBelow, std::vector<int>{1});
  EXPECT_FALSE(_b->isSelected());
  touchEnd(1001, 90, 40);
  touchEnd(1000, 30, 40);
  EXPECT_EQ(_journal, (Journal{"A selected", "A unselected", "A activated"}));

  touchBegin(1002, 60, 70);  // on no item: not claimed
  // With both fingers lifted, id 0 is free again, so the third finger gets it and the menu does
  // not claim it.
  EXPECT_EQ(seenBelow, (std::vector<int>{1, 0}));
}

TEST_F(MenuTouchTest, HiddenOrDisabledMenusAndItemsClaimNothing) {
  kite::Node* holder = kite::Node::create();
  // The menu moves under holder so that hiding its parent can be tested.
  _menu->removeFromParentAndCleanup(false);
  holder->addChild(_menu);
  _scene->addChild(holder);
  start();

  struct Case {
    const char* what;
    std::function<void(bool)> set;
  };
  const Case cases[] = {
      {"menu hidden", [this](bool on) { _menu->setVisible(!on); }},
      {"menu's parent hidden", [holder](bool on) { holder->setVisible(!on); }},
      {"menu disabled", [this](bool on) { _menu->setEnabled(!on); }},
      {"item hidden", [this](bool on) { _a->setVisible(!on); }},
      {"item disabled", [this](bool on) { _a->setEnabled(!on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // set(true) applies the condition, and a touch on A must claim nothing. set(false) clears it,
    // and the same touch must work, which shows the condition alone blocked it.
    c.set(true);
    touchBegin(1000, 30, 40);
    EXPECT_EQ(_menu->getState(), Menu::State::WAITING);
    touchEnd(1000, 30, 40);
    EXPECT_TRUE(_journal.empty());
    c.set(false);
    touchBegin(1000, 30, 40);
    touchEnd(1000, 30, 40);
    EXPECT_EQ(_journal, (Journal{"A selected", "A unselected", "A activated"}));
    _journal.clear();
  }
}

TEST_F(MenuTouchTest, ADisabledItemUnderTheFingerIsPassedOverOnTheMove) {
  start();
  // Moving onto a disabled B unselects A but selects nothing, so lifting the finger activates
  // nothing.
  _b->setEnabled(false);
  touchBegin(1000, 30, 40);
  touchMove(1000, 90, 40);
  touchEnd(1000, 90, 40);
  EXPECT_EQ(_journal, (Journal{"A selected", "A unselected"}));
}

TEST_F(MenuTouchTest, OfTwoOverlappingItemsTheOneAddedLaterWins) {
  // C covers GL x 25 to 45 and overlaps A's 20 to 40, so (37, 40) is inside both; C was added
  // later and wins.
  JournalItem* top = JournalItem::create("C", &_journal, Point(-25, 0));
  _menu->addChild(top);
  start();
  touchBegin(1000, 37, 40);  // inside A and C
  touchEnd(1000, 37, 40);
  EXPECT_EQ(_journal, (Journal{"C selected", "C unselected", "C activated"}));
}

TEST_F(MenuTouchTest, LeavingTheStageWhileTrackingUnselectsAndWaits) {
  start();
  touchBegin(1000, 30, 40);
  // The retain keeps the menu alive while it is off the stage; the release after it is re-added
  // balances it.
  _menu->retain();
  _menu->removeFromParentAndCleanup(false);
  EXPECT_EQ(_menu->getState(), Menu::State::WAITING);
  EXPECT_EQ(_menu->getSelectedItem(), nullptr);
  // Back on stage before the finger lifts: the touch it gave up no longer drives it.
  _scene->addChild(_menu);
  _menu->release();
  // Moves and the lift of the finger from before removal reach no item, so B is never selected.
  touchMove(1000, 90, 40);
  touchEnd(1000, 90, 40);
  EXPECT_EQ(_journal, (Journal{"A selected", "A unselected"}));

  // A new touch after re-adding works normally.
  touchBegin(1000, 90, 40);
  touchEnd(1000, 90, 40);
  EXPECT_EQ(_journal.back(), "B activated");
}

TEST_F(MenuTouchTest, ACallbackMayRemoveItsItemOrTheWholeMenu) {
  start();
  // The item's last owner lets go inside its own callback.
  _a->setCallback([this](kite::Ref*) { _menu->removeChild(_a); });
  touchBegin(1000, 30, 40);
  touchEnd(1000, 30, 40);
  EXPECT_EQ(_menu->getChildrenCount(), 1);

  int activations = 0;
  // Removing the whole menu inside B's callback; the count confirms B is activated only once.
  _b->setCallback([this, &activations](kite::Ref*) {
    ++activations;
    _menu->removeFromParent();
  });
  touchBegin(1000, 90, 40);
  touchEnd(1000, 90, 40);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(_scene->getChildrenCount(), 0);
}

TEST_F(MenuTouchTest, RemovingTheSelectedItemWhileTrackingForgetsIt) {
  start();
  touchBegin(1000, 30, 40);
  // Removing the selected item mid-touch clears the selection, so A is never unselected or
  // activated.
  _menu->removeChild(_a);
  EXPECT_EQ(_menu->getSelectedItem(), nullptr);
  touchEnd(1000, 30, 40);

  touchBegin(1000, 90, 40);
  // Removing every child does the same, and the later move and lift find no item.
  _menu->removeAllChildren();
  EXPECT_EQ(_menu->getSelectedItem(), nullptr);
  touchMove(1000, 91, 40);
  touchEnd(1000, 91, 40);
  EXPECT_EQ(_journal, (Journal{"A selected", "B selected"}));
}

TEST_F(MenuTouchTest, ActivationReachesTheScriptsAfterTheCallback) {
  // Installed before the scripted item is made; A and B were made earlier.
  test::MenuScriptRecorder* scripts = test::MenuScriptRecorder::install();
  // Items made under a script engine carry its type.
  Journal journal;
  JournalItem* scripted = JournalItem::create("S", &journal, Point(0, -30));
  scripted->setCallback([&](kite::Ref*) {
    journal.push_back("callback");
    // The callback runs before the script event is sent, so nothing has been recorded yet.
    EXPECT_TRUE(scripts->clicked.empty());
  });
  _menu->addChild(scripted);
  start();

  // The menu centre (60, 40) plus (0, -30) puts S's centre at GL (60, 10).
  touchBegin(1000, 60, 10);
  touchEnd(1000, 60, 10);
  EXPECT_EQ(journal, (Journal{"S selected", "S unselected", "callback"}));
  EXPECT_EQ(scripts->clicked, std::vector<void*>{scripted});

  // Items made before the engine was installed stay silent; so do disabled items.
  touchBegin(1000, 30, 40);
  touchEnd(1000, 30, 40);
  scripted->setEnabled(false);
  // A disabled item's activate sends no event either.
  scripted->activate();
  EXPECT_EQ(scripts->clicked.size(), 1u);
}

TEST_F(MenuTouchTest, ATapCallsTheItemsLuaHandlerWithItsTagAndItself) {
  kite::LuaEngine* engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  lua_State* L = engine->getLuaStack()->getLuaState();
  // A minimal tolua hierarchy, cc.Ref to cc.Node to cc.MenuItem, so that tolua.type can name the
  // sender pushed to Lua.
  tolua_open(L);
  for (const char* type : {"cc.Ref", "cc.Node", "cc.MenuItem"}) tolua_usertype(L, type);
  tolua_module(L, nullptr, 0);
  tolua_beginmodule(L, nullptr);
  tolua_module(L, "cc", 0);
  tolua_beginmodule(L, "cc");
  tolua_cclass(L, "Ref", "cc.Ref", "", nullptr);
  tolua_cclass(L, "Node", "cc.Node", "cc.Ref", nullptr);
  tolua_cclass(L, "MenuItem", "cc.MenuItem", "cc.Node", nullptr);
  tolua_endmodule(L);
  tolua_endmodule(L);
  // Clears whatever registration left on the Lua stack.
  lua_settop(L, 0);

  MenuItem* item = MenuItem::create();
  item->setContentSize(Size(20, 20));
  item->setPosition(0, -30);  // GL points 50 to 70 across, 0 to 20 up
  item->setTag(42);
  _menu->addChild(item);
  ASSERT_EQ(luaL_dostring(L,
                          "taps = {} function tapped(tag, sender) "
                          "taps[#taps + 1] = tag .. ' ' .. tolua.type(sender) end"),
            0);
  lua_getglobal(L, "tapped");
  // toluafix_ref_function takes the function at the stack top and gives back a handler id,
  // registered for this item's menu clicks.
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(
      item, toluafix_ref_function(L, -1, 0), kite::ScriptHandlerMgr::HandlerType::MENU_CLICKED);
  lua_settop(L, 0);
  start();

  touchBegin(1000, 60, 10);
  touchEnd(1000, 60, 10);
  // The second touch starts on the item but moves above its top edge at GL 20 before lifting, so
  // only the first tap reaches Lua.
  touchBegin(1000, 60, 10);
  touchMove(1000, 60, 30);  // off the item
  touchEnd(1000, 60, 30);
  ASSERT_EQ(luaL_dostring(L, "result = table.concat(taps, ', ')"), 0);
  lua_getglobal(L, "result");
  EXPECT_STREQ(lua_tostring(L, -1), "42 cc.MenuItem");
  lua_settop(L, 0);

  // Removes the item, the engine and the handler manager so that later tests start without them.
  _menu->removeChild(item);
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  kite::ScriptHandlerMgr::destroyInstance();
}

}  // namespace
