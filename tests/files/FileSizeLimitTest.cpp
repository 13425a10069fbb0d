// Under a file size limit (ulimit -f), with SIGXFSZ caught as the program catches it
// (app/main.cpp), a write past the limit fails with EFBIG through its writer's own failure
// path: the writer answers false with one log line naming the file and the cause, the old file
// stays as it was and no temporary file is left. Each write runs in a child process that sets
// the limit, so that the test's own files are not bound by it. The console's upload through the
// program itself: tests/platform/FileSizeLimitProgramTest.cpp.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "kite/base/UserDefault.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/platform/linux/ProcessEnvironment.h"
#include "support/ChildProcess.h"
#include "support/Waits.h"

namespace {

using kite::Value;

constexpr rlim_t kFileSizeLimit = 1 << 20;
constexpr size_t kPastTheLimit = 2 << 20;
// How a child running one write ends.
constexpr int kAnsweredTrue = 10;
constexpr int kAnsweredFalse = 11;

class FileSizeLimitTest : public test::FileLayerTest {
 protected:
  struct LimitedWrite {
    int status = -1;     // waitForChild's
    std::string logged;  // what the child wrote to standard output: the log
  };

  // Runs `write` in a child whose files may not grow past kFileSizeLimit, with SIGXFSZ caught.
  static LimitedWrite writeUnderTheLimit(const std::function<bool()>& write) {
    LimitedWrite result;
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    const pid_t child = test::forkSingleThreaded("the limited writer");
    if (child == 0) {
      close(output[0]);
      dup2(output[1], STDOUT_FILENO);
      kite::catchFileSizeSignal();
      const rlimit limit{kFileSizeLimit, kFileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(write() ? kAnsweredTrue : kAnsweredFalse);
    }
    close(output[1]);
    for (char buffer[4096]; child > 0;) {
      pollfd ready{output[0], POLLIN, 0};
      if (poll(&ready, 1, int(std::chrono::milliseconds(test::kHangGuard).count())) != 1) break;
      const ssize_t got = read(output[0], buffer, sizeof buffer);
      if (got <= 0) break;
      result.logged.append(buffer, size_t(got));
    }
    close(output[0]);
    if (child > 0) result.status = test::waitForChild(child, "the limited writer");
    return result;
  }
};

TEST_F(FileSizeLimitTest, AWritePastTheLimitFailsAndKeepsTheOldFile) {
  const std::string big(kPastTheLimit, 'x');
  struct Case {
    const char* what;
    std::string file;
    std::function<void()> writeOld;
    std::function<bool()> writePastTheLimit;
  } cases[] = {
      {"writeToFile", _writable + "save.plist",
       [&] {
         ASSERT_TRUE(_files->writeToFile({{"kept", Value(1)}}, _writable + "save.plist"));
       },
       [&] {
         return _files->writeToFile({{"big", Value(big)}}, _writable + "save.plist");
       }},
      {"the settings' flush", _writable + "UserDefaults.plist",
       [] {
         kite::UserDefault::getInstance()->setStringForKey("kept", "old");
         ASSERT_TRUE(kite::PlatformUserDefaults::getInstance()->synchronize());
       },
       [&] {
         kite::UserDefault::getInstance()->setStringForKey("big", big);
         return kite::PlatformUserDefaults::getInstance()->synchronize();
       }},
      {"a file written in pieces, as an upload is", _writable + "upload.bin",
       [&] { ASSERT_TRUE(kite::writeFileAtomically(_writable + "upload.bin", "old", 3)); },
       [&] {
         kite::AtomicFileWriter writer;
         if (!writer.open(_writable + "upload.bin", kite::kUsualFileMode)) return false;
         for (size_t at = 0; at < big.size(); at += 65536) writer.write(big.data() + at, 65536);
         return writer.commit();
       }},
  };
  for (const bool unnamed : {true, false}) {
    kite::setUnnamedTemporaryFilesForTesting(unnamed);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", temporary files named"));
      c.writeOld();
      const std::string before = readFile(c.file);
      ASSERT_FALSE(before.empty());

      const LimitedWrite write = writeUnderTheLimit(c.writePastTheLimit);
      ASSERT_TRUE(WIFEXITED(write.status))
          << "ended by signal " << (WIFSIGNALED(write.status) ? WTERMSIG(write.status) : 0);
      EXPECT_EQ(WEXITSTATUS(write.status), kAnsweredFalse);
      EXPECT_EQ(write.logged, "kite: cannot write " + c.file + ": write failed: File too large\n");
      EXPECT_EQ(readFile(c.file), before);
      EXPECT_TRUE(temporaryFiles().empty());
    }
  }
  kite::setUnnamedTemporaryFilesForTesting(true);
}

}  // namespace
