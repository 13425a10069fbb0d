/*
 * Drives real Node lifecycle, update, menu-click and destruction paths with Lua functions as
 * handlers and checks what reaches Lua. SetUp registers just cc.Node and cc.MenuItem in module
 * "cc" and resets a global `events` list. `listen` attaches a recording Lua function to a node
 * through ScriptHandlerMgr, and `events` reads the list and empties it, so each comparison sees
 * only what happened since the last read. Handlers are held as integer ids from
 * toluafix_ref_function, and the last two tests check that those ids stop resolving once their
 * node is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LuaTestSupport.h"
#include "kite/2d/Node.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using test::LuaTest;
using HandlerType = kite::ScriptHandlerMgr::HandlerType;

// Real nodes, built after the Lua engine is installed, sending their events to Lua.
class NodeEventTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    ASSERT_NE(kite::Director::getInstance(), nullptr);
    // Only these two classes are registered, with no collector: cc.MenuItem derives from cc.Node,
    // which derives from cc.Ref.
    tolua_usertype(L, "cc.Node");
    tolua_usertype(L, "cc.MenuItem");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "cc", 0);
    tolua_beginmodule(L, "cc");
    tolua_cclass(L, "Node", "cc.Node", "cc.Ref", nullptr);
    tolua_cclass(L, "MenuItem", "cc.MenuItem", "cc.Node", nullptr);
    tolua_endmodule(L);
    tolua_endmodule(L);
    lua_settop(L, 0);
    expectLua("events = {}");
  }

  // Registers a node handler that records "<name>:<event>".
  void listen(kite::Node* node, const std::string& name) {
    // The global `pending` is rebound on each call, so every node gets its own closure with its
    // name baked into the string, e.g. listen(child, "child") records "child:enter".
    expectLua("pending = function(event) events[#events + 1] = '" + name + ":' .. event end");
    lua_getglobal(L, "pending");
    // The function on top of the stack becomes an integer id that the manager stores against the
    // node; clearing the stack afterwards keeps every helper stack-neutral, which the lifecycle
    // test checks with lua_gettop.
    kite::ScriptHandlerMgr::getInstance()->addObjectHandler(node, toluafix_ref_function(L, -1, 0),
                                                            HandlerType::NODE);
    lua_settop(L, 0);
  }

  std::vector<std::string> events() {
    std::vector<std::string> result;
    lua_getglobal(L, "events");
    for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i);
      result.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_settop(L, 0);
    // A fresh table means the next call returns only events recorded after this one.
    expectLua("events = {}");
    return result;
  }
};

using Events = std::vector<std::string>;

// `silent` has no handler, so only two names appear, and each of the five phases reaches the child
// before the parent.
TEST_F(NodeEventTest, LifeCycleEventsReachTheNodeHandlersChildrenFirst) {
  kite::Node* parent = kite::Node::create();
  kite::Node* child = kite::Node::create();
  kite::Node* silent = kite::Node::create();
  parent->addChild(child);
  parent->addChild(silent);
  listen(parent, "parent");
  listen(child, "child");

  parent->onEnter();
  parent->onEnterTransitionDidFinish();
  parent->onExitTransitionDidStart();
  parent->onExit();
  parent->cleanup();
  EXPECT_EQ(events(), (Events{"child:enter", "parent:enter", "child:enterTransitionFinish",
                              "parent:enterTransitionFinish", "child:exitTransitionStart",
                              "parent:exitTransitionStart", "child:exit", "parent:exit",
                              "child:cleanup", "parent:cleanup"}));
  EXPECT_EQ(lua_gettop(L), 0);
  drainPool();
}

TEST_F(NodeEventTest, ALuaUpdateHandlerRunsEveryFrame) {
  expectLua("frames = {} function onUpdate(dt) frames[#frames + 1] = dt end");
  kite::Node* node = kite::Node::create();
  // The extra retain keeps the node alive until the release at the end, which balances it.
  node->retain();
  node->onEnter();
  lua_getglobal(L, "onUpdate");
  node->scheduleUpdateWithPriorityLua(toluafix_ref_function(L, -1, 0), 0);
  lua_settop(L, 0);

  kite::Scheduler* scheduler = kite::Director::getInstance()->getScheduler();
  // Two ticks must call onUpdate once each with exactly that dt; 0.5 and 0.25 are exact in float,
  // so the equality in Lua holds.
  scheduler->update(0.5f);
  scheduler->update(0.25f);
  expectLua("assert(#frames == 2 and frames[1] == 0.5 and frames[2] == 0.25, #frames)");

  node->onExit();
  node->cleanup();
  node->release();
  drainPool();
}

TEST_F(NodeEventTest, MenuTapsCarryTheTagAndTheItem) {
  kite::Node* item = kite::Node::create();
  item->setTag(7);
  expectLua(
      "function tapped(tag, sender) seen = tostring(tag) .. ' ' .. tolua.type(sender) return 1 "
      "end");
  lua_getglobal(L, "tapped");
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(item, toluafix_ref_function(L, -1, 0),
                                                          HandlerType::MENU_CLICKED);
  lua_settop(L, 0);
  // The click event is built by hand rather than through a menu; sendEvent is expected to answer
  // the 1 the Lua handler returns.
  kite::BasicScriptData data(item);
  kite::ScriptEvent event(kite::kMenuClickedEvent, &data);
  EXPECT_EQ(_engine->sendEvent(&event), 1);
  // The sender arrives typed by its own registered class.
  expectLua("assert(seen == '7 cc.Node', seen)");
  drainPool();
}

TEST_F(NodeEventTest, ANodeThatDiesTakesItsHandlersAlong) {
  kite::Node* node = kite::Node::create();
  node->retain();
  // Unlike the next test, this node is handed to Lua as a userdata held in the global `node`.
  object_to_luaval(L, "cc.Node", node);
  lua_setglobal(L, "node");
  listen(node, "node");
  // The handler id is read before the node dies so it can be looked up afterwards.
  int handler = kite::ScriptHandlerMgr::getInstance()->getObjectHandler(node, HandlerType::NODE);
  drainPool();
  node->release();

  // The id must no longer resolve to a function, and the manager must answer 0 for the node.
  toluafix_get_function_by_refid(L, handler);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_settop(L, 0);
  EXPECT_EQ(kite::ScriptHandlerMgr::getInstance()->getObjectHandler(node, HandlerType::NODE), 0);
}

TEST_F(NodeEventTest, ANodeThatNeverReachedLuaStillFreesItsHandlersWhenItDies) {
  // Never handed to Lua: only the node's own destructor can free what it holds.
  auto resolves = [this](int handler) {
    toluafix_get_function_by_refid(L, handler);
    const bool found = lua_isfunction(L, -1);
    lua_settop(L, 0);
    return found;
  };
  auto newHandler = [this] {
    expectLua("pending = function() end");
    lua_getglobal(L, "pending");
    const int handler = toluafix_ref_function(L, -1, 0);
    lua_settop(L, 0);
    return handler;
  };
  kite::ScriptHandlerMgr* manager = kite::ScriptHandlerMgr::getInstance();
  // The same check runs twice, once with an update handler scheduled and once with only a touch
  // handler.
  for (bool withUpdate : {true, false}) {
    SCOPED_TRACE(withUpdate ? "with an update handler" : "without");
    kite::Node* node = kite::Node::create();
    node->retain();
    // Draining right after the retain leaves the retain as the only reference, so the release
    // below destroys the node.
    drainPool();
    const int update = withUpdate ? newHandler() : 0;
    const int touches = newHandler();
    if (withUpdate) node->scheduleUpdateWithPriorityLua(update, 0);
    manager->addObjectHandler(node, touches, HandlerType::TOUCHES);
    // Counted after the node is registered, so its death must remove exactly one object.
    const size_t objects = manager->getObjectCount();
    node->release();
    if (withUpdate) {
      EXPECT_FALSE(resolves(update));
    }
    EXPECT_FALSE(resolves(touches));
    EXPECT_EQ(manager->getObjectCount(), objects - 1);
  }
}

}  // namespace
