#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Runs `tavrin --headless --script` on Lua code written to a file of its own.
class ScriptRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = test::scratchDir();
    fs::create_directories(_dir / "writable");
  }

  // Runs the script; its exit status (-1 when it did not exit). Once the script prints
  // `promptlyAfter` (when given), the run must end within the prompt bound: the step a test
  // times, never the program's start, which a loaded machine may take long over. A run that
  // hangs is ended by the hang guard, failing the test.
  int runScript(const std::string& code, const std::string& extra = "",
                const std::string& promptlyAfter = "") {
    fs::path script = _dir / "script.lua";
    std::ofstream(script) << code;
    std::string command = "timeout " + std::to_string(test::kHangGuard.count()) + " '" +
                          test::programPath() + "' --headless --writable '" +
                          (_dir / "writable").string() + "/' --script '" + script.string() + "' " +
                          extra + " 2>'" + (_dir / "err").string() + "'";
    const test::CommandRun run = test::runCommand(command, promptlyAfter);
    _out = run.output;
    _err = read("err");
    return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  }

  std::string read(const char* name) {
    std::ifstream file(_dir / name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  fs::path _dir;
  std::string _out;
  std::string _err;
};

TEST_F(ScriptRunnerTest, TheScriptEndsTheRunWithItsExitCode) {
  EXPECT_EQ(runScript("print('running', 1) os.exit(3)"), 3);
  EXPECT_THAT(_out, HasSubstr("running\t1\n"));
  EXPECT_EQ(runScript("os.exit(0)"), 0);
}

TEST_F(ScriptRunnerTest, ErrorsFailTheRunWithTheirTraceback) {
  EXPECT_EQ(runScript("local function check() assert(1 == 2, 'numbers differ') end\n"
                      "check()\nos.exit(0)"),
            1);
  EXPECT_THAT(_err, HasSubstr("numbers differ"));
  EXPECT_THAT(_err, HasSubstr("stack traceback:"));
  EXPECT_THAT(_err, HasSubstr("in function 'check'"));

  EXPECT_EQ(runScript("this is not lua"), 1);
  EXPECT_THAT(_err, HasSubstr("script error"));

  EXPECT_EQ(runScript("error({})"), 1) << "an error value that is not a string";
}

TEST_F(ScriptRunnerTest, AHungScriptTimesOut) {
  // The time is counted from the program's start: once the script runs, the run ends within
  // a second, or at once when the start took longer (then the script never prints).
  EXPECT_EQ(runScript("print('hung') while true do end", "--timeout 1", "hung"), 1);
  EXPECT_THAT(_err, HasSubstr("script timed out after 1 seconds"));

  // A script that never calls os.exit keeps the frames running until the time is up.
  EXPECT_EQ(runScript("print('idle')", "--timeout 1", "idle"), 1);
  EXPECT_THAT(_err, HasSubstr("script timed out"));
}

// Frames are counted as --frames counts them, so the limit holds on any load: a script that
// ends inside it passes, one that needs more frames or never ends fails, naming the limit.
TEST_F(ScriptRunnerTest, AScriptThatOutlastsItsFrameLimitFails) {
  // The time-out only keeps a run that ignores the limit from hanging the test.
  const std::string guard = " --timeout " + std::to_string(test::kHangGuard.count());
  const auto endsAfter = [](int steps) {
    return "local left = " + std::to_string(steps) +
           "\ncc.Director:getInstance():getScheduler():scheduleScriptFunc(function()\n"
           "  left = left - 1\n  if left == 0 then os.exit(0) end\nend, 0, false)\n";
  };
  // A script that ends on the limit's own frame is inside it; one frame more is not. A
  // function scheduled by the main chunk is first called on frame 2 (the scheduler's first
  // update of an entry starts its clock), so that its 29th call comes on frame 30.
  EXPECT_EQ(runScript(endsAfter(29), "--fixed-step --timeout-frames 30" + guard), 0) << _err;
  EXPECT_EQ(runScript(endsAfter(30), "--fixed-step --timeout-frames 30" + guard), 1);
  EXPECT_THAT(_err, HasSubstr("script did not end within 30 frames: "));
  EXPECT_EQ(runScript("started = true", "--timeout-frames 30" + guard), 1);
  EXPECT_THAT(_err, HasSubstr("script did not end within 30 frames: "));
  // --frames ends a run that never ends by itself with 0, when it comes first.
  EXPECT_EQ(runScript("started = true", "--frames 10 --timeout-frames 30" + guard), 0) << _err;
}

// A time-out no run can reach is no limit, not one already past: the run ends at the
// script's own exit.
TEST_F(ScriptRunnerTest, ATimeOutPastAnyRunIsNoLimit) {
  const std::string script =
      "local left = 5\n"
      "cc.Director:getInstance():getScheduler():scheduleScriptFunc(function()\n"
      "  left = left - 1\n  if left == 0 then os.exit(0) end\nend, 0, false)\n";
  for (const char* timeout : {"inf", "1e20", "1e9"}) {
    EXPECT_EQ(runScript(script, std::string("--timeout-frames 600 --timeout ") + timeout), 0)
        << timeout << ": " << _err;
  }
}

TEST_F(ScriptRunnerTest, AMissingScriptFails) {
  std::string command = "'" + test::programPath() + "' --headless --writable '" +
                        (_dir / "writable").string() +
                        "/' --script /nonexistent/script.lua >/dev/null 2>&1";
  const int status = test::runCommand(command).status;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(runScript("os.exit(0)", "--timeout abc"), 0);
}

}  // namespace
