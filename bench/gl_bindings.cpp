// Cost of the script-facing GL entries: `gl.uniform4f` from Lua beside the generated
// two-number call `node:setPosition(x, y)`, `gl.bufferData` of 4,096 floats per element, and
// the frame of 1,000 GL nodes with an empty draw handler beside 1,000 plain nodes. The
// ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "FrameStepClock.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"

namespace {

// Sets both the Lua loop count built by `loop` and the divisor in `main` that turns a
// per-iteration time into a per-call time.
constexpr int kCallsPerRun = 1000;
constexpr int kNodes = 1000;

// A headless director with the Lua engine installed, a program with a vec4 uniform in use
// and a bound array buffer; the clock moves one 60 Hz frame per main loop.
class GLScene {
 public:
  // When no view can be made, `_director` stays null and `_ok` stays false, so `run` skips and the
  // destructor does nothing.
  GLScene() {
    kite::CCEAGLView::setHeadless(true);
    _view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, 64, 64));
    if (!_view) return;
    _director = kite::Director::getInstance();
    _director->setOpenGLView(_view);
    kite::LuaEngine* engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    L = engine->getLuaStack()->getLuaState();
    // The chunk leaves `node`, `program`, `location`, `buffer` and `floats` as globals, which the
    // benchmark chunks built by `loop` and `BM_BufferData4096` read.
    const char* setup = R"(
      node = cc.Node:create() node:retain()
      local function shader(kind, source)
        local id = gl._createShader(kind)
        gl._shaderSource(id, source)
        gl._compileShader(id)
        return id
      end
      program = gl._createProgram()
      gl._attachShader(program, shader(0x8B31,
        'attribute vec4 p; uniform vec4 u; void main() { gl_Position = p * u; }'))
      gl._attachShader(program, shader(0x8B30,
        'precision mediump float; uniform vec4 u; void main() { gl_FragColor = u; }'))
      gl._linkProgram(program)
      location = gl._getUniformLocation(program, 'u')
      buffer = gl._createBuffer()
      floats = {}
      for i = 1, 4096 do floats[i] = i * 0.5 end
    )";
    // `_ok` is true only when the whole setup chunk ran; on failure Lua leaves its error message
    // on top of the stack, which is printed.
    _ok = luaL_dostring(L, setup) == 0;
    if (!_ok) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    // Empties the current autorelease pool of the objects queued while the setup chunk ran, before
    // any benchmark starts.
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
  }

  // Ends the director and runs one more main loop; being a function-local static, this happens at
  // program exit.
  ~GLScene() {
    if (!_director) return;
    _director->end();
    _director->mainLoop();
  }

  bool ok() const { return _ok; }
  kite::Director* director() { return _director; }
  lua_State* state() { return L; }

  // Runs the chunk `code` once per iteration; it makes `calls` calls.
  void run(benchmark::State& state, const std::string& code, int calls) {
    if (!_ok) {
      state.SkipWithError("no Lua state with a GL context (no headless GL surface?)");
      return;
    }
    // The chunk is compiled once, outside the timed loop, and kept in the registry so that each
    // iteration only pushes it and calls it.
    if (luaL_loadstring(L, code.c_str()) != 0) {
      state.SkipWithError("the benchmark loop does not compile");
      return;
    }
    const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
      // `lua_pcall` pops the function; on error the message on the stack becomes the skip reason
      // and the remaining iterations are abandoned.
      if (lua_pcall(L, 0, 0, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        break;
      }
    }
    luaL_unref(L, LUA_REGISTRYINDEX, loop);
    // For example, 200 iterations of a 1,000-call chunk report 200,000 items.
    state.SetItemsProcessed(state.iterations() * calls);
  }

 private:
  kite::GLView* _view = nullptr;
  kite::Director* _director = nullptr;
  lua_State* L = nullptr;
  bool _ok = false;
  FrameStepClock _clock;
};

// The scene is built on the first call, by whichever benchmark runs first, and all benchmarks in
// this file share it.
GLScene& scene() {
  static GLScene instance;
  return instance;
}

