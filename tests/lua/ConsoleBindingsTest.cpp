// The director's debug console as a script sees it: its own Lua class without the Ref
// functions, loopback listening, and logging with nil as the empty text.
#include <gtest/gtest.h>

#include "LuaBindingsFixture.h"
#include "kite/base/Console.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaBindingSupport.h"

namespace {

class ConsoleBindingsTest : public test::LuaBindingsFixture {};

TEST_F(ConsoleBindingsTest, ScriptsListenOnLoopbackLogAndStop) {
  kite::Console* console = _director->getConsole();
  ASSERT_NE(console, nullptr);
  kite::lua::pushObject(L, "cc.Console", console);
  lua_setglobal(L, "console");
  EXPECT_EQ(runCode(R"(
    assert(tolua.type(console) == "cc.Console")
    assert(console.retain == nil, "no cc.Ref base")
    assert(console:listenOnTCP("port") == nil, "not a number: nothing")
    assert(console:listenOnTCP(0) == true)
    assert(console:listenOnTCP(0) == false, "already running")
    console:log(nil)
    console:log("text")
  )"),
            "");
  EXPECT_TRUE(console->isRunning());
  EXPECT_EQ(console->getBindAddress(), "127.0.0.1");
  EXPECT_EQ(runCode("console:stop()"), "");
  EXPECT_FALSE(console->isRunning());
}

}  // namespace
