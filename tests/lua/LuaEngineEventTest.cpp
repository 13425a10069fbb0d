/*
 * Tests how LuaEngine turns native script events into calls to Lua handlers registered with
 * ScriptHandlerMgr, and what each handler answers back. SetUp binds the Touch, Event and
 * EventCustom classes inside module cc. It also defines recorder, which builds handlers that
 * append a text rendering of their arguments to the global calls and return a fixed answer. Tests
 * register handlers with handle, fire events through send (sendEvent) or handleEvent, then read
 * and clear the log with calls. Both senders check that the engine leaves the Lua stack empty
 * after each event.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventTouch.h"
#include "kite/base/Scheduler.h"
#include "kite/base/Touch.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaEventData.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using test::LuaTest;
using test::Plain;
using test::Widget;
using HandlerType = kite::ScriptHandlerMgr::HandlerType;

// Every handler records its arguments; "describe" turns them into text for comparisons.
class LuaEngineEventTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // The usertypes are declared first and then bound as classes inside module cc, which is nested
    // in the global module; the two endmodule calls close them in reverse order.
    tolua_usertype(L, "cc.Touch");
    tolua_usertype(L, "cc.Event");
    tolua_usertype(L, "cc.EventCustom");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "cc", 0);
    tolua_beginmodule(L, "cc");
    tolua_cclass(L, "Touch", "cc.Touch", "cc.Ref", nullptr);
    tolua_cclass(L, "Event", "cc.Event", "cc.Ref", nullptr);
    tolua_cclass(L, "EventCustom", "cc.EventCustom", "cc.Event", nullptr);
    tolua_endmodule(L);
    tolua_endmodule(L);
    // Clears whatever the tolua calls left on the stack.
    lua_settop(L, 0);
    // describe renders a table as a brace list of its array items, userdata as its tolua type, and
    // anything else with tostring. recorder counts its arguments with select('#'), so nil
    // arguments still appear. The extra parentheses keep only one value per argument.
    expectLua(R"(
      calls = {}
      function describe(value)
        if type(value) == 'table' then
          local parts = {}
          for i = 1, #value do parts[i] = describe(value[i]) end
          return '{' .. table.concat(parts, ',') .. '}'
        elseif type(value) == 'userdata' then
          return tolua.type(value)
        end
        return tostring(value)
      end
      function recorder(answer)
        return function(...)
          local parts = {}
          for i = 1, select('#', ...) do parts[i] = describe((select(i, ...))) end
          calls[#calls + 1] = table.concat(parts, ' ')
          return answer
        end
      end
    )");
  }

  void TearDown() override {
    // The converter is set on the Touch class, not on one touch, so it is cleared here to keep it
    // out of later tests.
    kite::Touch::setLocationConverter(nullptr);
    LuaTest::TearDown();
  }

  // Registers recorder(answer) for the object under the type.
  int handle(void* object, HandlerType type, const char* answer = "nil") {
    // The answer is pasted in as Lua source, so "nil", "3" and "true" are literals the handler
    // returns.
    expectLua(std::string("pending = recorder(") + answer + ")");
    lua_getglobal(L, "pending");
    // The function is stored as a reference whose integer id is what the manager registers.
    int handler = toluafix_ref_function(L, -1, 0);
    lua_settop(L, 0);
    kite::ScriptHandlerMgr::getInstance()->addObjectHandler(object, handler, type);
    return handler;
  }

  std::vector<std::string> calls() {
    std::vector<std::string> result;
    lua_getglobal(L, "calls");
    // Every entry is copied out, then the log is reset, so each read sees only the events since
    // the previous read.
    for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i);
      result.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_settop(L, 0);
    expectLua("calls = {}");
    return result;
  }

  int send(int kind, void* data) {
    kite::ScriptEvent event(kind, data);
    int result = _engine->sendEvent(&event);
    EXPECT_EQ(lua_gettop(L), 0) << "kind " << kind;
    return result;
  }

  int handleEvent(HandlerType type, void* object, void* value) {
    kite::BasicScriptData data(object, value);
    int result = _engine->handleEvent(type, &data);
    EXPECT_EQ(lua_gettop(L), 0) << "type " << int(type);
    return result;
  }

  Widget _layer;
};

using Calls = std::vector<std::string>;

TEST_F(LuaEngineEventTest, NodeEventsCarryTheActionsName) {
  // data points at action, so the loop below changes the event without building new data.
  int action = kite::kNodeOnEnter;
  kite::BasicScriptData data(&_layer, &action);
  EXPECT_EQ(send(kite::kNodeEvent, &data), 0);
  EXPECT_EQ(calls(), Calls{});

  handle(&_layer, HandlerType::NODE, "3");
  // Actions 0 to 4 reach the handler as the names listed below and answer its 3; action 5 has no
  // name, so nothing is called and the answer is 0.
  for (action = 0; action <= 5; ++action) {
    EXPECT_EQ(send(kite::kNodeEvent, &data), action <= 4 ? 3 : 0) << action;
  }
  EXPECT_EQ(calls(),
            (Calls{"enter", "exit", "enterTransitionFinish", "exitTransitionStart", "cleanup"}));

  // Data without a value, a null event and the unknown kind 10 each answer 0 and call nothing.
  kite::BasicScriptData noValue(&_layer);
  EXPECT_EQ(send(kite::kNodeEvent, &noValue), 0);
  EXPECT_EQ(_engine->sendEvent(nullptr), 0);
  EXPECT_EQ(send(10, &data), 0);
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(LuaEngineEventTest, ScriptTimersRunThroughTheScheduler) {
  expectLua("ticks = {} function tick(dt) ticks[#ticks + 1] = dt end");
  lua_getglobal(L, "tick");
  int handler = toluafix_ref_function(L, -1, 0);
  lua_settop(L, 0);

  auto* scheduler = new kite::Scheduler();
  // Interval 0 and not paused, so each update after the first calls tick with that update's delta.
  unsigned int entry = scheduler->scheduleScriptFunc(handler, 0.0f, false);
  scheduler->update(0.1f);  // starts the timer's clock
  scheduler->update(0.25f);
  scheduler->update(0.5f);
  expectLua("assert(#ticks == 2 and ticks[1] == 0.25 and ticks[2] == 0.5, #ticks)");

  scheduler->unscheduleScriptEntry(entry);
  scheduler->update(0.5f);
  // The unscheduled entry is only released when the pool drains, so the handler's reference is
  // checked after the drain.
  drainPool();
  expectLua("assert(#ticks == 2)");
  toluafix_get_function_by_refid(L, handler);
  EXPECT_TRUE(lua_isnil(L, -1)) << "the released entry freed its function";
  lua_settop(L, 0);
  // The scheduler is reference counted and is released rather than deleted.
  scheduler->release();

  kite::SchedulerScriptData none(0, 1.0f);
  EXPECT_EQ(send(kite::kScheduleEvent, &none), 0);
}

TEST_F(LuaEngineEventTest, TouchesArriveInGLCoordinates) {
  // The y value is flipped against 480: (10, 20) becomes (10, 460) and (30, 40) becomes (30, 440).
  kite::Touch::setLocationConverter(
      [](const kite::Point& p) { return kite::Point(p.x, 480 - p.y); });
  kite::Touch first;
  first.setTouchInfo(0, 10, 20);
  kite::Touch second;
  second.setTouchInfo(3, 30, 40);

  kite::TouchScriptData touch{0, &_layer, &first, nullptr};
  EXPECT_EQ(send(kite::kTouchEvent, &touch), 0) << "no handler";
  handle(&_layer, HandlerType::TOUCHES, "true");
  EXPECT_EQ(send(kite::kTouchEvent, &touch), 1) << "a true answer claims the touch";
  // Action 3 arrives as "cancelled"; action 4 answers 0 and is not recorded, so only two calls
  // appear.
  touch.actionType = 3;
  send(kite::kTouchEvent, &touch);
  touch.actionType = 4;
  EXPECT_EQ(send(kite::kTouchEvent, &touch), 0);
  EXPECT_EQ(calls(), (Calls{"began 10 460", "cancelled 10 460"}));

  std::vector<kite::Touch*> both{&first, &second};
  kite::TouchesScriptData touches{1, &_layer, both, nullptr};
  // Action 1 arrives as "moved" with one flat list of x, y and id for each touch. The empty list
  // answers 0 without a call.
  send(kite::kTouchesEvent, &touches);
  std::vector<kite::Touch*> none;
  kite::TouchesScriptData empty{1, &_layer, none, nullptr};
  EXPECT_EQ(send(kite::kTouchesEvent, &empty), 0);
  EXPECT_EQ(calls(), (Calls{"moved {10,460,0,30,440,3}"}));
}

TEST_F(LuaEngineEventTest, KeypadAndAccelerometer) {
  handle(&_layer, HandlerType::KEYPAD);
  // Key 8 arrives as backClicked, 4199 as menuClicked, and 65 as nil.
  for (int key : {8, 4199, 65}) {
    kite::KeypadScriptData data{key, &_layer};
    send(kite::kKeypadEvent, &data);
  }
  EXPECT_EQ(calls(), (Calls{"backClicked", "menuClicked", "nil"}));

  // The reading reaches the handler as the doubles it is: a clock 30 days past its zero still
  // tells readings a quarter second apart, and a huge raw value stays finite.
  expectLua("heard = {}");
  // This handler keeps every argument in a table, so the assertions below compare exact values.
  expectLua("pending = function(...) heard[#heard + 1] = {...} end");
  lua_getglobal(L, "pending");
  const int handler = toluafix_ref_function(L, -1, 0);
  lua_settop(L, 0);
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(&_layer, handler,
                                                          HandlerType::ACCELEROMETER);
  // Thirty days is 2,592,000 seconds; the two timestamps differ by 0.25.
  const double thirtyDays = 30 * 24 * 3600;
  for (const kite::Acceleration& reading :
       {kite::Acceleration{0.1, -0.5, 1e300, thirtyDays + 0.1},
        kite::Acceleration{-1e300, 1.25, 0, thirtyDays + 0.35}}) {
    // The loop's references are const, but the data takes a non-const pointer.
    kite::BasicScriptData data(&_layer, const_cast<kite::Acceleration*>(&reading));
    send(kite::kAccelerometerEvent, &data);
  }
  expectLua(R"(
    assert(#heard == 2 and #heard[1] == 4 and #heard[2] == 4)
    local a, b = heard[1], heard[2]
    assert(a[1] == 0.1 and a[2] == -0.5 and a[3] == 1e300, table.concat(a, ' '))
    assert(b[1] == -1e300 and b[2] == 1.25 and b[3] == 0, table.concat(b, ' '))
    local thirtyDays = 30 * 24 * 3600
    assert(a[4] == thirtyDays + 0.1 and b[4] == thirtyDays + 0.35,
           string.format('%.17g %.17g', a[4], b[4]))
  )");
}

TEST_F(LuaEngineEventTest, ControlEventsCallOneHandlerPerMaskBit) {
  handle(&_layer, HandlerType::CONTROL_TOUCH_DOWN, "7");
  handle(&_layer, HandlerType::CONTROL_TOUCH_UP_INSIDE, "12");
  handle(&_layer, HandlerType::CONTROL_VALUE_CHANGED, "15");
  // Mask bits 0 and 5 give 33. Only the touch-down and touch-up-inside handlers are called, each
  // with the widget and the whole mask. The event answers 12, not the sum of the two answers.
  int mask = (1 << 0) | (1 << 5);
  kite::BasicScriptData data(&_layer, &mask);
  EXPECT_EQ(send(kite::kControlEvent, &data), 12);
  EXPECT_EQ(calls(), (Calls{"test.Widget 33", "test.Widget 33"}));
}

TEST_F(LuaEngineEventTest, CommonEventsPushTheirSource) {
  expectLua("common = recorder(5)");
  lua_getglobal(L, "common");
  int handler = toluafix_ref_function(L, -1, 0);
  lua_settop(L, 0);

  Widget widget;
  Plain plain;
  // Given an object, the source is pushed as its own class, test.Widget. A plain object with an
  // empty type falls back to cc.Ref, and an explicit type name is used as given. Without an
  // object, only the name is passed.
  kite::CommonScriptData withWidget(handler, "clicked", &widget);
  kite::CommonScriptData withPlain(handler, "released", &plain, "");
  kite::CommonScriptData named(handler, "named", &plain, "test.Widget");
  kite::CommonScriptData alone(handler, "alone");
  // Handler id 0 calls nothing and answers 0.
  kite::CommonScriptData noHandler(0, "never", &widget);
  EXPECT_EQ(send(kite::kCommonEvent, &withWidget), 5);
  send(kite::kCommonEvent, &withPlain);
  send(kite::kCommonEvent, &named);
  send(kite::kCommonEvent, &alone);
  EXPECT_EQ(send(kite::kCommonEvent, &noHandler), 0);
  EXPECT_EQ(calls(),
            (Calls{"clicked test.Widget", "released cc.Ref", "named test.Widget", "alone"}));
}

TEST_F(LuaEngineEventTest, CallFunctionActionsPassTheirTarget) {
  Widget action;
  Widget target;
  handle(&action, HandlerType::CALLFUNC);
  kite::BasicScriptData withTarget(&action, &target);
  kite::BasicScriptData withoutTarget(&action);
  send(kite::kCallFuncEvent, &withTarget);
  send(kite::kCallFuncEvent, &withoutTarget);
  // Without a target the handler gets no arguments, which renders as an empty string.
  EXPECT_EQ(calls(), (Calls{"test.Widget", ""}));
}

TEST_F(LuaEngineEventTest, ListenerEvents) {
  Widget listener;
  kite::Touch touch;
  kite::EventTouch touchEvent;
  kite::EventCustom custom("game_event");
  kite::Acceleration acceleration{0.1, 0.2, 0.3, 4.0};

  handle(&listener, HandlerType::EVENT_TOUCH_BEGAN, "true");
  kite::LuaEventTouchData touchData{&touch, &touchEvent};
  // The true answer becomes 1; the keyboard handler's 2 passes through unchanged.
  EXPECT_EQ(handleEvent(HandlerType::EVENT_TOUCH_BEGAN, &listener, &touchData), 1);

  handle(&listener, HandlerType::EVENT_TOUCHES_ENDED);
  kite::LuaEventTouchesData touchesData{{&touch, &touch}, &touchEvent};
  handleEvent(HandlerType::EVENT_TOUCHES_ENDED, &listener, &touchesData);

  handle(&listener, HandlerType::EVENT_KEYBOARD_PRESSED, "2");
  kite::LuaEventKeyboarData keyData{146, &touchEvent};
  EXPECT_EQ(handleEvent(HandlerType::EVENT_KEYBOARD_PRESSED, &listener, &keyData), 2);

  handle(&listener, HandlerType::EVENT_ACC);
  kite::LuaEventAccelerationData accData{&acceleration, &touchEvent};
  handleEvent(HandlerType::EVENT_ACC, &listener, &accData);

  handle(&listener, HandlerType::EVENT_CUSTIOM);
  // A custom event is passed as the value itself, with no wrapper data.
  handleEvent(HandlerType::EVENT_CUSTIOM, &listener, &custom);

  handle(&listener, HandlerType::EVENT_MOUSE_MOVE);
  kite::LuaEventMouseData mouseData{&touchEvent};
  handleEvent(HandlerType::EVENT_MOUSE_MOVE, &listener, &mouseData);

  // Events arrive typed by their own registered class.
  EXPECT_EQ(calls(), (Calls{"cc.Touch cc.EventTouch", "{cc.Touch,cc.Touch} cc.EventTouch",
                            "146 cc.EventTouch", "cc.EventTouch 0.1 0.2 0.3 4", "cc.EventCustom",
                            "cc.EventTouch"}));

  // Full precision for listeners, as for the layer accelerometer event.
  expectLua("assert(tostring(0.1) == '0.1')");
}

TEST_F(LuaEngineEventTest, WidgetArmatureAndAssetsManagerEvents) {
  Widget owner;
  Widget sender;
  handle(&owner, HandlerType::STUDIO_EVENT_LISTENER, "9");
  kite::LuaWidgetEventData widgetData{&sender, 2};
  EXPECT_EQ(handleEvent(HandlerType::STUDIO_EVENT_LISTENER, &owner, &widgetData), 0)
      << "widget events always answer 0";

  handle(&owner, HandlerType::ARMATURE_EVENT, "9");
  Plain bone;
  kite::LuaArmatureFrameEventData frame{&bone, "hit", 3, 5};
  kite::LuaArmatureWrapperEventData frameEvent{kite::LuaArmatureWrapperEventData::FRAME_EVENT,
                                               &frame};
  // Armature events answer 0 even though the handler returns 9.
  EXPECT_EQ(handleEvent(HandlerType::ARMATURE_EVENT, &owner, &frameEvent), 0);
  Widget armature;
  kite::LuaArmatureMovementEventData movement{&armature, 1, "walk"};
  kite::LuaArmatureWrapperEventData movementEvent{kite::LuaArmatureWrapperEventData::MOVEMENT_EVENT,
                                                  &movement};
  handleEvent(HandlerType::ARMATURE_EVENT, &owner, &movementEvent);
  float progress = 0.5f;
  kite::LuaArmatureWrapperEventData progressEvent{kite::LuaArmatureWrapperEventData::FILE_ASYNC,
                                                  &progress};
  // A FILE_ASYNC event passes the progress float alone; the answers of these two calls are not
  // checked.
  handleEvent(HandlerType::ARMATURE_EVENT, &owner, &progressEvent);

  handle(&owner, HandlerType::ASSETSMANAGER_PROGRESS, "1");
  handle(&owner, HandlerType::ASSETSMANAGER_SUCCESS, "1");
  int percent = 40;
  EXPECT_EQ(handleEvent(HandlerType::ASSETSMANAGER_PROGRESS, &owner, &percent), 1);
  // The success handler is called with no arguments, which is the empty entry at the end of the
  // expected calls.
  EXPECT_EQ(handleEvent(HandlerType::ASSETSMANAGER_SUCCESS, &owner, &percent), 1);

  // Types called by their owners directly are not served here.
  handle(&owner, HandlerType::GL_NODE_DRAW, "1");
  // Nothing is called for this type, and it answers 0.
  EXPECT_EQ(handleEvent(HandlerType::GL_NODE_DRAW, &owner, &percent), 0);

  // An object whose own class has no Lua class arrives under the declared type ("ccs.Bone");
  // one whose class has arrives under that.
  EXPECT_EQ(calls(),
            (Calls{"test.Widget 2", "ccs.Bone hit 3 5", "test.Widget 1 walk", "0.5", "40", ""}));
}

TEST_F(LuaEngineEventTest, TableViewEventsAndDataSource) {
  Widget view;
  Widget cell;
  handle(&view, HandlerType::SCROLLVIEW_SCROLL, "1");
  handle(&view, HandlerType::TABLECELL_TOUCHED, "1");
  kite::LuaTableViewCellData cellData{&cell};
  // A scroll passes only the view; a cell touch passes the view and the cell.
  EXPECT_EQ(handleEvent(HandlerType::SCROLLVIEW_SCROLL, &view, &cellData), 1);
  EXPECT_EQ(handleEvent(HandlerType::TABLECELL_TOUCHED, &view, &cellData), 1);
  EXPECT_EQ(calls(), (Calls{"test.Widget", "test.Widget test.Widget"}));

  expectLua("function cellSize(view, index) return index * 10, index * 20 end");
  lua_getglobal(L, "cellSize");
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(&view, toluafix_ref_function(L, -1, 0),
                                                          HandlerType::TABLECELL_SIZE_FOR_INDEX);
  lua_settop(L, 0);
  ssize_t index = 3;
  kite::LuaTableViewDataSourceData source{&index};
  kite::BasicScriptData data(&view, &source);
  float width = 0, height = 0;
  // The last result is on top: with index 3, cellSize returns 30 and 60, so -1 gives width 60 and
  // -2 gives height 30.
  auto reader = [&](lua_State* state, int count) {
    ASSERT_EQ(count, 2);
    width = float(lua_tonumber(state, -1));
    height = float(lua_tonumber(state, -2));
    lua_pop(state, 2);
  };
  // The 2 asks for two results, which the reader pops itself.
  EXPECT_EQ(_engine->handleEvent(HandlerType::TABLECELL_SIZE_FOR_INDEX, &data, 2, reader), 1);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(width, 60);

  handle(&view, HandlerType::TABLECELL_AT_INDEX, "1");
  EXPECT_EQ(_engine->handleEvent(HandlerType::TABLECELL_AT_INDEX, &data, 1, nullptr), 1)
      << "called without a reader";
  // Asking for no results calls nothing and answers 0. SCROLLVIEW_SCROLL is not served through
  // this form and also answers 0; the log shows only the one call that asked for a result.
  EXPECT_EQ(_engine->handleEvent(HandlerType::TABLECELL_AT_INDEX, &data, 0, nullptr), 0);
  EXPECT_EQ(_engine->handleEvent(HandlerType::SCROLLVIEW_SCROLL, &data, 1, nullptr), 0);
  EXPECT_EQ(calls(), (Calls{"test.Widget 3"}));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaEngineEventTest, AHandlerErrorAnswersZeroAndKeepsTheEngineWorking) {
  expectLua("function broken() error('handler failed') end");
  lua_getglobal(L, "broken");
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(&_layer, toluafix_ref_function(L, -1, 0),
                                                          HandlerType::KEYPAD);
  lua_settop(L, 0);
  kite::KeypadScriptData data{8, &_layer};
  testing::internal::CaptureStdout();
  // The failing handler answers 0, and its message is printed to stdout.
  EXPECT_EQ(send(kite::kKeypadEvent, &data), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("handler failed"));
  // The engine still runs code after the error.
  EXPECT_EQ(_engine->executeString("return 4"), 4);
}

}  // namespace
