// Cost of a script calling the engine the way game scripts do, `obj:method(...)` from Lua:
// method lookup, receiver check, argument conversion and the engine call, for a method of
// the object's own class (`cc.Node` functions on a node) and an inherited one (the same
// functions on a `cc.Sprite`), and generated "ccui" functions: a setter taking a table and a
// getter answering an object. Beside them, the plain Lua way: a userdata whose methods
// check their receiver with luaL_checkudata (one of them does nothing else), called the same
// number of times in the same process. The ratios to the plain methods are printed after the
// runs, from rounds that time each call and its plain peer alternately and keep the best of
// each, so that a busy or throttled machine slows both alike.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AlternateRounds.h"
#include "PlainLuaNode.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/scripting/lua/LuaStack.h"

namespace {

constexpr int kCallsPerRun = 1000;
// One Lua state with modules "cc" and "ccui", a node, a sprite, a scroll view, a point table
// and a plain node as globals; sprites need a GL context, so a headless view is made first.
class CallScene {
 public:
  CallScene() {
    kite::CCEAGLView::setHeadless(true);
    _view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, 64, 64));
    if (!_view) return;
    _director = kite::Director::getInstance();
    _director->setOpenGLView(_view);
    _stack = kite::LuaStack::create();
    _stack->retain();
    L = _stack->getLuaState();
    bench::pushPlainLuaNode(L);
    lua_setglobal(L, "plain");
    const char* setup =
        "node = cc.Node:create() node:retain() "
        "sprite = cc.Sprite:create() sprite:retain() "
        "scroll = ccui.ScrollView:create() scroll:retain() "
        "vector = {x = 0, y = 1}";
    _ok = luaL_dostring(L, setup) == 0;
    if (!_ok) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
  }

  ~CallScene() {
    if (_stack) {
      luaL_dostring(L, "node:release() sprite:release() scroll:release()");
      _stack->release();
    }
    if (_director) {
      _director->end();
      _director->mainLoop();
    }
  }

  bool ok() const { return _ok; }

  // Runs `kCallsPerRun` times the statement `call` (with `i` the loop counter) per iteration.
  void run(benchmark::State& state, const std::string& call) {
    if (!_ok) {
      state.SkipWithError("no Lua state with a sprite (no headless GL surface?)");
      return;
    }
    const int loop = load(call);
    if (loop == LUA_NOREF) {
      state.SkipWithError("the benchmark loop does not compile");
      return;
    }
    for (auto _ : state) {
      if (!runLoop(loop)) {
        state.SkipWithError(lua_tostring(L, -1));
        break;
      }
    }
    luaL_unref(L, LUA_REGISTRYINDEX, loop);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  }

  // Nanoseconds per call of `call` and of `baseline`, each the best of rounds that run the
  // two alternately (zeros when either fails).
  std::pair<double, double> bestOfAlternateRounds(const std::string& call,
                                                  const std::string& baseline) {
    const int loops[2] = {_ok ? load(call) : LUA_NOREF, _ok ? load(baseline) : LUA_NOREF};
    bool ok = loops[0] != LUA_NOREF && loops[1] != LUA_NOREF;
    std::array<double, 2> best{0, 0};
    if (ok) {
      auto runner = [this, &ok](int loop) {
        return [this, &ok, loop] {
          if (!runLoop(loop)) {
            ok = false;
            lua_pop(L, 1);
          }
        };
      };
      best = bestSecondsOfAlternateRounds(40, 20, runner(loops[0]), runner(loops[1]));
    }
    for (int loop : loops) luaL_unref(L, LUA_REGISTRYINDEX, loop);
    if (!ok) return {0, 0};
    return {best[0] * 1e9 / kCallsPerRun, best[1] * 1e9 / kCallsPerRun};
  }

 private:
  // The loop running `call` as a registry reference, LUA_NOREF when it does not compile.
  int load(const std::string& call) {
    const std::string code =
        "local node, sprite, scroll, vector, plain = node, sprite, scroll, vector, plain "
        "for i = 1, " +
        std::to_string(kCallsPerRun) + " do " + call + " end";
    if (luaL_loadstring(L, code.c_str()) != 0) {
      lua_pop(L, 1);
      return LUA_NOREF;
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }

  // Runs a loop made by `load`; on failure the error is left on the stack.
  bool runLoop(int loop) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    return lua_pcall(L, 0, 0, 0) == 0;
  }

  kite::GLView* _view = nullptr;
  kite::Director* _director = nullptr;
  kite::LuaStack* _stack = nullptr;
  lua_State* L = nullptr;
  bool _ok = false;
};

