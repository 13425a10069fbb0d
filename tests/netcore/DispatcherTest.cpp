// Action and event dispatch to Lua functions, without a server: received actions are handed
// to the dispatcher directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/dispatch/ActionEventDispatcher.h"
#include "game/dispatch/DataBundle.h"
#include "game/dispatch/FunctionBinding.h"
#include "game/dispatch/LuaAction.h"
#include "game/net/CFData.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/runtime/Game.h"
#include "game/runtime/LuaHandler.h"
#include "kite/platform/FileUtils.h"
#include "netcore/LuaGameTestSupport.h"
#include "support/CommaLocale.h"
#include "support/SetUpPackages.h"

namespace {

using Lines = std::vector<std::string>;
using test::Bytes;

// Every test except the last three calls startGame before delivering anything, since deliver goes
// through _dispatcher, which stays null until then.
class DispatcherTest : public test::LuaGameTest {
 protected:
  // Startup runs from Lua so that the script's globals `log` and `dispatcher` exist. The same
  // dispatcher is then fetched from C++, and the assert ends the test if startup made none.
  void startGame() {
    expectLua("log = {} Game:startup() dispatcher = Game:getDispatcher()");
    _dispatcher = Game::getDispatcher();
    ASSERT_NE(_dispatcher, nullptr);
  }

  // Delivers a received body as the network service would.
  int deliver(const Bytes& body) {
    // The byte order set here is the one kMessage is written in, so 0x04, 0xB0 reads as 1200.
    CFMessage* message = CFMessage::createWithData(CFData::create(body.data(), body.size()));
    message->setByteOrder(true);
    message->seek(0);
    DataDecoder* decoder = DataDecoder::create(message);
    // The id is peeked once to build the action, then the decoder is rewound to the start before
    // the action takes it.
    const auto msgId = static_cast<int16_t>(decoder->getShort());
    decoder->rewind();
    LuaAction action(msgId, decoder);
    // The tests read this result as the number of handlers run, including one that raised an
    // error.
    return _dispatcher->deliverAction(&action);
  }

