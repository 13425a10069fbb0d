// The game core as the scripts see it, against the demo game server: game events and
// server messages reaching Lua functions, and messages sent from Lua.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/runtime/Game.h"
#include "netcore/LuaGameTestSupport.h"
#include "support/SourcePath.h"
#include "support/TestClock.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class GameRuntimeTest : public test::LuaGameTest {
 protected:
  void SetUp() override {
    LuaGameTest::SetUp();
    startServer();
    // Every game event, and the message ids the scripts know, recorded in `log`.
    expectLua(R"(
      log = {}
      Game:startup()
      dispatcher = Game:getDispatcher()
      owner = {}
      local names = {[12] = "connected", [13] = "closed", [14] = "message", [15] = "failed",
                     [16] = "background", [17] = "foreground", [18] = "dropped"}
      for id, name in pairs(names) do
        dispatcher:attachEventLua(owner, id, function(bundle)
          local text = name .. " " .. bundle:getString("event_id", "")
          if id == 14 or id == 18 then text = text .. " " .. bundle:getNumber("opId", -99) end
          if id == 18 then text = text .. " " .. bundle:getString("reason", "") end
          log[#log + 1] = text
        end)
      end
      dispatcher:attachActionLua(owner, 1200, function(decoder)
        log[#log + 1] = "1200 " .. decoder:getInt()
      end)
      dispatcher:attachActionLua(owner, 1001, function(d)
        log[#log + 1] = string.format("1001 %d %s %s %s", d:getInt(), d:getString(),
                                      tostring(d:getBool()), d:getLong())
      end)
    )");
  }

  void connect() {
    expectLua("dispatcher:startup('127.0.0.1', PORT)");
    ASSERT_TRUE(pumpUntilListSize("log", 1));
    ASSERT_EQ(luaList("log"), Lines{"connected 12.000000"});
    ASSERT_FALSE(_server.waitForLine("CONNECTED").empty());
    expectLua("log = {}");
  }
};

TEST_F(GameRuntimeTest, MessagesReachTheirLuaHandlersInOrder) {
  connect();
  ASSERT_TRUE(_server.command("sequence 3"));
  ASSERT_TRUE(_server.command("fixture"));
  ASSERT_TRUE(pumpUntilListSize("log", 8));
  EXPECT_EQ(luaList("log"),
            (Lines{"1200 0", "message 14.000000 1200", "1200 1", "message 14.000000 1200", "1200 2",
                   "message 14.000000 1200", "1001 7 abc true -2", "message 14.000000 1001"}));
}

TEST_F(GameRuntimeTest, LuaSendsEveryFieldTypeAndReadsTheReply) {
  connect();
  expectLua(R"(
    dispatcher:attachActionLua(owner, 2002, function(d)
      log[#log + 1] = string.format("2002 %d %s %d %d %s %.9g %s", d:getByte(),
          tostring(d:getBool()), d:getShort(), d:getInt(), d:getLong(), d:getFloat(),
          d:getString())
    end)
    local e = DataEncoder:new()
    e:putShort(2001)
    e:putByte(-7)
    e:putBool(true)
    e:putShort(-12345)
    e:putInt(2000000001)
    e:putLong("-9000000000000000001")
    e:putFloat(3.25)
    e:putString("h\195\169llo")
    sent = dispatcher:dispatchActionLua(e)
  )");
  EXPECT_EQ(_server.waitForLine("RECV 2001"),
            "RECV 2001 byte=-7 bool=1 short=-12345 int=2000000001 long=-9000000000000000001 "
            "float=3.25 string=68c3a96c6c6f");
  ASSERT_TRUE(pumpUntilListSize("log", 2));
  EXPECT_EQ(luaList("log"), (Lines{"2002 -7 true -12345 2000000001 -9000000000000000001 3.25 "
                                   "h\xC3\xA9llo",
                                   "message 14.000000 2002"}));
}

// Ids of 0 or less come back to the script and never reach the server.
TEST_F(GameRuntimeTest, NonPositiveIdsAreNotSent) {
  connect();
  expectLua(R"(
    local function send(write)
      local e = DataEncoder:new()
      write(e)
      return dispatcher:dispatchActionLua(e)
    end
    ids = {
      send(function(e) end),
      send(function(e) e:putShort(0) end),
      send(function(e) e:putShort(40000) end),
      send(function(e) e:putByte(9) end),
      send(function(e) e:putShort(1200); e:putInt(77) end),
    }
    for i, id in ipairs(ids) do ids[i] = tostring(id) end
  )");
  EXPECT_EQ(luaList("ids"), (Lines{"0", "0", "-25536", "0", "1200"}));
  ASSERT_TRUE(pumpUntilListSize("log", 2));
  EXPECT_EQ(luaList("log"), (Lines{"1200 77", "message 14.000000 1200"}));
  int frames = 0;
  int violations = 0;
  ASSERT_TRUE(_server.stats(&frames, &violations));
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(violations, 0);
}

// A message sent with no connection answers its id, as a sent one does, and the log says
// which message was not sent and why: once, then at most once a second.
TEST_F(GameRuntimeTest, SendingWithoutAConnectionAnswersTheIdAndSaysSo) {
  test::TestClock clock;
  testing::internal::CaptureStdout();
  expectLua(R"(
    local function send(id)
      local e = DataEncoder:new()
      e:putShort(id)
      e:putString("hi")
      return dispatcher:dispatchActionLua(e)
    end
    ids = {tostring(send(1300)), tostring(send(1301))}
  )");
  clock.advance(1s);
  expectLua(
      "ids[3] = tostring(dispatcher:dispatchActionLua((function() "
      "local e = DataEncoder:new(); e:putShort(1302); return e end)()))");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(luaList("ids"), (Lines{"1300", "1301", "1302"}));
  // The guide quotes the line, for its message 1.
  std::ifstream guide(test::sourcePath("docs/guide.md"));
  const std::string guideText((std::istreambuf_iterator<char>(guide)),
                              std::istreambuf_iterator<char>());
  EXPECT_NE(guideText.find("\nkite: NetService: message 1 was not sent: there is no connection to "
                           "the game server\n"),
            std::string::npos);
  EXPECT_EQ(printed,
            "kite: NetService: message 1300 was not sent: there is no connection to the game "
            "server\n"
            "kite: NetService: 2 messages not sent since the last report, for want of a "
            "connection; the last: NetService: message 1302 was not sent: there is no "
            "connection to the game server\n");
}

TEST_F(GameRuntimeTest, MalformedMessagesBecomeEventsAndUnhandledOnesAreNormalTraffic) {
  connect();
  testing::internal::CaptureStdout();
  for (const char* command : {"empty", "one", "unknown", "negative", "string-beyond"}) {
    ASSERT_TRUE(_server.command(command));
  }
  ASSERT_TRUE(pumpUntilListSize("log", 7));
  pumpFor(30ms);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      luaList("log"),
      (Lines{"dropped 18.000000 0 empty body", "dropped 18.000000 0 body shorter than a message id",
             "message 14.000000 7777", "message 14.000000 -5", "1001 7  true 0",
             "message 14.000000 1001", "dropped 18.000000 1001 field past the end of the body"}));
  // Each malformed body is logged; the messages without a handler are not.
  EXPECT_NE(printed.find("no message id"), std::string::npos) << printed;
  EXPECT_NE(printed.find("runs past the end"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("7777"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("handler"), std::string::npos) << printed;
}

TEST_F(GameRuntimeTest, ConnectionEvents) {
  // Closed by the server: 13 only.
  connect();
  ASSERT_TRUE(_server.command("close"));
  ASSERT_TRUE(pumpUntilListSize("log", 1));
  pumpFor(30ms);
  EXPECT_EQ(luaList("log"), Lines{"closed 13.000000"});

  // Reconnected, then closed by the game: nothing.
  expectLua("log = {}");
  connect();
  expectLua("Game:shutdown()");
  pumpFor(50ms);
  EXPECT_TRUE(luaList("log").empty());

  // A port where nobody listens: 15 only.
  expectLua("dispatcher:startup('127.0.0.1', " + std::to_string(test::closedPort()) + ")");
  ASSERT_TRUE(pumpUntilListSize("log", 1));
  pumpFor(30ms);
  EXPECT_EQ(luaList("log"), Lines{"failed 15.000000"});
}

// A close inside a frame reaches the scripts as a dropped message (with the id the two body
// bytes hold), then as the close.
TEST_F(GameRuntimeTest, FrameCutByACloseIsDroppedBeforeTheClose) {
  connect();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(_server.command("truncated-frame"));
  ASSERT_TRUE(pumpUntilListSize("log", 2));
  pumpFor(30ms);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(luaList("log"),
            (Lines{"dropped 18.000000 257 frame cut by a close", "closed 13.000000"}));
  EXPECT_NE(printed.find("ended inside a frame"), std::string::npos) << printed;
}

// Scripts that connect again when a connect fails or a connection ends get the new
// connection.
TEST_F(GameRuntimeTest, ReconnectFromConnectionEvents) {
  expectLua(R"(
    retries = 0
    local function retry()
      retries = retries + 1
      if retries <= 2 then dispatcher:startup('127.0.0.1', PORT) end
    end
    dispatcher:attachEventLua(owner, 15, retry)
    dispatcher:attachEventLua(owner, 13, retry)
  )");
  expectLua("dispatcher:startup('127.0.0.1', " + std::to_string(test::closedPort()) + ")");
  ASSERT_TRUE(pumpUntilListSize("log", 2));
  ASSERT_FALSE(_server.waitForLine("CONNECTED").empty());
  ASSERT_TRUE(_server.command("close"));
  ASSERT_TRUE(pumpUntilListSize("log", 4));
  ASSERT_FALSE(_server.waitForLine("CONNECTED").empty());
  ASSERT_TRUE(_server.command("fixture"));
  ASSERT_TRUE(pumpUntilListSize("log", 6));
  EXPECT_EQ(luaList("log"),
            (Lines{"failed 15.000000", "connected 12.000000", "closed 13.000000",
                   "connected 12.000000", "1001 7 abc true -2", "message 14.000000 1001"}));
}

TEST_F(GameRuntimeTest, ApplicationEvents) {
  Game::applicationDidEnterBackground();
  Game::applicationWillEnterForeground();
  EXPECT_EQ(luaList("log"), (Lines{"background 16.000000", "foreground 17.000000"}));
  // Static functions are called on the class table; a dot call does nothing.
  expectLua("assert(Game.getDispatcher() == nil and Game:getDispatcher() == dispatcher)");
}

// A handler may close and reconnect from inside a delivery; messages of the closed
// connection that were not delivered yet are dropped.
TEST_F(GameRuntimeTest, ReconnectFromInsideAHandler) {
  connect();
  expectLua(R"(
    dispatcher:attachActionLua(owner, 1200, function(decoder)
      if decoder:getMsgId() == 1200 and decoder:getInt() == 1 then
        Game:shutdown()
        dispatcher:startup('127.0.0.1', PORT)
      end
    end)
  )");
  ASSERT_TRUE(_server.command("merged 4"));
  ASSERT_TRUE(pumpUntilListSize("log", 5));
  pumpFor(100ms);
  EXPECT_EQ(luaList("log"), (Lines{"1200 0", "message 14.000000 1200", "1200 1",
                                   "message 14.000000 1200", "connected 12.000000"}));
}

}  // namespace
