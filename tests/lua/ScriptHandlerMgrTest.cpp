/*
 * Tests the script handler manager singleton against a live Lua state. Each handler is a fresh
 * reference id for the Lua function `record`, attached to an object under a handler type. The
 * tests then check which ids still resolve to a function after a handler is replaced, removed or
 * its object is released. They also cover custom type numbering from 10000 and the Lua-side class
 * with its argument checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using test::LuaTest;
using test::Widget;
using HandlerType = kite::ScriptHandlerMgr::HandlerType;

// The manager is a process-wide singleton, so tests that register handlers for local widgets
// remove them before those widgets go out of scope.
class ScriptHandlerMgrTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    _manager = kite::ScriptHandlerMgr::getInstance();
    // `record` appends each call's arguments to `calls` and returns the new count, so every
    // handler shares one function and one log.
    expectLua("calls = {} function record(...) calls[#calls + 1] = {...} return #calls end");
  }

  // Each call takes a new id for the same function, so two ids can be told apart even though both
  // call `record`; popping keeps the Lua stack balanced.
  int newHandler() {
    lua_getglobal(L, "record");
    int handler = toluafix_ref_function(L, -1, 0);
    lua_pop(L, 1);
    return handler;
  }

  // True while the id still maps to a function; false once the manager has released the reference.
  bool resolves(int handler) {
    toluafix_get_function_by_refid(L, handler);
    bool found = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return found;
  }

  kite::ScriptHandlerMgr* _manager = nullptr;
  Widget _widget;
};

// Types are kept per object: a second NODE handler drops the first id but leaves TOUCHES alone.
TEST_F(ScriptHandlerMgrTest, ASecondHandlerOfATypeReplacesAndReleasesTheFirst) {
  int first = newHandler();
  int second = newHandler();
  int touches = newHandler();
  _manager->addObjectHandler(&_widget, first, HandlerType::NODE);
  _manager->addObjectHandler(&_widget, touches, HandlerType::TOUCHES);
  _manager->addObjectHandler(&_widget, second, HandlerType::NODE);

  EXPECT_FALSE(resolves(first));
  EXPECT_EQ(_manager->getObjectHandler(&_widget, HandlerType::NODE), second);
  EXPECT_EQ(_manager->getObjectHandler(&_widget, HandlerType::TOUCHES), touches);

  // An unregistered type, or a null object, reads back as 0.
  EXPECT_EQ(_manager->getObjectHandler(&_widget, HandlerType::KEYPAD), 0);
  EXPECT_EQ(_manager->getObjectHandler(nullptr, HandlerType::NODE), 0);
  // Adding for a null object is ignored rather than creating an entry.
  _manager->addObjectHandler(nullptr, newHandler(), HandlerType::NODE);
  EXPECT_EQ(_manager->getObjectHandler(nullptr, HandlerType::NODE), 0);
}

// Re-adding the id an object already holds for that type must not release it, or the function
// would vanish while still registered.
TEST_F(ScriptHandlerMgrTest, RegisteringTheSameIdAgainKeepsItsFunction) {
  int handler = newHandler();
  _manager->addObjectHandler(&_widget, handler, HandlerType::NODE);
  _manager->addObjectHandler(&_widget, handler, HandlerType::NODE);
  EXPECT_TRUE(resolves(handler));
  EXPECT_EQ(_manager->getObjectHandler(&_widget, HandlerType::NODE), handler);
}

// Custom types are numbered per object, so a new object starts again at 10000.
TEST_F(ScriptHandlerMgrTest, CustomTypesStartAtTenThousand) {
  Widget fresh;
  EXPECT_EQ(int(_manager->addCustomHandler(&fresh, newHandler())), 10000);
  EXPECT_EQ(int(_manager->addCustomHandler(&fresh, newHandler())), 10001);
  EXPECT_EQ(int(_manager->addCustomHandler(&fresh, newHandler())), 10002);

  // A plain type last in the list does not pull custom types below 10000.
  Widget listener;
  _manager->addObjectHandler(&listener, newHandler(), HandlerType::EVENT_TOUCH_BEGAN);
  EXPECT_EQ(int(_manager->addCustomHandler(&listener, newHandler())), 10000);
  _manager->addObjectHandler(&listener, newHandler(), HandlerType::EVENT_KEYBOARD_PRESSED);
  EXPECT_EQ(int(_manager->addCustomHandler(&listener, newHandler())), 10001);

  // An entry left empty by removal starts again at 10000.
  Widget emptied;
  _manager->addObjectHandler(&emptied, newHandler(), HandlerType::NODE);
  _manager->removeObjectHandler(&emptied, HandlerType::NODE);
  // The count is taken after removal to show the emptied entry still exists and is reused rather
  // than a new one added.
  size_t objects = _manager->getObjectCount();
  EXPECT_EQ(int(_manager->addCustomHandler(&emptied, newHandler())), 10000);
  EXPECT_EQ(_manager->getObjectCount(), objects) << "the emptied entry was kept and reused";

  _manager->removeObjectAllHandlers(&fresh);
  _manager->removeObjectAllHandlers(&listener);
  _manager->removeObjectAllHandlers(&emptied);
}

// One id under two types is released only when the last of its registrations is removed.
TEST_F(ScriptHandlerMgrTest, AnIdSharedByTwoTypesLivesUntilItsLastPairGoes) {
  int handler = newHandler();
  _manager->addObjectHandler(&_widget, handler, HandlerType::CONTROL_TOUCH_DOWN);
  _manager->addObjectHandler(&_widget, handler, HandlerType::CONTROL_TOUCH_UP_INSIDE);

  _manager->removeObjectHandler(&_widget, HandlerType::CONTROL_TOUCH_DOWN);
  EXPECT_TRUE(resolves(handler));
  // The event's mask names the control event the remaining registration answers.
  int mask = 1 << 5;
  kite::BasicScriptData data(&_widget, &mask);
  kite::ScriptEvent event(kite::kControlEvent, &data);
  EXPECT_EQ(_engine->sendEvent(&event), 1) << "the remaining pair still calls the function";

  _manager->removeObjectHandler(&_widget, HandlerType::CONTROL_TOUCH_UP_INSIDE);
  EXPECT_FALSE(resolves(handler));
}

TEST_F(ScriptHandlerMgrTest, RemovingAllHandlersReleasesEveryId) {
  int node = newHandler();
  int keypad = newHandler();
  _manager->addObjectHandler(&_widget, node, HandlerType::NODE);
  _manager->addObjectHandler(&_widget, keypad, HandlerType::KEYPAD);
  size_t objects = _manager->getObjectCount();
  _manager->removeObjectAllHandlers(&_widget);
  EXPECT_FALSE(resolves(node));
  EXPECT_FALSE(resolves(keypad));
  // Only this widget's entry goes; removing it a second time, or for null, must do nothing.
  EXPECT_EQ(_manager->getObjectCount(), objects - 1);
  _manager->removeObjectAllHandlers(&_widget);
  _manager->removeObjectAllHandlers(nullptr);
}

// The widget is heap-allocated so its release can end it; the manager must then forget its
// handlers and release their ids.
TEST_F(ScriptHandlerMgrTest, TheEngineDropsTheHandlersOfAnObjectThatDies) {
  auto* widget = new Widget();
  object_to_luaval(L, "test.Widget", widget);
  lua_setglobal(L, "w");
  // Type 0 from Lua is read back under NODE.
  expectLua("ScriptHandlerMgr:getInstance():registerScriptHandler(w, record, 0)");
  int handler = _manager->getObjectHandler(widget, HandlerType::NODE);
  ASSERT_NE(handler, 0);
  widget->release();
  EXPECT_FALSE(resolves(handler));
  EXPECT_EQ(_manager->getObjectHandler(widget, HandlerType::NODE), 0);
}

// The Lua class maps a numeric type onto a handler type and returns the number it was given: 5
// reads back as KEYPAD and 37.9 as EVENT_CUSTIOM.
TEST_F(ScriptHandlerMgrTest, TheLuaClassRegistersAndRemovesHandlers) {
  object_to_luaval(L, "test.Widget", &_widget);
  lua_setglobal(L, "w");
  expectLua(R"(
    local manager = ScriptHandlerMgr:getInstance()
    assert(tolua.type(manager) == 'ScriptHandlerMgr')
    assert(manager == ScriptHandlerMgr:getInstance())
    assert(manager:registerScriptHandler(w, record, 5) == 5)
    assert(manager:registerScriptHandler(w, record, 37.9) == 37.9)
  )");
  int keypad = _manager->getObjectHandler(&_widget, HandlerType::KEYPAD);
  EXPECT_NE(keypad, 0);
  EXPECT_NE(_manager->getObjectHandler(&_widget, HandlerType::EVENT_CUSTIOM), 0);

  // A keypad event for this widget reaches the KEYPAD handler, and sendEvent returns 1.
  kite::KeypadScriptData data{8, &_widget};
  kite::ScriptEvent event(kite::kKeypadEvent, &data);
  EXPECT_EQ(_engine->sendEvent(&event), 1);

  // unregisterScriptHandler returns the type it removed, and removeObjectAllHandlers returns the
  // object.
  expectLua("assert(ScriptHandlerMgr:getInstance():unregisterScriptHandler(w, 5) == 5)");
  EXPECT_EQ(_manager->getObjectHandler(&_widget, HandlerType::KEYPAD), 0);
  EXPECT_FALSE(resolves(keypad));
  expectLua("assert(ScriptHandlerMgr:getInstance():removeObjectAllHandlers(w) == w)");
  EXPECT_EQ(_manager->getObjectHandler(&_widget, HandlerType::EVENT_CUSTIOM), 0);

  // nil stands for no object: accepted and ignored.
  expectLua("ScriptHandlerMgr:getInstance():registerScriptHandler(nil, record, 0)");

  // Each wrong call fails with the function's error line: a number for the handler, an extra
  // argument, a string type, the class table as receiver, or an argument to getInstance.
  EXPECT_THAT(run("ScriptHandlerMgr:getInstance():registerScriptHandler(w, 3, 0)"),
              testing::HasSubstr("error in function 'registerScriptHandler'."));
  EXPECT_THAT(run("ScriptHandlerMgr:getInstance():registerScriptHandler(w, record, 0, 1)"),
              testing::HasSubstr("error in function 'registerScriptHandler'."));
  EXPECT_THAT(run("ScriptHandlerMgr:getInstance():unregisterScriptHandler(w, 'x')"),
              testing::HasSubstr("error in function 'unregisterScriptHandler'."));
  EXPECT_THAT(run("ScriptHandlerMgr.removeObjectAllHandlers(ScriptHandlerMgr, w)"),
              testing::HasSubstr("error in function 'removeObjectAllHandlers'."));
  EXPECT_THAT(run("ScriptHandlerMgr.getInstance(1)"),
              testing::HasSubstr("error in function 'getInstance'."));
}

}  // namespace
