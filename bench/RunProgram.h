#pragma once
// Runs the client program to its end with its output thrown away, for benchmarks that time
// whole starts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Runs TAVRIN_PROGRAM with `args` (the program's name left out) and waits for it; true when it
// ended with status 0. `usage`, when given, receives what the run used (its peak memory).
inline bool runProgramQuietly(std::vector<std::string> args, struct rusage* usage = nullptr) {
  args.insert(args.begin(), TAVRIN_PROGRAM);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = -1;
  if (posix_spawn(&child, TAVRIN_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
    wait4(child, &status, 0, usage);
  }
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
