#include "support/KilledInstall.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace test {

int installKilledAfterStep(kite::extension::UnpackSettings settings, int killAt) {
  const pid_t child = ::fork();
  if (child == 0) {
    int steps = 0;
    settings.afterStep = [&steps, killAt] {
      if (++steps == killAt) ::raise(SIGKILL);
    };
    const bool ok = kite::extension::unpackPackage(settings).ok;
    ::_exit(ok ? steps : 255);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 255) << "the install failed";
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

}  // namespace test
