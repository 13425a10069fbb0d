/*
 * Runs Lua snippets in the engine's own Lua state, with module "tb" registered next to "cc", to
 * check the generated and hand-written bindings. Covered are overload choice by argument count and
 * kind, receiver checks, objects owned by the collector, the runtime type maps, conversion of Lua
 * tables to native vectors, node and layer script handlers fed through the event dispatcher, and
 * the tolua++ error texts. Each test runs code through run(), which always leaves an empty stack.
 * Autoreleased objects die only when drain() empties the current pool.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BindgenFixture.h"
#include "kite/2d/Layer.h"
#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventTouch.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaEngine.h"

// SetUp calls this on the engine's state before each test to add module "tb".
int register_all_tb(lua_State* L);

namespace {

// The Lua engine as the program starts it (module "cc" registered), plus the wrappers
// generated from tests/bindgen/tb.json as module "tb".
class BindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    L = engine->getLuaStack()->getLuaState();
    register_all_tb(L);
    // Clears whatever registration left on the stack, so every test starts from an empty stack.
    lua_settop(L, 0);
  }
  void TearDown() override {
    // The pool is drained both before and after the script engine is removed, so objects the test
    // autoreleased, and any autoreleased during removal, are released before the handler manager
    // is destroyed.
    drain();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
    drain();
    kite::ScriptHandlerMgr::destroyInstance();
  }
  // Releases everything in the current autorelease pool; tests call it to make autoreleased
  // objects die at a chosen point.
  static void drain() { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }

  // Runs Lua code; answers the error message, or "" on success.
  std::string run(const std::string& code) {
    std::string error;
    // A load failure and a runtime error both leave their message on top of the stack; an error
    // value that is not a string becomes "?".
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    }
    // Emptied on success and failure alike, so a failed chunk leaves nothing behind for the next
    // call.
    lua_settop(L, 0);
    return error;
  }

  kite::LuaEngine* engine = nullptr;
  lua_State* L = nullptr;
};

// move is chosen by count, two numbers, and by kind, a table standing for a Point. A call matching
// no form answers nil and leaves the object as it was. The numeric string '12' is taken as an int.
TEST_F(BindingsTest, GeneratedWrappersDispatchOnCountAndKindAndRefuseTheRest) {
  EXPECT_EQ(run(R"(
    local w = tb.Widget:new()
    assert(tolua.type(w) == 'tb.Widget')
    w:move({x = 3, y = 4});          assert(w:getX() == 3)
    w:move(5, 6);                    assert(w:getX() == 5)
    assert(w:move(1, 2, 3) == nil);  assert(w:getX() == 5)  -- a form without a Lua form
    w:move('x');                     assert(w:getX() == 5)  -- wrong kind
    w:setValue('12');                assert(w:getValue() == 12)  -- inherited, numeric string
    assert(w:getValue(1) == nil)                           -- one argument too many
    assert(w:attach(w) == w)                                -- the same Lua value back
    assert(w:attach(nil) == nil)                            -- nil refused
    assert(w:attach(tb.Plain:new()) == nil)                 -- an unrelated class refused
    assert(tb.Widget.new() == nil)                          -- static called with a dot
  )"),
            "");
}

// The receiver must be a live object of the class, or a table whose '.c_instance' field holds one.
TEST_F(BindingsTest, InstanceWrappersNeedALiveObjectOfTheClass) {
  EXPECT_EQ(run(R"(
    local w = tb.Widget:new()
    local getX = w.getX
    assert(getX(nil) == nil and getX(5) == nil and getX(tb.Plain:new()) == nil)
    local instance = {['.c_instance'] = w}
    w:move(7, 0)
    assert(getX(instance) == 7)
    dead = tb.Widget:new()
  )"),
            "");
  drain();  // the autoreleased widgets die
  // The global still holds the userdata, yet calls through it answer nil once the native object is
  // gone.
  EXPECT_EQ(run("assert(dead:getValue() == nil)"), "");
}

TEST_F(BindingsTest, PlainObjectsMadeByNewBelongToTheCollector) {
  // alive is static and shared by all tests, so it is reset before counting.
  tb::Plain::alive = 0;
  EXPECT_EQ(run("local p = tb.Plain:new() assert(p:twice(21) == 42)"), "");
  EXPECT_EQ(tb::Plain::alive, 1);
  // A full collection finalizes the unreachable Plain made by new. That must delete it and bring
  // alive back to 0.
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(tb::Plain::alive, 0);
}

TEST_F(BindingsTest, RegistrationFillsTheTypeMapsWithRuntimeTypeNames) {
  // Keys are mangled typeid names, so "N4kite4NodeE" stands for kite::Node.
  EXPECT_EQ(luaTypeByRuntimeType["N4kite4NodeE"], "cc.Node");
  EXPECT_EQ(luaTypeByRuntimeType["N4kite15EventDispatcherE"], "cc.EventDispatcher");
  EXPECT_EQ(luaTypeByClassName["Node"], "cc.Node");
  // Classes come after their bases, so inherited functions are found.
  EXPECT_EQ(run("local n = cc.Node:create() assert(n.retain == cc.Ref.retain)"), "");
}

// getChildren skips the Unregistered child, so the Lua array holds 2 entries with no hole.
// luaval_to_ccvector keeps only the cc.Node values of items, children[1] and the scene, and drops
// 5, 'x' and the EventDispatcher.
TEST_F(BindingsTest, VectorsSkipForeignElementsAndLeaveNoHoles) {
  kite::Node* parent = kite::Node::create();
  kite::Node* first = kite::Node::create();
  parent->addChild(first);
  // A child of a class without a Lua type between two registered ones.
  class Unregistered : public kite::Node {};
  auto* hidden = new Unregistered();
  // Made with new rather than create(), so it is autoreleased by hand like the other children.
  hidden->autorelease();
  parent->addChild(hidden);
  parent->addChild(kite::Scene::create());
  // Exposed as a cc.Node; the snippet reaches it through the global "parent".
  kite::lua::pushObject(L, "cc.Node", parent);
  lua_setglobal(L, "parent");
  EXPECT_EQ(run(R"(
    local children = parent:getChildren()
    assert(#children == 2, #children)
    assert(tolua.type(children[2]) == 'cc.Scene')
    items = {children[1], 5, 'x', cc.EventDispatcher:new(), children[2]}
  )"),
            "");
  lua_getglobal(L, "items");
  kite::Vector<kite::Node*> nodes;
  ASSERT_TRUE(luaval_to_ccvector(L, -1, "cc.Node", &nodes));
  ASSERT_EQ(nodes.size(), 2);
  EXPECT_EQ(nodes.at(0), first);
  lua_pushnumber(L, 1);
  // A number is not a table, so the conversion reports failure.
  EXPECT_FALSE(luaval_to_ccvector(L, -1, "cc.Node", &nodes));
  lua_settop(L, 0);
}

TEST_F(BindingsTest, NodeHandlersReceiveEnterAndExit) {
  kite::Scene* scene = kite::Scene::create();
  // Pushed as cc.Node, yet the snippet expects tolua.type to report the runtime class cc.Scene.
  kite::lua::pushObject(L, "cc.Node", scene);
  lua_setglobal(L, "scene");
  EXPECT_EQ(run(R"(
    events = {}
    local child = cc.Node:create()
    child:registerScriptHandler(function(event) events[#events + 1] = event end)
    scene:addChild(child)
    assert(tolua.type(scene) == 'cc.Scene' and child:getScene() == scene)
  )"),
            "");
  // The scene's onEnter and onExit reach the added child, whose handler records 'enter' then
  // 'exit'.
  scene->onEnter();
  scene->onExit();
  EXPECT_EQ(run("assert(table.concat(events, ',') == 'enter,exit', table.concat(events, ','))"),
            "");
}

TEST_F(BindingsTest, LayerTouchAndKeyHandlersGoThroughTheDispatcher) {
  kite::Layer* layer = kite::Layer::create();
  kite::lua::pushObject(L, "cc.Layer", layer);
  lua_setglobal(L, "layer");
  EXPECT_EQ(run(R"(
    events = {}
    assert(layer:isTouchEnabled() == nil)
    layer:registerScriptTouchHandler(function(name, x, y)
      events[#events + 1] = name .. ' ' .. type(x) .. ' ' .. type(y)
      return true
    end)
    assert(layer:isTouchEnabled() == false and layer:getTouchMode() == 1)
    assert(layer:isSwallowsTouches() == true)
    layer:setTouchEnabled(true)
    layer:registerScriptKeypadHandler(function(name) events[#events + 1] = tostring(name) end)
    layer:setKeyboardEnabled(true)
    layer:setKeyboardEnabled(true)
    assert(layer:isKeyboardEnabled())
    assert(layer:setTouchEnabled(true, 1) == nil)  -- one argument too many
  )"),
            "");
  layer->onEnter();
  auto* touch = new kite::Touch();
  touch->autorelease();
  // Touch id 1 at (10, 20); the handler records only the Lua types of x and y.
  touch->setTouchInfo(1, 10, 20);
  kite::EventDispatcher* dispatcher = layer->getEventDispatcher();
  // The dispatcher's enabled flag is saved, forced on for dispatching, and restored at 228 so it
  // is left as found.
  const bool wasEnabled = dispatcher->isEnabled();
  dispatcher->setEnabled(true);
  // Each code is dispatched as its own event, giving the began, moved and ended entries in that
  // order.
  for (auto code : {kite::EventTouch::EventCode::BEGAN, kite::EventTouch::EventCode::MOVED,
                    kite::EventTouch::EventCode::ENDED}) {
    kite::EventTouch event;
    event.setEventCode(code);
    event.setTouches({touch});
    dispatcher->dispatchEvent(&event);
  }
  // A KEY_BACK press followed by its release.
  kite::EventKeyboard pressed(kite::EventKeyboard::KeyCode::KEY_BACK, true);
  dispatcher->dispatchEvent(&pressed);
  kite::EventKeyboard released(kite::EventKeyboard::KeyCode::KEY_BACK, false);
  dispatcher->dispatchEvent(&released);
  dispatcher->setEnabled(wasEnabled);
  layer->onExit();
  // One keyboard listener although switched on twice: one "backClicked", and no press.
  EXPECT_EQ(run("local all = table.concat(events, ',') assert(all == "
                "'began number number,moved number number,ended number number,backClicked', "
                "all)"),
            "");
  layer->cleanup();
}

// The error texts of the strict shape, raised by tolua++ itself.
int raise(lua_State* L) {
  // Fills a tolua_Error as a failed check of argument 2 with expected type cc.Node. The array flag
  // comes from the second Lua argument. tolua_error then builds the message from the first.
  tolua_Error error{};
  error.index = 2;
  error.array = lua_toboolean(L, 2);
  error.type = "cc.Node";
  tolua_error(L, lua_tostring(L, 1), &error);
  return 0;
}

// A leading '#f' selects the argument form and '#v' the value form. Either one gets the actual
// type, boolean from the flag at index 2, and the expected type appended. A message without '#' is
// raised as given.
TEST_F(BindingsTest, StrictErrorsCarryTolua93Texts) {
  lua_register(L, "raise", raise);
  struct Case {
    const char* message;
    bool array;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"#ferror in function 'f'.", false,
       "error in function 'f'.\n     argument #2 is 'boolean'; 'cc.Node' expected.\n"},
      {"#ferror in function 'f'.", true,
       "error in function 'f'.\n     argument #2 is array of 'boolean'; array of 'cc.Node' "
       "expected.\n"},
      {"#verror in value 'v'.", false,
       "error in value 'v'.\n     value is 'boolean'; 'cc.Node' expected.\n"},
      {"invalid 'self' in function 'g'", false, "invalid 'self' in function 'g'"},
  };
  for (const Case& c : cases) {
    lua_pushcfunction(L, raise);
    lua_pushstring(L, c.message);
    lua_pushboolean(L, c.array);
    // raise must fail even under pcall, leaving its message on top of the stack.
    ASSERT_NE(lua_pcall(L, 2, 0, 0), 0);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), c.expected) << c.message;
    lua_settop(L, 0);
  }
}

}  // namespace
