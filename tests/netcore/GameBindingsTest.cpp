// The generated game-core Lua classes as scripts see them: globals without a module table,
// forms chosen by the argument count, objects that hold nothing refused with the two log
// lines, and the message classes read back through Lua.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/runtime/Game.h"
#include "netcore/LuaGameTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

class GameBindingsTest : public test::LuaGameTest {
 protected:
  // Runs Lua code that must succeed; answers what it wrote to the log.
  std::string logged(const std::string& code) {
    testing::internal::CaptureStdout();
    expectLua(code);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(GameBindingsTest, ClassesAreGlobalsAndStaticsWantTheClassTable) {
  expectLua(R"(
    for _, name in ipairs({"DataDecoder", "DataBundle", "ActionEventDispatcher", "DataEncoder",
                           "LuaHandler", "Game"}) do
      assert(type(_G[name]) == "table", name)
    end
    assert(TavrinCoreLua == nil and cc.DataEncoder == nil)
    assert(tolua.type(DataEncoder:new()) == "DataEncoder")
    assert(DataEncoder.new() == nil, "a dot call has no class table")
    assert(Game:getDispatcher() == nil)
    Game.startup()
    assert(Game:getDispatcher() == nil, "a dot call does nothing")
    Game:startup()
    local dispatcher = Game:getDispatcher()
    assert(tolua.type(dispatcher) == "ActionEventDispatcher")
    Game:startup()
    assert(Game:getDispatcher() == dispatcher)
    local cjson = require("cjson")
    assert(cjson.encode({1, 2}) == "[1,2]" and require("cjson") == cjson)
  )");
}

// An encoder's message may be handed to a new decoder. A written message has nothing left to
// read, so the decoder answers 0, "" and false and never reads past the written bytes.
TEST_F(GameBindingsTest, EncoderMessageGoesToADecoderThatReadsNothingPastItsEnd) {
  expectLua(R"(
    local e = DataEncoder:new()
    e:putShort(1001)
    e:putString("abc")
    e:putInt(7, 8)  -- two arguments: no form, nothing written
    local message = e:getData()
    assert(tolua.type(message) == "CFMessage*" and e:getData() == message)
    local d = DataDecoder:new(message)
    assert(tolua.type(d) == "DataDecoder")
    values = {d:getShort(), d:getString(), tostring(d:getBool()), d:getLong(), d:getMsgId()}
    for i, v in ipairs(values) do values[i] = tostring(v) end
  )");
  EXPECT_EQ(luaList("values"), (Lines{"0", "", "false", "0", "0"}));
}

TEST_F(GameBindingsTest, BundleDefaultsAndText) {
  expectLua(R"(
    local b = DataBundle:create()
    assert(tolua.type(b) == "DataBundle" and tolua.type(DataBundle:new()) == "DataBundle")
    assert(b:init() == true)
    b:setNumber("n", 12)
    b:setBoolean("f", true)
    values = {b:getString("n"), b:getNumber("n"), b:getString("f"), tostring(b:getBoolean("f")),
              b:getNumber("missing"), b:getNumber("missing", 4), b:getString("missing"),
              tostring(b:getBoolean("missing")), tostring(b:getBoolean("missing", true))}
    for i, v in ipairs(values) do values[i] = tostring(v) end
  )");
  EXPECT_EQ(luaList("values"),
            (Lines{"12.000000", "12", "1", "true", "0", "4", "", "false", "true"}));
}

// Where a Part would hand the game core a null object, the wrapper logs the two lines naming
// itself and returns nothing.
TEST_F(GameBindingsTest, ObjectsThatHoldNothingAreLoggedAndRefused) {
  expectLua("Game:startup() dispatcher = Game:getDispatcher() log = {}");
  struct Case {
    const char* code;
    const char* wrapper;
  };
  const Case cases[] = {
      {"assert(DataDecoder:new(nil) == nil)", "lua_TavrinCoreLua_DataDecoder_constructor"},
      {"assert(DataDecoder:new(DataBundle:new()) == nil)",
       "lua_TavrinCoreLua_DataDecoder_constructor"},
      {"assert(select('#', dispatcher:dispatchActionLua(nil)) == 0)",
       "lua_TavrinCoreLua_ActionEventDispatcher_dispatchActionLua"},
      {"assert(select('#', dispatcher:dispatchActionLua(DataBundle:new())) == 0)",
       "lua_TavrinCoreLua_ActionEventDispatcher_dispatchActionLua"},
      {"assert(select('#', dispatcher:dispatchEventLua({})) == 0)",
       "lua_TavrinCoreLua_ActionEventDispatcher_dispatchEventLua"},
  };
  for (const Case& c : cases) {
    const std::string text = logged(c.code);
    EXPECT_NE(text.find(std::string("lua: ERROR: File lua_tavrin_core_auto: Line: ")),
              std::string::npos)
        << c.code << "\n"
        << text;
    EXPECT_NE(text.find(std::string(", Function: ") + c.wrapper + "\n"), std::string::npos)
        << c.code << "\n"
        << text;
    EXPECT_NE(text.find("Invalid Native Object"), std::string::npos) << c.code;
  }
  // A wrong receiver is refused too.
  const std::string text = logged("assert(DataEncoder.putInt(DataBundle:new(), 1) == nil)");
  EXPECT_NE(text.find("invalid 'self' in function 'lua_TavrinCoreLua_DataEncoder_putInt'"),
            std::string::npos)
      << text;
}

// Handlers that are not functions still add a listener (it calls nothing); matching by
// function identity removes every copy of one function.
TEST_F(GameBindingsTest, HandlersAndOwners) {
  expectLua(R"(
    Game:startup()
    dispatcher = Game:getDispatcher()
    log = {}
    owner = {}
    local f = function(b) log[#log + 1] = "f" end
    dispatcher:attachEventLua(owner, 40, f)
    dispatcher:attachEventLua(owner, 40, f)
    dispatcher:attachEventLua(owner, 40, "not a function")
    dispatcher:attachEventLua(owner, "40", function() log[#log + 1] = "id 0" end)
    local b = DataBundle:new()
    b:setNumber("event_id", 40)
    dispatcher:dispatchEventLua(b)
    dispatcher:detachEventLua(owner, 40, f)
    dispatcher:dispatchEventLua(b)
    b:setNumber("event_id", 0)
    dispatcher:dispatchEventLua(b)
  )");
  EXPECT_EQ(luaList("log"), (Lines{"f", "f", "id 0"}));
}

}  // namespace
