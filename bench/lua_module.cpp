// Time to register every Lua module on a fresh state: the state with its standard libraries,
// then every binding module in launch order ("cc" and its hand-written functions, the other
// engine modules, the game core), as the scripting host does at start-up. When the program
// is there, the run also starts it headless to its first frame (as bench_launch does) and
// prints the registration as a share of that start-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/scripting/lua/LuaStack.h"

namespace {

double registerEveryModuleOnce() {
  const auto start = std::chrono::steady_clock::now();
  kite::LuaStack* stack = kite::LuaStack::create();
  const auto end = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(stack);
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_RegisterEveryModule(benchmark::State& state) {
  for (auto _ : state) {
    state.SetIterationTime(registerEveryModuleOnce() / 1000.0);
  }
}
BENCHMARK(BM_RegisterEveryModule)->Unit(benchmark::kMillisecond)->UseManualTime();

// Milliseconds from start to the end of the first headless frame; negative on failure.
double launchOnce() {
  namespace fs = std::filesystem;
  const fs::path writable = fs::temp_directory_path() / "tavrin-bench-lua-module";
  fs::remove_all(writable);
  const auto start = std::chrono::steady_clock::now();
  const bool ran = bench::runProgramQuietly(
      {"--frames", "1", "--headless", "--writable", writable.string() + "/"});
  const auto end = std::chrono::steady_clock::now();
  fs::remove_all(writable);
  if (!ran) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::vector<double> registration;
  std::vector<double> launch;
  for (int i = 0; i < 11; ++i) registration.push_back(registerEveryModuleOnce());
  for (int i = 0; i < 5; ++i) {
    const double milliseconds = launchOnce();
    if (milliseconds < 0) {
      std::printf("the program failed to start; no share of start-up\n");
      return 0;
    }
    launch.push_back(milliseconds);
  }
  const double modules = median(registration);
  const double startUp = median(launch);
  std::printf(
      "registering every Lua module: %.2f ms of a %.1f ms start-up (%.2f%%; aim: under 2%%)\n",
      modules, startUp, 100.0 * modules / startUp);
  return 0;
}
