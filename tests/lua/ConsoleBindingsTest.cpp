// The director's debug console as a script sees it: its own Lua class without the Ref
// functions, loopback listening, and logging with nil as the empty text.
#include <gtest/gtest.h>

#include "director/DirectorFixture.h"
#include "kite/base/Console.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaEngine.h"

namespace {

class ConsoleBindingsTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    DirectorFixture::SetUp();
    kite::LuaEngine* engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    L = engine->getLuaStack()->getLuaState();
  }

  void TearDown() override {
    DirectorFixture::TearDown();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  }

  std::string run(const std::string& code) {
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      error = lua_tostring(L, -1);
    }
    lua_settop(L, 0);
    return error;
  }

  lua_State* L = nullptr;
};

TEST_F(ConsoleBindingsTest, ScriptsListenOnLoopbackLogAndStop) {
  kite::Console* console = _director->getConsole();
  ASSERT_NE(console, nullptr);
  kite::lua::pushObject(L, "cc.Console", console);
  lua_setglobal(L, "console");
  EXPECT_EQ(run(R"(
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
  EXPECT_EQ(run("console:stop()"), "");
  EXPECT_FALSE(console->isRunning());
}

}  // namespace