// Copies the globals into locals before the loop, so each call reads locals; the program is made
// current once per chunk, not per call, e.g. `for i = 1, 1000 do gl.uniform4f(location, i, 2.5, 1,
// 0) end`.
std::string loop(const std::string& call) {
  return "local node, location = node, location gl._useProgram(program) for i = 1, " +
         std::to_string(kCallsPerRun) + " do " + call + " end";
}

void BM_NodeSetPosition(benchmark::State& state) {
  scene().run(state, loop("node:setPosition(i, 2.5)"), kCallsPerRun);
}
BENCHMARK(BM_NodeSetPosition);

void BM_Uniform4f(benchmark::State& state) {
  scene().run(state, loop("gl.uniform4f(location, i, 2.5, 1, 0)"), kCallsPerRun);
}
BENCHMARK(BM_Uniform4f);

void BM_BufferData4096(benchmark::State& state) {
  // Each iteration binds the buffer and makes one upload; 4,096 is passed as the call count so
  // that items are floats.
  scene().run(state, "gl._bindBuffer(0x8892, buffer) gl.bufferData(0x8892, 4096, floats, 0x88E4)",
              4096);
}
BENCHMARK(BM_BufferData4096);

// One frame of a scene of 1,000 nodes: GL nodes with an empty draw handler, or plain nodes.
void runNodeFrames(benchmark::State& state, bool glNodes) {
  GLScene& shared = scene();
  if (!shared.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  lua_State* L = shared.state();
  // Each call builds a new scene of `kNodes` children and replaces the running one, so one node
  // benchmark's scene does not stay in the next one's frames.
  const std::string build =
      "local scene = cc.Scene:create() for i = 1, " + std::to_string(kNodes) + " do " +
      (glNodes ? "local n = cc.GLNode:create() n:registerScriptDrawHandler(function() end) "
               : "local n = cc.Node:create() ") +
      "scene:addChild(n) end cc.Director:getInstance():replaceScene(scene)";
  if (luaL_dostring(L, build.c_str()) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  // Three untimed frames keep the switch to the new scene, and any first-frame work, out of the
  // timed loop.
  for (int i = 0; i < 3; ++i) shared.director()->mainLoop();
  for (auto _ : state) shared.director()->mainLoop();
}

void BM_Frame1000PlainNodes(benchmark::State& state) { runNodeFrames(state, false); }
BENCHMARK(BM_Frame1000PlainNodes);
void BM_Frame1000GLNodes(benchmark::State& state) { runNodeFrames(state, true); }
BENCHMARK(BM_Frame1000GLNodes);

// Keeps each run's processor time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // A later run with the same name overwrites the earlier time.
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark that did not report, for example one left out by a filter, reads as 0, so the
  // guarded lines below are skipped.
  const auto time = [&](const char* name) {
    auto found = reporter.times.find(name);
    return found == reporter.times.end() ? 0.0 : found->second;
  };
  if (time("BM_NodeSetPosition") > 0 && time("BM_Uniform4f") > 0) {
    // For example, 40,000 ns per iteration for `BM_Uniform4f` divided by 1,000 calls prints 40.0
    // ns per call.
    std::printf("\ngl.uniform4f: %.1f ns per call, %.2f x node:setPosition (%.1f ns)\n",
                time("BM_Uniform4f") / kCallsPerRun,
                time("BM_Uniform4f") / time("BM_NodeSetPosition"),
                time("BM_NodeSetPosition") / kCallsPerRun);
  }
  if (time("BM_BufferData4096") > 0) {
    std::printf("gl.bufferData of 4,096 floats: %.2f ns per element\n",
                time("BM_BufferData4096") / 4096);
  }
  if (time("BM_Frame1000PlainNodes") > 0 && time("BM_Frame1000GLNodes") > 0) {
    std::printf("frame of 1,000 GL nodes with an empty handler: %.2f x 1,000 plain nodes\n",
                time("BM_Frame1000GLNodes") / time("BM_Frame1000PlainNodes"));
  }
  // The exit status does not reflect skipped or failed benchmarks.
  return 0;
}