CallScene& scene() {
  static CallScene instance;
  return instance;
}

const std::map<std::string, std::string> kCalls = {
    {"BM_PlainSetPosition", "plain:setPosition(i, 2.5)"},
    {"BM_PlainGetPositionX", "plain:getPositionX()"},
    {"BM_NodeSetPosition", "node:setPosition(i, 2.5)"},
    {"BM_NodeGetPositionX", "node:getPositionX()"},
    {"BM_SpriteSetPosition", "sprite:setPosition(i, 2.5)"},
    {"BM_SpriteGetPositionX", "sprite:getPositionX()"},
    {"BM_PlainCheck", "plain:check()"},
    {"BM_ScrollSetBackGroundColorVector", "scroll:setBackGroundColorVector(vector)"},
    {"BM_ScrollGetInnerContainer", "scroll:getInnerContainer()"},
};

// Each benchmark and the plain ones it is compared with: the plain method of the same shape,
// and the bare receiver check.
const std::vector<std::pair<std::string, std::string>> kBaselines = {
    {"BM_NodeSetPosition", "BM_PlainSetPosition"},
    {"BM_SpriteSetPosition", "BM_PlainSetPosition"},
    {"BM_NodeGetPositionX", "BM_PlainGetPositionX"},
    {"BM_SpriteGetPositionX", "BM_PlainGetPositionX"},
    {"BM_NodeSetPosition", "BM_PlainCheck"},
    {"BM_SpriteSetPosition", "BM_PlainCheck"},
    {"BM_NodeGetPositionX", "BM_PlainCheck"},
    {"BM_SpriteGetPositionX", "BM_PlainCheck"},
    {"BM_ScrollSetBackGroundColorVector", "BM_PlainCheck"},
    {"BM_ScrollGetInnerContainer", "BM_PlainCheck"},
};

void BM_PlainSetPosition(benchmark::State& state) {
  scene().run(state, kCalls.at("BM_PlainSetPosition"));
}
void BM_PlainGetPositionX(benchmark::State& state) {
  scene().run(state, kCalls.at("BM_PlainGetPositionX"));
}
void BM_NodeSetPosition(benchmark::State& state) {
  scene().run(state, kCalls.at("BM_NodeSetPosition"));
}
void BM_NodeGetPositionX(benchmark::State& state) {
  scene().run(state, kCalls.at("BM_NodeGetPositionX"));
}
void BM_SpriteSetPosition(benchmark::State& state) {
  scene().run(state, kCalls.at("BM_SpriteSetPosition"));
}
void BM_SpriteGetPositionX(benchmark::State& state) {
  scene().run(state, kCalls.at("BM_SpriteGetPositionX"));
}
void BM_PlainCheck(benchmark::State& state) { scene().run(state, kCalls.at("BM_PlainCheck")); }
void BM_ScrollSetBackGroundColorVector(benchmark::State& state) {
  scene().run(state, kCalls.at("BM_ScrollSetBackGroundColorVector"));
}
void BM_ScrollGetInnerContainer(benchmark::State& state) {
  scene().run(state, kCalls.at("BM_ScrollGetInnerContainer"));
}
BENCHMARK(BM_PlainCheck);
BENCHMARK(BM_PlainSetPosition);
BENCHMARK(BM_NodeSetPosition);
BENCHMARK(BM_SpriteSetPosition);
BENCHMARK(BM_PlainGetPositionX);
BENCHMARK(BM_NodeGetPositionX);
BENCHMARK(BM_SpriteGetPositionX);
BENCHMARK(BM_ScrollSetBackGroundColorVector);
BENCHMARK(BM_ScrollGetInnerContainer);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-40s %10s %8s\n", "call from Lua (best of alternate rounds)", "ns/call", "ratio");
  for (const auto& [name, baseline] : kBaselines) {
    const auto [measured, plain] =
        scene().bestOfAlternateRounds(kCalls.at(name), kCalls.at(baseline));
    if (measured <= 0 || plain <= 0) {
      std::printf("%-40s failed\n", kCalls.at(name).c_str());
      continue;
    }
    std::printf("%-40s %10.1f %8.2f   (plain %s: %.1f ns)\n", kCalls.at(name).c_str(), measured,
                measured / plain, kCalls.at(baseline).c_str(), plain);
  }
  return 0;
}
