// Cost of a script calling a native function with two numbers through the host's
// conversion layer, beside a bare Lua C function that does nothing; the ratio of the two is
// printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaStack.h"

namespace {

constexpr int kCallsPerRun = 1000;

int nothing(lua_State*) { return 0; }

// What a generated binding does: check and convert both arguments, call, push the result.
int addNumbers(lua_State* L) {
  double a = 0;
  double b = 0;
  if (lua_gettop(L) != 2 || !luaval_to_number(L, 1, &a) || !luaval_to_number(L, 2, &b)) {
    return luaL_error(L, "add: two numbers expected");
  }
  lua_pushnumber(L, a + b);
  return 1;
}

// Runs `kCallsPerRun` calls of the global `name` from a Lua loop per iteration.
void runCalls(benchmark::State& state, const char* name, lua_CFunction function) {
  kite::LuaStack* stack = kite::LuaStack::create();
  stack->retain();
  lua_State* L = stack->getLuaState();
  lua_register(L, name, function);
  std::string code = "local f = " + std::string(name) + " for i = 1, " +
                     std::to_string(kCallsPerRun) + " do f(i, 2.5) end";
  if (luaL_loadstring(L, code.c_str()) != 0) {
    state.SkipWithError("the benchmark loop does not compile");
    return;
  }
  int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  stack->release();
}

void BM_BareCFunction(benchmark::State& state) { runCalls(state, "nothing", nothing); }
BENCHMARK(BM_BareCFunction);

void BM_NativeAddThroughConversions(benchmark::State& state) {
  runCalls(state, "add", kite::luaCFunction<addNumbers>);
}
BENCHMARK(BM_NativeAddThroughConversions);

// Keeps each run's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto bare = reporter.times.find("BM_BareCFunction");
  auto converted = reporter.times.find("BM_NativeAddThroughConversions");
  if (bare != reporter.times.end() && converted != reporter.times.end() && bare->second > 0) {
    std::printf("native call with two converted numbers / bare C function: %.2f\n",
                converted->second / bare->second);
  }
  return 0;
}
