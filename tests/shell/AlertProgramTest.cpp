// The program's alerts as a player meets them: tests/shell/alert_bundle runs headless with a
// publisher SDK whose start fails (its SDKConfig.json). Its main script shows the copy note,
// asks to log in, and taps through the console (`touch tap`): beside the panel, on "重试",
// then on "退出"; it names the step in its own status when something is amiss.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/ChildProcess.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

size_t occurrences(const std::string& within, const std::string& text) {
  size_t count = 0;
  for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + 1)) {
    ++count;
  }
  return count;
}

TEST(AlertProgramTest, TheSdkFailureIsDrawnRetriedAndQuitByTaps) {
  const fs::path dir = test::scratchDir();
  // Frames of a fixed step: the note's 2 s are 120 frames, and frame 150 shows the SDK's
  // alert however loaded the machine. The frame limit only ends a run that went wrong; the
  // script ends it sooner, with a status of its own, when a step does not come.
  const std::string command =
      "'" + test::programPath() + "' --headless --bundle '" +
      test::sourcePath("tests/shell/alert_bundle/") + "' --writable '" +
      (dir / "writable").string() + "/' --fixed-step --frames 1500 --screenshot-at 150:'" +
      (dir / "alert.png").string() + "' >'" + (dir / "out").string() + "' 2>&1";
  const int status = test::runCommand(command).status;
  std::ifstream outFile(dir / "out");
  const std::string out((std::istreambuf_iterator<char>(outFile)),
                        std::istreambuf_iterator<char>());
  // "退出" ends the frame loop, and the program with it.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_THAT(out, ::testing::Not(HasSubstr("LUA ERROR")));

  // The note came and went by itself; the SDK started twice, failed twice, and its alert was
  // answered "重试", then "退出".
  EXPECT_EQ(occurrences(out, "alert closed: 提示: | 已复制 abc"), 1u) << out;
  EXPECT_EQ(occurrences(out, "publisher SDK: application:didFinishLaunchingWithOptions:"), 2u);
  EXPECT_EQ(occurrences(out,
                        "alert: 提示 | 初始化SDK失败，网络连接超时，请检查网络后重试 | "
                        "退出 / 重试"),
            2u);
  const size_t retry = out.find("alert answered: 提示 | 重试");
  const size_t quit = out.find("alert answered: 提示 | 退出");
  ASSERT_NE(retry, std::string::npos) << out;
  ASSERT_NE(quit, std::string::npos) << out;
  EXPECT_LT(retry, quit);

  test::RgbaImage shot;
  std::string error;
  ASSERT_TRUE(test::readPng((dir / "alert.png").string(), shot, &error)) << error;
  EXPECT_TRUE(test::matchesGolden(shot, "shell_alert_sdk_failure", 3));
}

}  // namespace