  ActionEventDispatcher* _dispatcher = nullptr;
};

// id 1200 with int 5 and short 6.
const Bytes kMessage = {0x04, 0xB0, 0, 0, 0, 5, 0, 6};

// Two handlers share id 1200, and one handler for 1201 reads fields that the message does not
// carry.
TEST_F(DispatcherTest, EveryHandlerReadsFromTheFirstField) {
  startGame();
  expectLua(R"(
    owner = {}
    for i = 1, 2 do
      dispatcher:attachActionLua(owner, 1200, function(d)
        log[#log + 1] = i .. ": " .. d:getMsgId() .. " " .. d:getInt() .. " " .. d:getShort()
      end)
    end
    dispatcher:attachActionLua(owner, 1201, function(d)
      log[#log + 1] = "1201: " .. d:getInt() .. " " .. d:getString() .. " " .. d:getLong()
    end)
  )");
  // Each of the two 1200 handlers prints 5 and 6, so each one starts from the first field rather
  // than where the previous handler stopped.
  EXPECT_EQ(deliver(kMessage), 2);
  // A body with only the id gives 0, an empty string and 0 for the missing int, string and long,
  // as the third log line shows.
  EXPECT_EQ(deliver({0x04, 0xB1}), 1);
  // Nothing is attached to this id, so no handler runs and the log gains no line.
  EXPECT_EQ(deliver({0x04, 0xB2, 1}), 0);
  EXPECT_EQ(luaList("log"), (Lines{"1: 1200 5 6", "2: 1200 5 6", "1201: 0  0"}));
}

TEST_F(DispatcherTest, DetachingByOwnerIdAndFunction) {
  startGame();
  expectLua(R"(
    a, b = {}, {}
    function fa(d) log[#log + 1] = "fa" end
    function fb(d) log[#log + 1] = "fb" end
    dispatcher:attachActionLua(a, 1200, fa)
    dispatcher:attachActionLua(a, 1200, fa)
    dispatcher:attachActionLua(a, 1200, fb)
    dispatcher:attachActionLua(b, 1200, fb)
    dispatcher:attachActionLua(a, 1201, fa)
    dispatcher:attachEventLua(a, 30, fa)
  )");
  // The duplicate fa under owner a counts as its own entry, so six attaches hold six functions.
  const int held = heldFunctionCount();
  EXPECT_EQ(held, 6);
  // A function that was never attached matches nothing, releases nothing and the call returns no
  // values.
  expectLua("assert(select('#', dispatcher:detachActionLua(a, 1200, function() end)) == 0)");
  EXPECT_EQ(heldFunctionCount(), held);
  // Both copies of fa under owner a for 1200 go at once, which drops the count by two.
  expectLua("dispatcher:detachActionLua(a, 1200, fa)");
  EXPECT_EQ(heldFunctionCount(), held - 2);
  // With no function given, every callback of owner b for 1200 is removed.
  expectLua("dispatcher:detachActionLua(b, 1200)");
  EXPECT_EQ(heldFunctionCount(), held - 3);
  deliver(kMessage);
  EXPECT_EQ(luaList("log"), Lines{"fb"});

  // Detaching by owner alone clears a's remaining actions and its event, so nothing stays held and
  // the next delivery reaches no handler.
  expectLua("assert(select('#', dispatcher:detachActionEventLua(a)) == 0)");
  EXPECT_EQ(heldFunctionCount(), 0);
  EXPECT_EQ(deliver(kMessage), 0);
}

// Numbers, strings and nil as owners all have the null identity.
TEST_F(DispatcherTest, ValueOwnersShareTheNullIdentity) {
  startGame();
  // Detaching the value false removes the handlers of 5, "x" and nil together, while the table
  // owner keeps its own. An event_id of 30.9 selects event 30.
  expectLua(R"(
    dispatcher:attachEventLua(5, 30, function() log[#log + 1] = "five" end)
    dispatcher:attachEventLua("x", 30, function() log[#log + 1] = "x" end)
    dispatcher:attachEventLua(nil, 30, function() log[#log + 1] = "nil" end)
    dispatcher:attachEventLua({}, 30, function() log[#log + 1] = "table" end)
    local b = DataBundle:new()
    b:setNumber("event_id", 30.9)
    dispatcher:dispatchEventLua(b)
    dispatcher:detachEventLua(false)
    dispatcher:dispatchEventLua(b)
  )");
  EXPECT_EQ(luaList("log"), (Lines{"five", "x", "nil", "table", "table"}));
}

TEST_F(DispatcherTest, EventsWithoutAnIdGoToIdZero) {
  startGame();
  // The bundle has no event_id, yet the handler attached to id 0 receives it.
  expectLua(R"(
    dispatcher:attachEventLua(0, 0, function(b) log[#log + 1] = b:getString("k", "") end)
    local b = DataBundle:create()
    b:setString("k", "v")
    dispatcher:dispatchEventLua(b)
  )");
  EXPECT_EQ(luaList("log"), Lines{"v"});
}

// A game that sets a locale whose decimal point is a comma still reads its events' numbers.
TEST_F(DispatcherTest, BundleNumbersKeepTheirPointInAnyLocale) {
  // The test is skipped when the host has no locale with a decimal comma; `why` carries the reason
  // into the skip message.
  std::string why;
  const std::string comma = test::commaLocale(&why);
  if (comma.empty())
    TEST_SKIP_WITHOUT_PACKAGE("locales") << "no locale with a decimal comma: " << why;
  const test::LocaleFolderNamed folder;
  // The locale goes back to C before any assert, so a failing assert still leaves later tests
  // under C.
  expectLua("assert(os.setlocale('" + comma + R"(') ~= nil)
    local b = DataBundle:create()
    b:setNumber('half', 0.5)
    b:setString('text', '0.5')
    local half, text, absent = b:getString('half'), b:getNumber('text'), b:getNumber('absent', 0.25)
    os.setlocale('C')
    assert(half == '0.500000', half)
    assert(text == 0.5, text)
    assert(absent == 0.25, absent)
  )");
}

// Callbacks removed during a delivery are skipped; those attached during it wait for the
// next one; a failing handler does not stop the others.
TEST_F(DispatcherTest, ChangesDuringADelivery) {
  startGame();
  // The first handler detaches second, attaches a new handler for second, then raises an error.
  // The third handler detaches itself after it runs.
  expectLua(R"(
    first, second, third = {}, {}, {}
    dispatcher:attachActionLua(first, 1200, function(d)
      log[#log + 1] = "first"
      dispatcher:detachActionLua(second)
      dispatcher:attachActionLua(second, 1200, function() log[#log + 1] = "late" end)
      error("handler failed")
    end)
    dispatcher:attachActionLua(second, 1200, function() log[#log + 1] = "second" end)
    dispatcher:attachActionLua(third, 1200, function(d)
      log[#log + 1] = "third " .. d:getInt()
      dispatcher:detachActionLua(third, 1200)
    end)
  )");
  testing::internal::CaptureStdout();
  // The count is 2, for first and third: second was removed mid-delivery and "late" waits for the
  // next delivery.
  EXPECT_EQ(deliver(kMessage), 2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("handler failed"), std::string::npos);
  EXPECT_EQ(luaList("log"), (Lines{"first", "third 5"}));
  // Once first is removed, only the handler attached during the previous delivery is left to run.
  expectLua("log = {} dispatcher:detachActionLua(first)");
  EXPECT_EQ(deliver(kMessage), 1);
  EXPECT_EQ(luaList("log"), Lines{"late"});
}

// A decoder kept past its delivery is dead for the script, not a dangling pointer: its
// functions return nothing and say why in the log.
TEST_F(DispatcherTest, AKeptDecoderDiesWithItsMessage) {
  // The handler keeps the decoder in a global. After the frame ends, calling the kept decoder
  // returns no values and logs an invalid-self message.
  startGame();
  expectLua("dispatcher:attachActionLua({}, 1200, function(d) kept = d end)");
  deliver(kMessage);
  test::endFrame();
  testing::internal::CaptureStdout();
  expectLua("assert(select('#', kept:getInt()) == 0)");
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("invalid 'self' in function 'lua_TavrinCoreLua_DataDecoder_getInt'"),
            std::string::npos)
      << logged;
}

// A pattern with a null function compares equal to a callback with the same owner, in either
// order. A null owner prints as 0.
TEST_F(DispatcherTest, CallbackDescriptions) {
  int owner = 0;
  FunctionBinding::MemberCallBack member(&owner);
  FunctionBinding::MemberCallBack other(nullptr);
  EXPECT_TRUE(member.equals(&member));
  EXPECT_FALSE(member.equals(&other));
  EXPECT_EQ(other.toString(), "MemberCallBack:_owner=0");
  const auto pattern = FunctionBinding::LuaFunctionCallBack::pattern(&owner, nullptr);
  EXPECT_TRUE(member.equals(&pattern));
  EXPECT_TRUE(pattern.equals(&member));
  EXPECT_FALSE(pattern.equals(&other));
  EXPECT_EQ(FunctionBinding::LuaFunctionCallBack::pattern(nullptr, nullptr).toString(),
            "LuaFunctionCallBack:_owner=0 _luaFunction=0 _function=0");

  DataBundle* bundle = DataBundle::create();
  // The event id is truncated toward zero, so -7.9 gives -7, and 1e300 is clamped to 2147483647.
  bundle->setNumber("event_id", -7.9);
  EXPECT_EQ(LuaEvent(bundle).toString(), "CppAction:-7");
  bundle->setNumber("event_id", 1e300);
  EXPECT_EQ(LuaEvent(bundle).getEventId(), 2147483647);
  EXPECT_EQ(LuaEvent(bundle).getArgType(), 3);
  LuaAction action(static_cast<DataEncoder*>(nullptr));
  EXPECT_EQ(action.toString(), "LuaAction:0");
  EXPECT_EQ(action.getArgType(), 2);
}

// Background, foreground and shutdown are called with no game started, and afterwards Lua sees no
// dispatcher.
TEST_F(DispatcherTest, BeforeStartupThereIsNoDispatcher) {
  Game::applicationDidEnterBackground();
  Game::applicationWillEnterForeground();
  Game::shutdown();
  expectLua("assert(Game:getDispatcher() == nil)");
  startGame();
  expectLua(R"(
    dispatcher:attachEventLua(0, 16, function(b)
      log[#log + 1] = b:getNumber("event_id", 0) .. " " .. b:getString("event_id", "")
    end)
  )");
  // Entering the background after startup dispatches event 16. Its bundle reads event_id as the
  // number 16 and as the string "16.000000".
  Game::applicationDidEnterBackground();
  EXPECT_EQ(luaList("log"), Lines{"16 16.000000"});
}

TEST_F(DispatcherTest, StartupAddsTheScriptFolderOfTheFirstSearchPath) {
  // Startup adds the first search path's LuaScript folder both to Lua's package.path and to the
  // file search paths.
  expectLua("Game:setFirstSearchPath('/tmp/first/') Game:startup()");
  expectLua("assert(package.path:find('/tmp/first/LuaScript/?.lua', 1, true))");
  EXPECT_EQ(kite::FileUtils::getInstance()->getFirstSearchPath(), "/tmp/first/");
  const auto& paths = kite::FileUtils::getInstance()->getSearchPaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/tmp/first/LuaScript/"), paths.end());
}

TEST_F(DispatcherTest, PrintlnDoesNothing) {
  testing::internal::CaptureStdout();
  // println accepts a table, nil and a number, returns no values and writes nothing to stdout.
  expectLua("count = select('#', println({}, nil, 3)) assert(count == 0)");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DispatcherTest, LuaHandlerHoldsOneFunction) {
  expectLua("h = LuaHandler:new() h:registerLuaHandler(function() end)");
  EXPECT_EQ(heldFunctionCount(), 1);
  // Registering a second function replaces the first, so the count stays at 1.
  expectLua("h:registerLuaHandler(function() end)");
  EXPECT_EQ(heldFunctionCount(), 1);
  expectLua("h:unregisterLuaHandler()");
  EXPECT_EQ(heldFunctionCount(), 0);
  // Collecting an unreferenced handler also releases the function it held.
  expectLua("h:registerLuaHandler(function() end) h = nil collectgarbage()");
  EXPECT_EQ(heldFunctionCount(), 0);
}

}  // namespace
