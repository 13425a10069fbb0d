// Programs a test starts (its private bus daemon, its X server, the program under test) go
// with the thread that started them, so that a test program killed by its time-out leaves
// none of them running; a wait for a child ends at its bound with the child killed and named;
// and no child of a test program that runs threads is a bare fork of it.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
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
  const int status = test::waitForChild(child, "the program outliving its thread");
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

TEST(ChildWaitTest, AChildThatEndsGivesItsStatus) {
  const pid_t child = test::startTied({"/bin/sh", "-c", "exit 3"}, {});
  ASSERT_GT(child, 0);
  const int status = test::waitForChild(child, "the shell");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

// Past its bound (none here) the child and what it started are killed and reaped, and the
// test fails naming what it waited for.
TEST(ChildWaitTest, AChildStillRunningAtTheBoundIsKilledWithItsGroupAndNamed) {
  int said[2];
  ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
  test::ChildSetUp setUp;
  setUp.descriptors = {{said[1], STDOUT_FILENO}};
  setUp.ownGroup = true;
  const pid_t child =
      test::startTied({"/bin/sh", "-c", "/bin/sleep 600 & echo $!; wait"}, {}, setUp);
  close(said[1]);
  ASSERT_GT(child, 0);
  test::LineReader reader;
  while (reader.lines().empty() && reader.readSome(said[0], test::kHangGuard)) {
  }
  close(said[0]);
  ASSERT_FALSE(reader.lines().empty()) << "the shell named no sleeper";
  const pid_t sleeper = std::stoi(reader.lines().front());

  int status = 0;
  EXPECT_NONFATAL_FAILURE(
      status = test::waitForChild(child, "the sleeping shell", std::chrono::milliseconds(0)),
      "the sleeping shell did not end within 0 s, so it was killed");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1) << "the child was not reaped";
  // The sleeper, no child of this process, is gone or a zombie once the signal landed.
  const auto sleeperState = [sleeper] {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state;
  };
  EXPECT_TRUE(test::waitUntil([&] {
    const std::string state = sleeperState();
    return state.empty() || state == "Z";
  })) << "what the child started still runs";
}

TEST(ChildWaitTest, NoForkWhileAnotherThreadRuns) {
  test::Gate done;
  std::thread other([&done] { done.waitOpen(); });
  pid_t child = 0;
  EXPECT_NONFATAL_FAILURE(child = test::forkSingleThreaded("the writer"),
                          "cannot fork for the writer: the test program runs");
  if (child == 0) _exit(0);
  if (child > 0) test::waitForChild(child, "the writer");
  done.open();
  other.join();
  EXPECT_EQ(child, -1);
}

}  // namespace
