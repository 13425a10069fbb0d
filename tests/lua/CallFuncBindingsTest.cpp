// The call-function action's generated methods as a script sees them: an action made by the
// engine, its callback run through execute and its kept object swapped with counts checked.
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaBindingSupport.h"

namespace {

class CallFuncBindingsTest : public test::LuaBindingsFixture {};

TEST_F(CallFuncBindingsTest, ExecuteAndTheKeptObject) {
  int calls = 0;
  kite::CallFunc* action = kite::CallFunc::create([&calls] { ++calls; });
  action->retain();
  kite::Node* first = kite::Node::create();
  kite::Node* second = kite::Node::create();
  first->retain();
  second->retain();
  kite::lua::pushObject(L, "cc.CallFunc", action);
  lua_setglobal(L, "action");
  kite::lua::pushObject(L, "cc.Node", first);
  lua_setglobal(L, "first");
  kite::lua::pushObject(L, "cc.Node", second);
  lua_setglobal(L, "second");
  // Pushed objects carry one more reference for the script's side.
  const unsigned firstCount = first->getReferenceCount();
  const unsigned secondCount = second->getReferenceCount();

  EXPECT_EQ(runCode(R"(
    assert(tolua.type(action) == "cc.CallFunc")
    assert(action:execute() == nil)
    assert(action:execute(1) == nil, "a wrong count calls nothing")
    assert(action:getTargetCallback() == nil)
    action:setTargetCallback(first)
    assert(action:getTargetCallback() == first and tolua.type(first) == "cc.Node")
    action:setTargetCallback(first)
    assert(action:setTargetCallback(3) == nil and action:getTargetCallback() == first)
    assert(action.execute(first) == nil, "receiver checked")
  )"),
            "");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(first->getReferenceCount(), firstCount + 1);  // the same object is kept once

  EXPECT_EQ(runCode("action:setTargetCallback(second)"), "");
  EXPECT_EQ(first->getReferenceCount(), firstCount);
  EXPECT_EQ(second->getReferenceCount(), secondCount + 1);
  EXPECT_EQ(runCode("action:setTargetCallback(nil); assert(action:getTargetCallback() == nil)"),
            "");
  EXPECT_EQ(second->getReferenceCount(), secondCount);

  action->release();
  first->release();
  second->release();
}

}  // namespace
