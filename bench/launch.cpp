// Start-up time of the client: the program started headless on the demo game until it has
// drawn its first frame and ended (`tavrin --headless --frames 1`), with a fresh writable
// folder each time, so that every run makes the version check's first-run reset.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void BM_LaunchToFirstFrame(benchmark::State& state) {
  const fs::path writable = fs::temp_directory_path() / "tavrin-bench-launch";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(writable);
    const std::string writableArg = writable.string() + "/";
    std::vector<std::string> args = {TAVRIN_PROGRAM, "--headless", "--frames", "1",
                                     "--writable",   writableArg};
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
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
