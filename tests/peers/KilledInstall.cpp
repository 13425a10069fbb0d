// A program that runs update installs, each killed with SIGKILL after the install's step
// KILL_AT (never when 0), so that the folders are left as a kill at that moment leaves them.
// Started by exec, never as a bare fork of a test program: a fork of a program with threads
// may find a lock held by a thread that the child does not have, and hang at its first
// allocation. Each install runs in a child that this program forks while it runs its one
// thread alone, so that a test pays one program start for many kills.
//
// Usage: killed_install, reading requests on standard input and answering on descriptor 3.
// A request is nine lines: KILL_AT, PACKAGE, STORAGE/, STAGING_PARENT/, MAX_ENTRIES,
// MAX_BYTES, VERSION_RECORD, REPLACE_FROM, REPLACE_TO. Its answer is one line: "N steps" when
// the install ran to its end, "killed", or why it failed.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "extensions/assets-manager/PackageUnpacker.h"
#include "support/ThreadCount.h"

namespace {

constexpr int kAnswers = 3;

// Runs the install in this process, answers and ends.
[[noreturn]] void install(kite::extension::UnpackSettings settings, int killAt) {
  int steps = 0;
  settings.afterStep = [&steps, killAt] {
    if (++steps == killAt) std::raise(SIGKILL);
  };
  const kite::extension::UnpackResult result = kite::extension::unpackPackage(settings);
  if (result.ok) {
    ::dprintf(kAnswers, "%d steps\n", steps);
  } else {
    ::dprintf(kAnswers, "the install failed: %s\n", result.failure.c_str());
  }
  std::fflush(stdout);
  ::_exit(0);
}

}  // namespace

int main() {
  std::string fields[9];
  while (true) {
    for (std::string& field : fields) {
      if (!std::getline(std::cin, field)) return 0;
    }
    kite::extension::UnpackSettings settings;
    settings.packagePath = fields[1];
    settings.storagePath = fields[2];
    settings.stagingParent = fields[3];
    settings.maxEntries = std::stoull(fields[4]);
    settings.maxUnpackedBytes = std::stoull(fields[5]);
    settings.versionRecord = fields[6];
    settings.replaceFrom = fields[7];
    settings.replaceTo = fields[8];
    if (const int threads = test::threadCount(); threads != 1) {
      ::dprintf(kAnswers, "cannot fork the install: %d threads run\n", threads);
      continue;
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) install(settings, std::stoi(fields[0]));
    // The test bounds this wait: past its hang guard it kills this program's process group,
    // the child with it.
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
      ::dprintf(kAnswers, "cannot run the install\n");
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ::dprintf(kAnswers, "killed\n");
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ::dprintf(kAnswers, "the install ended with status %d\n", status);
    }
  }
}
