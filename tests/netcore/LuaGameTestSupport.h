#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "netcore/NetTestSupport.h"

struct lua_State;

namespace kite {
class Scheduler;
}

namespace test {

// A fresh Lua engine with the game core's Lua classes, a scheduler driving the socket, and
// the demo game server (started by `startServer`). Tears the game core down afterwards.
class LuaGameTest : public PooledTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs Lua code in a protected call; answers the error message, or "" on success.
  std::string run(const std::string& code);
  void expectLua(const std::string& code);
  // The strings of the global Lua array `name`.
  std::vector<std::string> luaList(const char* name);
  // Number of Lua functions held by native code.
  int heldFunctionCount();

  void startServer();
  // One frame: a scheduler update, then the autorelease pool emptied.
  void frame();
  // Runs frames until the Lua array `name` has `count` entries; false when it still has not
  // after the hang guard.
  bool pumpUntilListSize(const char* name, size_t count);
  void pumpFor(std::chrono::milliseconds time);

  lua_State* L = nullptr;
  kite::Scheduler* _scheduler = nullptr;
  GameServer _server;
};

}  // namespace test
