/*
 * Implements the Lua test fixture. SetUp takes the engine's Lua state, registers the game core
 * bindings and an empty GameConfig, and gives the socket a scheduler. Each test runs Lua with run
 * or expectLua, reads results back with luaList, and advances time with frame, which
 * pumpUntilListSize and pumpFor repeat. TearDown purges the game and ends frames before the engine
 * and singletons go, then stops the server.
 */
#include "netcore/LuaGameTestSupport.h"

#include "game/net/CCSocket.h"
#include "game/runtime/Game.h"
#include "game/scripting/LuaGameCore.h"
#include "kite/base/Scheduler.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace test {

void LuaGameTest::SetUp() {
  kite::LuaEngine* engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  // L belongs to the engine singleton; the fixture never closes it.
  L = engine->getLuaStack()->getLuaState();
  // The launch order.
  lua_register_extensions(L);
  register_global_functions(L);
  register_all_TavrinCoreLua(L);  // Game included
  // What "Config/Config.lua" defines; the game core reads its logging settings from it.
  luaL_dostring(L, "GameConfig = {}");
  _scheduler = new kite::Scheduler();
  CCSocket::getInstance()->setScheduler(_scheduler);
}

void LuaGameTest::TearDown() {
  Game::purge();
  // Emptying the pool here lets objects released by the purge go before the script engine is
  // removed.
  endFrame();
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  endFrame();
  kite::ScriptHandlerMgr::destroyInstance();
  kite::FileUtils::destroyInstance();
  _scheduler->release();
  _server.stop();
  PooledTest::TearDown();
}

std::string LuaGameTest::run(const std::string& code) {
  // The stack top is restored at the end, so a failing chunk leaves no error object behind for
  // later calls.
  const int top = lua_gettop(L);
  std::string error;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    // A Lua error may be any value; a non-string gives this placeholder instead of a null pointer.
    error = message != nullptr ? message : "(error object is not a string)";
  }
  lua_settop(L, top);
  return error;
}

void LuaGameTest::expectLua(const std::string& code) { EXPECT_EQ(run(code), "") << code; }

std::vector<std::string> LuaGameTest::luaList(const char* name) {
  std::vector<std::string> items;
  lua_getglobal(L, name);
  // A missing or non-table global gives an empty list, and the single pop below still balances the
  // push.
  if (lua_istable(L, -1)) {
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, -1, i);
      const char* text = lua_tostring(L, -1);
      items.push_back(text != nullptr ? text : "(not a string)");
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return items;
}

int LuaGameTest::heldFunctionCount() {
  lua_pushstring(L, "toluafix_refid_function_mapping");
  // Counts the entries of this registry table one by one with lua_next, popping each value and
  // keeping the key for the next step.
  lua_rawget(L, LUA_REGISTRYINDEX);
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    ++count;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return count;
}

void LuaGameTest::startServer() {
  ASSERT_TRUE(_server.start());
  lua_pushinteger(L, _server.port());
  lua_setglobal(L, "PORT");
}

void LuaGameTest::frame() {
  // 0.016 seconds, one frame at 60 frames a second.
  _scheduler->update(0.016f);
  endFrame();
}

bool LuaGameTest::pumpUntilListSize(const char* name, size_t count) {
  return pumpUntil([this] { frame(); }, [&] { return luaList(name).size() >= count; });
}

void LuaGameTest::pumpFor(std::chrono::milliseconds time) {
  // The condition is never met, so frames run for the whole time.
  pumpUntil([this] { frame(); }, [] { return false; }, time);
}

}  // namespace test
