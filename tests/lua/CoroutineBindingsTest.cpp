// Bindings called from a coroutine: each answers on the coroutine's own stack, runs its
// handlers on the main thread, leaves the main thread's stack alone, and gives back every
// reference it takes to the reference layer.
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "extensions/scripting/LuaExtensionModules.h"
#include "game/scripting/LuaGameCore.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

// Calls every binding that takes a handler once, on fresh objects (each autoreleased, so
// that they and their handlers go when the pool is drained), and runs the handlers that
// run at once: the queries of a world holding one box (in place once the scene has run a
// frame), and a call-function action.
constexpr const char* kHandlerBindings = R"(
  local scene = cc.Scene:createWithPhysics()
  world = scene:getPhysicsWorld()
  world:setGravity({x = 0, y = 0})
  local box = cc.Node:create()
  box:setPhysicsBody(cc.PhysicsBody:createBox({width = 20, height = 20}))
  box:setPosition(100, 100)
  scene:addChild(box)
  cc.Director:getInstance():runWithScene(scene)
  hits = {ray = 0, rect = 0, point = 0, extra = 0}
  local noop = function() end
  local scheduler = cc.Director:getInstance():getScheduler()

  handlerBindings = {
    {'cc.Node registerScriptHandler', function()
      local node = cc.Node:create()
      node:registerScriptHandler(noop)
      node:registerScriptHandler(noop)
      ScriptHandlerMgr:getInstance():registerScriptHandler(node, noop, 2)
    end},
    {'cc.Node scheduleUpdateWithPriorityLua', function()
      local node = cc.Node:create()
      node:scheduleUpdateWithPriorityLua(noop, 0)
      node:unscheduleUpdate()
    end},
    {'cc.Scheduler scheduleScriptFunc', function()
      scheduler:unscheduleScriptEntry(scheduler:scheduleScriptFunc(noop, 1, true))
    end},
    {'cc.CallFunc create', function()
      cc.CallFunc:create(noop)
      local call = cc.CallFunc:create(function(target, extra)
        if extra and extra.tag == 'extra' then hits.extra = hits.extra + 1 end
      end, {tag = 'extra'})
      call:execute()
      call:clone()
    end},
    {'cc.PhysicsWorld rayCast', function()
      world:rayCast(function() hits.ray = hits.ray + 1 return true end,
                    {x = 0, y = 100}, {x = 200, y = 100})
    end},
    {'cc.PhysicsWorld queryRect', function()
      world:queryRect(function() hits.rect = hits.rect + 1 return true end,
                      {x = 0, y = 0, width = 200, height = 200})
    end},
    {'cc.PhysicsWorld queryPoint', function()
      world:queryPoint(function() hits.point = hits.point + 1 return true end, {x = 100, y = 100})
    end},
    {'cc.EventListenerPhysicsContact registerScriptHandler', function()
      cc.EventListenerPhysicsContact:create():registerScriptHandler(noop, 53)
    end},
    {'cc.Layer handlers', function()
      local layer = cc.Layer:create()
      layer:registerScriptTouchHandler(noop)
      layer:registerScriptKeypadHandler(noop)
      layer:registerScriptAccelerateHandler(noop)
    end},
    {'cc.MenuItem registerScriptTapHandler', function()
      cc.MenuItemFont:create('item'):registerScriptTapHandler(noop)
    end},
    {'cc.GLNode registerScriptDrawHandler', function()
      cc.GLNode:create():registerScriptDrawHandler(noop)
    end},
    {'listeners registerScriptHandler and clone', function()
      cc.EventListenerKeyboard:create():registerScriptHandler(noop, 38)
      local touch = cc.EventListenerTouchOneByOne:create()
      touch:registerScriptHandler(noop, 40)
      touch:clone()
      cc.EventListenerTouchAllAtOnce:create():registerScriptHandler(noop, 44)
    end},
    {'cc.EventListenerCustom create', function() cc.EventListenerCustom:create('c', noop) end},
    {'cc.EventListenerAcceleration create', function()
      cc.EventListenerAcceleration:create(noop)
    end},
    {'cc.XMLHttpRequest registerScriptHandler', function()
      cc.XMLHttpRequest:new():registerScriptHandler(noop)
    end},
    {'ccui listeners', function()
      ccui.Widget:create():addTouchEventListener(noop)
      ccui.CheckBox:create():addEventListenerCheckBox(noop)
      ccui.Slider:create():addEventListenerSlider(noop)
      ccui.TextField:create():addEventListenerTextField(noop)
      ccui.PageView:create():addEventListenerPageView(noop)
      ccui.ScrollView:create():addEventListenerScrollView(noop)
      ccui.ListView:create():addEventListenerListView(noop)
    end},
    {'ccs.ArmatureAnimation callbacks', function()
      local animation = ccs.Armature:create():getAnimation()
      animation:setMovementEventCallFunc(noop)
      animation:setFrameEventCallFunc(noop)
    end},
    {'cc.ControlButton registerControlEventHandler', function()
      cc.ControlButton:create('Go', 'Arial', 12):registerControlEventHandler(noop, 1 + 32)
    end},
    {'cc.ScrollView registerScriptHandler', function()
      cc.ScrollView:create({width = 10, height = 10}):registerScriptHandler(noop, 0)
    end},
    {'cc.TableView registerScriptHandler', function()
      cc.TableView:create({width = 10, height = 10}):registerScriptHandler(noop, 6)
    end},
    {'ReListView registerScriptHandler', function()
      ReListView:create():registerScriptHandler(1, noop)
    end},
    {'CCHTMLLabel listeners', function()
      local label = CCHTMLLabel:create()
      label:registerLuaClickListener(noop)
      label:registerLuaMovedListener(noop)
      label:removeLuaListener(noop)
    end},
    {'TREditBox registerLuaEventCallback', function()
      TREditBox:create({width = 20, height = 10}, '', false):registerLuaEventCallback(noop)
    end},
    {'LuaHandler registerLuaHandler', function()
      local handler = LuaHandler:new()
      handler:registerLuaHandler(noop)
      handler:registerLuaHandler(noop)
    end},
    {'MFDownloader handlers', function()
      MFDownloader:registerLuaFileComplete(noop)
      MFDownloader:registerLuaDownLoadBytes(noop)
      MFDownloader:registerLuaDownloadFailed(noop)
    end},
  }
)";

