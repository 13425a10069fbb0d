// Programs a test starts (its private bus daemon, its X server, the program under test) go
// with the thread that started them, so that a test program killed by its time-out leaves
// none of them running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "support/ChildProcess.h"
#include "support/Waits.h"

namespace {

TEST(TiedChildTest, AProgramGoesWithTheThreadThatStartedIt) {
  pid_t child = -1;
  std::thread([&child] {
    child = test::startTied({"/bin/sleep", "600"}, test::currentEnvironment());
  }).join();
  ASSERT_GT(child, 0);
  int status = 0;
  const bool ended = test::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ended) << "the program outlived the thread that started it";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(TiedChildTest, AProgramThatCannotStartIsAnErrorNamingWhy) {
  errno = 0;
  EXPECT_EQ(test::startTied({"/nonexistent/program"}, test::currentEnvironment()), -1);
  EXPECT_EQ(errno, ENOENT);
  test::ChildSetUp inAMissingFolder;
  inAMissingFolder.directory = "/nonexistent/folder";
  errno = 0;
  EXPECT_EQ(test::startTied({"/bin/true"}, {}, inAMissingFolder), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
