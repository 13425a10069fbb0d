/*
 * Tests LuaObjcBridge.callStaticMethod, which lets scripts call native functions registered by
 * class and method name, and LuaBridge's table of script functions held by integer id. Each test
 * registers methods under the class "Shell". Scripts run through expectLua and check the two
 * answers: an ok flag, then either the result or a negative code. The C++ side then inspects what
 * crossed over and drives retain, push and release by id, checking the stack depth each leaves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "LuaTestSupport.h"
#include "kite/scripting/lua/LuaBridge.h"

namespace {

using kite::LuaBridge;
using kite::LuaObjcBridge;
using kite::Value;
using kite::ValueMap;
using test::LuaTest;

class LuaBridgeTest : public LuaTest {
 protected:
  void TearDown() override {
    // The class is unregistered before the Lua fixture ends, so methods registered by one test are
    // not seen by the next.
    LuaObjcBridge::unregisterClass("Shell");
    LuaTest::TearDown();
  }
};

TEST_F(LuaBridgeTest, FailuresAnswerFalseAndACode) {
  LuaObjcBridge::registerMethod("Shell", "ping", LuaObjcBridge::Arguments::NONE,
                                [](const ValueMap&) { return Value("pong"); });
  LuaObjcBridge::registerMethod("Shell", "call", LuaObjcBridge::Arguments::TABLE,
                                [](const ValueMap&) { return Value(); });
  // As checked here: -1 answers a wrong argument count or a non-string class, -2 an unknown class,
  // -3 an empty method name, and -5 a missing method or an argument that does not fit the
  // registration. A TABLE method given nil and a NONE method given a table both get -5. A NONE
  // method accepts nil or any non-table value.
  expectLua(R"(
    local function check(expectedOk, expected, ...)
      local results = {LuaObjcBridge.callStaticMethod(...)}
      assert(#results == 2, 'two answers')
      assert(results[1] == expectedOk and results[2] == expected, tostring(results[2]))
    end
    check(false, -1, 'Shell', 'ping')
    check(false, -1, 'Shell', 'ping', nil, 4)
    check(false, -1, {}, 'ping', nil)
    check(false, -2, 'NoSuchClass', 'ping', nil)
    check(false, -3, 'Shell', '', nil)
    check(false, -5, 'Shell', 'noSuchMethod', nil)
    check(false, -5, 'Shell', 'call', nil)
    check(false, -5, 'Shell', 'ping', {})
    check(true, 'pong', 'Shell', 'ping', nil)
    check(true, 'pong', 'Shell', 'ping', 'any non-table argument')
  )");
}

TEST_F(LuaBridgeTest, ArgumentTablesCrossAsMaps) {
  ValueMap received;
  LuaObjcBridge::registerMethod("Shell", "call", LuaObjcBridge::Arguments::TABLE,
                                [&](const ValueMap& arguments) {
                                  received = arguments;
                                  return Value(true);
                                });
  // Of the eight keys, the table value and the boolean key are dropped. Numeric keys become the
  // strings "3" and "1.5", and the function becomes an integer id, which leaves six entries.
  expectLua(R"(
    function callback(text) last = text return 1 end
    local ok, answer = LuaObjcBridge.callStaticMethod('Shell', 'call', {
      n = 0.1, flag = false, s = 'text', cb = callback, [3] = 'three', [1.5] = 'half',
      skipped = {}, [true] = 'skipped too'})
    assert(ok == true and answer == true)
  )");
  ASSERT_EQ(received.size(), 6u);
  EXPECT_EQ(received.at("n").getType(), Value::Type::DOUBLE);
  EXPECT_EQ(received.at("n").asDouble(), 0.1) << "numbers cross as doubles";
  EXPECT_FALSE(received.at("flag").asBool());
  EXPECT_EQ(received.at("s").asString(), "text");
  EXPECT_EQ(received.at("3").asString(), "three");
  EXPECT_EQ(received.at("1.5").asString(), "half");
  int functionId = received.at("cb").asInt();
  EXPECT_GT(functionId, 0);

  // The native side calls the script's function through its id, then releases it.
  ASSERT_EQ(LuaBridge::pushLuaFunctionById(functionId), -1);
  lua_pushstring(L, "from native");
  // The call consumes the function and its argument, and the settop then removes the id table that
  // was left below them.
  ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
  lua_settop(L, 0);
  expectLua("assert(last == 'from native')");
  // The bridge held one retain, so the release answers the remaining count, 0, and the id no
  // longer pushes anything.
  EXPECT_EQ(LuaBridge::releaseLuaFunctionById(functionId), 0);
  EXPECT_EQ(LuaBridge::pushLuaFunctionById(functionId), 0);
}

TEST_F(LuaBridgeTest, ResultsConvertToLuaValues) {
  LuaObjcBridge::registerMethod(
      "Shell", "info", LuaObjcBridge::Arguments::NONE, [](const ValueMap&) {
        // The nested map arrives as a nested Lua table, and an empty Value arrives as nil with ok
        // still true.
        return Value(ValueMap{
            {"k", Value(1)}, {"s", Value("text")}, {"nested", Value(ValueMap{{"f", Value(0.5)}})}});
      });
  LuaObjcBridge::registerMethod("Shell", "nothing", LuaObjcBridge::Arguments::NONE,
                                [](const ValueMap&) { return Value(); });
  LuaObjcBridge::registerMethod("Shell", "number", LuaObjcBridge::Arguments::NONE,
                                [](const ValueMap&) { return Value(7); });
  expectLua(R"(
    local ok, info = LuaObjcBridge.callStaticMethod('Shell', 'info', nil)
    assert(ok and info.k == 1 and info.s == 'text' and info.nested.f == 0.5)
    local ok2, nothing = LuaObjcBridge.callStaticMethod('Shell', 'nothing', nil)
    assert(ok2 == true and nothing == nil)
    assert(select(2, LuaObjcBridge.callStaticMethod('Shell', 'number', nil)) == 7)
  )");
}

TEST_F(LuaBridgeTest, NativeExceptionsAnswerMinusFour) {
  LuaObjcBridge::registerMethod(
      "Shell", "fail", LuaObjcBridge::Arguments::NONE,
      [](const ValueMap&) -> Value { throw std::runtime_error("shell is down"); });
  // A thrown exception is caught, answered as -4, and logged to stdout with its message.
  testing::internal::CaptureStdout();
  expectLua(R"(
    local ok, code = LuaObjcBridge.callStaticMethod('Shell', 'fail', nil)
    assert(ok == false and code == -4)
  )");
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("EXCEPTION THROW: shell is down"));
}

TEST_F(LuaBridgeTest, FunctionIdsAreRetainCounted) {
  expectLua("function f() return 'f' end function g() end");
  lua_getglobal(L, "f");
  lua_pushinteger(L, 0);  // the function is not on top
  int count = 0;
  // Index -2 and absolute index 1 both name the function, because an integer sits above it.
  int first = LuaBridge::retainLuaFunction(L, -2, &count);
  EXPECT_EQ(count, 1);
  // Retaining the same function again gives the same id and raises its count to 2.
  int again = LuaBridge::retainLuaFunction(L, 1, &count);
  EXPECT_EQ(again, first);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(lua_gettop(L), 2) << "the stack is left as it was";
  lua_getglobal(L, "g");
  // A different function gets a new, larger id.
  EXPECT_GT(LuaBridge::retainLuaFunction(L, -1, nullptr), first);
  lua_settop(L, 0);

  // A release answers the count that remains.
  EXPECT_EQ(LuaBridge::releaseLuaFunctionById(first), 1);
  EXPECT_EQ(LuaBridge::pushLuaFunctionById(first), -1);
  EXPECT_EQ(lua_gettop(L), 2) << "the id table and the function";
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "f");
  lua_settop(L, 0);

  // Once the count is 0, further releases answer 0, and a push of an unknown id leaves the stack
  // untouched.
  EXPECT_EQ(LuaBridge::releaseLuaFunctionById(first), 0);
  EXPECT_EQ(LuaBridge::releaseLuaFunctionById(first), 0);
  lua_pushstring(L, "untouched");
  EXPECT_EQ(LuaBridge::pushLuaFunctionById(first), 0);
  EXPECT_EQ(LuaBridge::pushLuaFunctionById(123456), 0);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
}

TEST_F(LuaBridgeTest, IdOperationsAfterTheStateClosedAnswerZero) {
  expectLua("function f() end");
  lua_getglobal(L, "f");
  int id = LuaBridge::retainLuaFunction(L, -1, nullptr);
  lua_settop(L, 0);
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  // Draining the pool frees the removed engine, which closes its state; id calls after that answer
  // 0.
  drainPool();
  EXPECT_EQ(LuaBridge::releaseLuaFunctionById(id), 0);
  EXPECT_EQ(LuaBridge::pushLuaFunctionById(id), 0);
}

}  // namespace