class CoroutineBindingsTest : public test::LuaBindingsFixture {
 protected:
  CoroutineBindingsTest() : LuaBindingsFixture(64) {}
  void SetUp() override {
    installExtensionLuaModules();
    LuaBindingsFixture::SetUp();
    if (IsSkipped()) return;
    register_all_TavrinCoreLua(L);
    lua_settop(L, 0);
  }

  // The references the reference layer holds: the handler ids of functions, and the
  // registry's own references (luaL_ref), whose freed slots hold the next free slot's number.
  int references() {
    int count = 0;
    lua_pushstring(L, "toluafix_refid_function_mapping");
    lua_rawget(L, LUA_REGISTRYINDEX);
    for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1)) ++count;
    lua_pop(L, 1);
    for (lua_pushnil(L); lua_next(L, LUA_REGISTRYINDEX) != 0; lua_pop(L, 1)) {
      if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) != LUA_TNUMBER) ++count;
    }
    return count;
  }

  // Runs `code` to its end on a new coroutine, resumed from native code while the main
  // thread's stack holds values of its own; fails the test when the coroutine fails,
  // yields, or those values are not left as they were.
  void runInCoroutine(const std::string& code) {
    lua_pushstring(L, "first");
    lua_pushstring(L, "second");
    lua_State* thread = lua_newthread(L);
    const int top = lua_gettop(L);
    ASSERT_EQ(luaL_loadbuffer(thread, code.data(), code.size(), "=coroutine"), 0)
        << lua_tostring(thread, -1);
    const int status = lua_resume(thread, 0);
    EXPECT_EQ(status, 0) << (lua_isstring(thread, -1) ? lua_tostring(thread, -1) : "yielded");
    EXPECT_EQ(lua_gettop(L), top) << "the main thread's stack changed";
    if (lua_gettop(L) == top) {
      EXPECT_EQ(std::string(lua_tostring(L, 1)), "first");
      EXPECT_EQ(std::string(lua_tostring(L, 2)), "second");
    }
    lua_settop(L, 0);
  }

  std::string global(const std::string& expression) {
    const std::string code = "globalResult = tostring(" + expression + ")";
    EXPECT_EQ(runCode(code), "");
    lua_getglobal(L, "globalResult");
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(none)";
    lua_pop(L, 1);
    return value;
  }

  static void drainPool() { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }
  // Lets the objects made go, and runs a frame, where the scheduler drops the entries
  // unscheduled in the last one.
  void settle() {
    drainPool();
    lua_gc(L, LUA_GCCOLLECT, 0);  // objects outside the Ref family go with their userdata
    tick();
  }
};

TEST_F(CoroutineBindingsTest, ACallFunctionActionMadeInACoroutinePassesAndReleasesItsTable) {
  // Its class's first push keeps references of its own.
  ASSERT_EQ(runCode("cc.CallFunc:create(function() end, {})"), "");
  drainPool();
  const int before = references();
  runInCoroutine(R"(
    local action = cc.CallFunc:create(function(target, extra) received = extra end, {n = 7})
    action:execute()
    assert(received and received.n == 7, 'the table made in the coroutine was not passed')
    received = nil
    madeHere = action
  )");
  ASSERT_EQ(runCode(R"(
    madeHere:execute()
    assert(received and received.n == 7, 'not passed when run on the main thread')
    madeHere, received = nil, nil
  )"),
            "");
  drainPool();
  EXPECT_EQ(references(), before) << "the action's handler or table stayed referenced";
}

TEST_F(CoroutineBindingsTest, EachHandlerBindingAThousandTimesLeavesNothingBehind) {
  ASSERT_EQ(runCode(kHandlerBindings), "");
  tick();
  tick();
  const int count = std::stoi(global("#handlerBindings"));
  for (int i = 1; i <= count; ++i) {
    const std::string binding = "handlerBindings[" + std::to_string(i) + "]";
    SCOPED_TRACE(global(binding + "[1]"));
    // One call first: classes pushed for the first time keep references of their own.
    runInCoroutine(binding + "[2]()");
    settle();
    const int before = references();
    runInCoroutine("for i = 1, 1000 do " + binding + "[2]() end");
    settle();
    EXPECT_EQ(references(), before);
  }
  // The handlers that run at once ran, on the main thread with the arguments given them,
  // on every call.
  for (const char* counted : {"hits.ray", "hits.rect", "hits.point", "hits.extra"}) {
    EXPECT_EQ(global(counted), "1001") << counted;
  }
  EXPECT_EQ(runCode("MFDownloader:fini()"), "");
}

}  // namespace
