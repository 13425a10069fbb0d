// Runs bench/bunnymark.lua in this process on a headless 640 x 960 view (the program's own
// size), with the draw calls of each frame read from the renderer and the Lua update timed
// by the main thread's processor time, then the plain-Lua
// baseline in the same Lua state: the same update moving objects of a tiny C type whose
// setPosition checks its receiver with luaL_checkudata, and single calls of
// `sprite:setPosition(x, y)` and `node:getPositionX()` (on a cc.Sprite) against the plain
// method, with the ratios.
//
//   bench_bunnymark [N ...]     (default: 1000 10000 50000)
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "PlainLuaNode.h"
#include "kite/base/Director.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/FrameHeap.h"
#include "kite/renderer/Renderer.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaScriptRunner.h"

namespace {

// Seconds of processor time used by this thread.
int threadClock(lua_State* L) {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  lua_pushnumber(L, double(now.tv_sec) + double(now.tv_nsec) * 1e-9);
  return 1;
}

int drawCalls(lua_State* L) {
  lua_pushnumber(L, double(kite::Director::getInstance()->getRenderer()->getDrawnBatches()));
  return 1;
}

// The baseline, run after the bunnymark rounds in the same state.
constexpr const char* kBaseline = R"lua(
local gettime = bunnymarkThreadClock
local frames = 300

print("")
print("plain-Lua baseline: the same update, objects of a C type checked by luaL_checkudata")
print(string.format("%8s %16s %16s %8s", "objects", "plain us/obj", "sprite us/obj", "ratio"))
for _, r in ipairs(BUNNYMARK_RESULTS) do
  local objects = {}
  for i = 1, r.count do objects[i] = newPlainLuaNode() end
  local update = bunnymarkMakeUpdater(objects, r.count)
  for _ = 1, 30 do update() end
  local start = gettime()
  for _ = 1, frames do update() end
  local plain = (gettime() - start) / frames / r.count * 1e6
  print(string.format("%8d %16.4f %16.4f %8.2f", r.count, plain, r.luaUsPerSprite,
                      r.luaUsPerSprite / plain))
end

-- Single calls, each in a loop of its own, best of five.
local sprite = cc.Sprite:create("bunny.png")
sprite:retain()
local plain = newPlainLuaNode()
local calls = 1000000
local function best(run)
  local fastest = math.huge
  for _ = 1, 5 do
    local start = gettime()
    run()
    fastest = math.min(fastest, gettime() - start)
  end
  return fastest / calls * 1e9
end
local plainSet = best(function() for i = 1, calls do plain:setPosition(i, 2.5) end end)
local spriteSet = best(function() for i = 1, calls do sprite:setPosition(i, 2.5) end end)
local plainGet = best(function() for _ = 1, calls do plain:getPositionX() end end)
local spriteGet = best(function() for _ = 1, calls do sprite:getPositionX() end end)
sprite:release()
print("")
print(string.format("%-40s %10s %8s", "call from Lua", "ns/call", "ratio"))
print(string.format("%-40s %10.1f %8.2f", "plain:setPosition(x, y)", plainSet, 1))
print(string.format("%-40s %10.1f %8.2f", "sprite:setPosition(x, y) (cc.Sprite)", spriteSet,
                    spriteSet / plainSet))
print(string.format("%-40s %10.1f %8.2f", "plain:getPositionX()", plainGet, 1))
print(string.format("%-40s %10.1f %8.2f", "node:getPositionX() (on a cc.Sprite)", spriteGet,
                    spriteGet / plainGet))
)lua";

}  // namespace

int main(int argc, char** argv) {
  kite::keepFreedHeapForFrames();
  kite::CCEAGLView::setHeadless(true);
  kite::GLView* view = kite::GLView::createWithRect("bunnymark", kite::Rect(0, 0, 640, 960));
  if (!view) {
    std::fprintf(stderr, "bunnymark: no headless GL surface\n");
    return 1;
  }
  kite::Director* director = kite::Director::getInstance();
  director->setOpenGLView(view);
  kite::LuaEngine* engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  const std::string folder = std::string(TAVRIN_SOURCE_DIR) + "/bench";
  engine->addSearchPath(folder.c_str());
  kite::FileUtils::getInstance()->addSearchPath(folder + "/");
  lua_State* L = engine->getLuaStack()->getLuaState();
  kite::installScriptRunner(L);  // print to standard output

  lua_pushboolean(L, 1);
  lua_setglobal(L, "BUNNYMARK_EMBEDDED");
  lua_register(L, "bunnymarkDrawCalls", drawCalls);
  lua_register(L, "bunnymarkThreadClock", threadClock);
  bench::registerPlainLuaNodeMaker(L, "newPlainLuaNode");
  if (argc > 1) {
    lua_newtable(L);
    for (int i = 1; i < argc; ++i) {
      lua_pushinteger(L, std::atoi(argv[i]));
      lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "BUNNYMARK_COUNTS");
  }

  int status = 0;
  for (const std::string& chunk : {std::string("dofile(...)"), std::string(kBaseline)}) {
    const bool first = chunk.rfind("dofile", 0) == 0;
    if (luaL_loadstring(L, chunk.c_str()) != 0) {
      std::fprintf(stderr, "bunnymark: %s\n", lua_tostring(L, -1));
      status = 1;
      break;
    }
    int arguments = 0;
    if (first) {
      lua_pushstring(L, (folder + "/bunnymark.lua").c_str());
      arguments = 1;
    }
    if (lua_pcall(L, arguments, 0, 0) != 0) {
      std::fprintf(stderr, "bunnymark: %s\n", lua_tostring(L, -1));
      status = 1;
      break;
    }
  }
  std::fflush(stdout);
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  director->end();
  director->mainLoop();
  return status;
}
