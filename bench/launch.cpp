// Start-up time of the client: the program started headless on the demo game until it has
// drawn its first frame and ended (`tavrin --headless --frames 1`), with a fresh writable
// folder each time, so that every run makes the version check's first-run reset. With a
// display (DISPLAY set, for example an Xvfb server), the same in a window
// (`tavrin --frames 1`). And what a large hot-update folder, or a large install journal in it,
// adds to a start.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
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
bool launchOnce(const std::string& writable, bool headless, struct rusage* usage = nullptr) {
  std::vector<std::string> args = {"--frames", "1", "--writable", writable};
  if (headless) args.push_back("--headless");
  return bench::runProgramQuietly(args, usage);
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

// A headless start whose hot-update folder holds an install journal just under the 64 MiB an
// install may write: argument 0, 62.9 MiB of the shortest entries (a whole journal whose
// staging folder is gone, so that the start drops it); argument 1, 64 MiB of zero bytes
// (no journal at all). Against the best of three starts without a journal, the version stored
// by an earlier start in both. Counters: the start with the journal, the one without, their
// ratio, and the peak memory of the start with the journal.
void BM_LaunchBesideALargeInstallJournal(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "tavrin-bench-launch-journal";
  fs::remove_all(root);
  const std::string writable = (root / "writable").string() + "/";
  fs::create_directories(writable + "BremRes");
  std::string journal;
  if (state.range(0) == 0) {
    using namespace std::string_literals;
    journal = "kite-update-journal 2\0.kite-update-staging-gone\0\0"s;
    const size_t target = size_t(62.9 * 1024 * 1024);
    journal.reserve(target + 8);
    while (journal.size() + 4 < target) journal += "fa\0"s;
    journal += "end\0"s;
  } else {
    journal.assign(size_t(64) << 20, '\0');
  }
  const std::string journalPath = writable + "BremRes/.kite-update-journal";
  bool failed = !launchOnce(writable, true);
  double withJournal = 0;
  double without = 1e9;
  struct rusage usage {};
  for (auto _ : state) {
    std::ofstream(journalPath, std::ios::binary) << journal;
    const auto start = std::chrono::steady_clock::now();
    failed = !launchOnce(writable, true, &usage) || failed;
    withJournal = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove_all(writable + "BremRes");
    fs::create_directories(writable + "BremRes");
    for (int run = 0; run < 3; ++run) {
      const auto plain = std::chrono::steady_clock::now();
      failed = !launchOnce(writable, true) || failed;
      without = std::min(
          without, std::chrono::duration<double>(std::chrono::steady_clock::now() - plain).count());
    }
  }
  fs::remove_all(root);
  if (failed) {
    state.SkipWithError("the program failed");
    return;
  }
  state.counters["journal_ms"] = withJournal * 1000;
  state.counters["empty_ms"] = without * 1000;
  state.counters["ratio"] = withJournal / without;
  state.counters["journal_peak_mib"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_LaunchBesideALargeInstallJournal)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
