// Cost of one shell call from Lua as the game's scripts make it:
// LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction", {...}) with its
// call log line, for "ToShell_GetVersion" and for "ToShell_MD5" of 1 KB of text (plus its
// digest log line). The log goes to a file while the calls run, as on a device where
// nobody reads standard output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kite/base/Director.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "shell/IOSGameShellCom.h"
#include "shell/ShellConfig.h"

namespace {

// Each timed iteration runs one Lua chunk that makes this many shell calls, and both reported
// figures multiply the iteration count by it: 50 iterations count as 50,000 calls.
constexpr int kShellCallsPerRun = 1000;

// Owns the Lua state and the log descriptor that both benchmarks share; shellBench builds it on
// first use.
class ShellBench {
 public:
  ShellBench() {
    _folder = (std::filesystem::temp_directory_path() / "tavrin-bench-shell").string();
    std::filesystem::create_directories(_folder + "/bundle");
    std::filesystem::create_directories(_folder + "/writable");
    kite::FileUtilsLinux::setBundlePath(_folder + "/bundle/");
    kite::FileUtilsLinux::setWritablePath(_folder + "/writable/");
    kite::Director::getInstance();
    kite::LuaEngine* engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    L = engine->getLuaStack()->getLuaState();
    IOSGameShellCom::registerBridgeMethods();
    shell::setConfigReader([](const std::string& key) {
      return key == "ClientVersion" ? kite::Value("1.2.0.5") : kite::Value("");
    });
    // If the log cannot be opened, _log stays -1 and run skips each benchmark with an error.
    _log = ::open((_folder + "/shell.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }

  ~ShellBench() {
    if (_log >= 0) ::close(_log);
    std::error_code error;
    // The error_code overload keeps a failed delete from throwing out of the destructor.
    std::filesystem::remove_all(_folder, error);
  }

  // callType is pasted between single quotes in the Lua source, so it must not contain a quote;
  // params travel through the global benchParams, which each run of the chunk reads once into a
  // local.
  void run(benchmark::State& state, const std::string& callType, const std::string& params) {
    lua_pushlstring(L, params.data(), params.size());
    lua_setglobal(L, "benchParams");
    const std::string code =
        "local bridge, params = LuaObjcBridge, benchParams for i = 1, " +
        std::to_string(kShellCallsPerRun) +
        " do local ok, answer = bridge.callStaticMethod('IOSGameShellCom', 'callShellFunction', "
        "{callType = '" +
        callType +
        "', jsonParams = params}) "
        "if not ok or answer == '' then error('shell call failed') end end";
    // On success the compiled chunk sits on the stack, and luaL_ref then pops it into the
    // registry.
    if (luaL_loadstring(L, code.c_str()) != 0 || _log < 0) {
      state.SkipWithError("no benchmark loop or no log file");
      return;
    }
    const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
    // Flushing before dup2 keeps earlier console output out of the log; the dup'd descriptor is
    // what restores the console afterwards.
    std::fflush(stdout);
    const int console = ::dup(STDOUT_FILENO);
    ::dup2(_log, STDOUT_FILENO);
    for (auto _ : state) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
      // A failed call raises 'shell call failed' inside the chunk; pcall catches it and the
      // message becomes the skip reason.
      if (lua_pcall(L, 0, 0, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        break;
      }
    }
    // Flush again so the calls' buffered output reaches the log before stdout points back at the
    // console.
    std::fflush(stdout);
    ::dup2(console, STDOUT_FILENO);
    ::close(console);
    // Frees the registry slot so that each run stays at one reference.
    luaL_unref(L, LUA_REGISTRYINDEX, loop);
    state.SetItemsProcessed(state.iterations() * kShellCallsPerRun);
    // Seconds per call, printed with an SI prefix ("1.2u" is 1.2 µs).
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kShellCallsPerRun),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }

 private:
  std::string _folder;
  lua_State* L = nullptr;
  int _log = -1;
};

// A function-local static: built on the first benchmark's first call, shared by both benchmarks,
// destroyed at exit.
ShellBench& shellBench() {
  static ShellBench bench;
  return bench;
}

void BM_ShellGetVersion(benchmark::State& state) {
  shellBench().run(state, "ToShell_GetVersion", "");
}
BENCHMARK(BM_ShellGetVersion)->Unit(benchmark::kMicrosecond);

void BM_ShellMD5Of1KB(benchmark::State& state) {
  // 1024 bytes of 'k' go in as jsonParams.
  shellBench().run(state, "ToShell_MD5", std::string(1024, 'k'));
}
BENCHMARK(BM_ShellMD5Of1KB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
