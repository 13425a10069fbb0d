// Start-up time of the client: the program started headless on the demo game until it has
// drawn its first frame and ended (`tavrin --headless --frames 1`), with a fresh writable
// folder each time, so that every run makes the version check's first-run reset. With a
// display (DISPLAY set, for example an Xvfb server), the same in a window
// (`tavrin --frames 1`). And what a large hot-update folder adds to a start.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AlternateRounds.h"
#include "RunProgram.h"

namespace {

namespace fs = std::filesystem;

// Starts the program on `writable` (ending with "/") until it has drawn its first frame and
// ended; false when it cannot start or fails.
bool launchOnce(const std::string& writable, bool headless) {
  std::vector<std::string> args = {"--frames", "1", "--writable", writable};
  if (headless) args.push_back("--headless");
  return bench::runProgramQuietly(args);
}

void launchToFirstFrame(benchmark::State& state, bool headless) {
  const char* display = std::getenv("DISPLAY");
  if (!headless && !(display && *display)) {
    state.SkipWithError("no display (set DISPLAY, for example to an Xvfb server)");
    return;
  }
  const fs::path writable = fs::temp_directory_path() / "tavrin-bench-launch";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(writable);
    state.ResumeTiming();
    if (!launchOnce(writable.string() + "/", headless)) {
      state.SkipWithError("the program failed");
      break;
    }
  }
  fs::remove_all(writable);
}
void BM_LaunchToFirstFrame(benchmark::State& state) { launchToFirstFrame(state, true); }
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LaunchToFirstFrameInAWindow(benchmark::State& state) { launchToFirstFrame(state, false); }
BENCHMARK(BM_LaunchToFirstFrameInAWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

// A headless start whose hot-update folder holds 10,000 folders (100 of 100, ten small files
// in each) against one whose hot-update folder is empty, the version stored by an earlier
// start in both (so that neither is reset), timed in alternate rounds. The counter "ratio"
// is the first over the second; the aim is 1.05 at most.
void BM_LaunchBesideTenThousandHotUpdateFolders(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "tavrin-bench-launch-folders";
  fs::remove_all(root);
  const std::string large = (root / "large").string() + "/";
  const std::string empty = (root / "empty").string() + "/";
  for (const std::string& writable : {large, empty}) {
    fs::create_directories(writable + "BremRes");
    if (!launchOnce(writable, true)) {
      state.SkipWithError("the program failed");
      fs::remove_all(root);
      return;
    }
  }
  for (int outer = 0; outer < 100; ++outer) {
    for (int inner = 0; inner < 100; ++inner) {
      const fs::path folder = fs::path(large) / "BremRes" / ("f" + std::to_string(outer)) /
                              ("g" + std::to_string(inner));
      fs::create_directories(folder);
      for (int file = 0; file < 10; ++file) {
        std::ofstream(folder / ("h" + std::to_string(file) + ".lua")) << "return 1\n";
      }
    }
  }
  bool failed = false;
  auto start = [&failed](const std::string& writable) {
    return [&failed, writable] { failed = !launchOnce(writable, true) || failed; };
  };
  std::array<double, 2> seconds{};
  for (auto _ : state) seconds = bestSecondsOfAlternateRounds(5, 2, start(large), start(empty));
  fs::remove_all(root);
  if (failed) {
    state.SkipWithError("the program failed");
    return;
  }
  state.counters["large_ms"] = seconds[0] * 1000;
  state.counters["empty_ms"] = seconds[1] * 1000;
  state.counters["ratio"] = seconds[0] / seconds[1];
}
BENCHMARK(BM_LaunchBesideTenThousandHotUpdateFolders)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
