// Start-up time of the client: the program started headless on the demo game until it has
// drawn its first frame and ended (`tavrin --headless --frames 1`), with a fresh writable
// folder each time, so that every run makes the version check's first-run reset. With a
// display (DISPLAY set, for example an Xvfb server), the same in a window
// (`tavrin --frames 1`).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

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
    const std::string writableArg = writable.string() + "/";
    std::vector<std::string> args = {TAVRIN_PROGRAM, "--frames", "1", "--writable", writableArg};
    if (headless) args.push_back("--headless");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    state.ResumeTiming();

    pid_t child = 0;
    if (posix_spawn(&child, TAVRIN_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start the program");
      break;
    }
    int status = 0;
    waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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

}  // namespace

BENCHMARK_MAIN();
