#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/GoldenImage.h"
#include "support/RgbaImage.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with `arguments` through the shell; answers its exit status.
int runProgram(const std::string& prefix, const std::string& arguments) {
  const std::string command = prefix + "'" TAVRIN_PROGRAM "' " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = fs::path(test::testOutputDir()) / "program" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(_dir);
    fs::create_directories(_dir / "writable");
    fs::create_directories(_dir / "empty-bundle");
  }
  // A bundle without scripts or splash: the launch runs and leaves the screen empty.
  std::string emptyGame() const {
    return " --bundle '" + (_dir / "empty-bundle").string() + "' --writable '" +
           (_dir / "writable").string() + "/' ";
  }
  // The director clears every frame to opaque black, and the scene is empty.
  static void expectBlackFrame(const test::RgbaImage& shot) {
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const uint8_t* p = shot.at(x, y);
        if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 255) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  fs::path _dir;
};

TEST_F(Program, HeadlessRunWritesTheLastFrame) {
  const std::string shot = (_dir / "shot.png").string();
  ASSERT_EQ(runProgram("", "--headless --frames 5 --screenshot '" + shot + "'" + emptyGame()), 0);
  test::RgbaImage image;
  std::string error;
  ASSERT_TRUE(test::readPng(shot, image, &error)) << error;
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 960);
  expectBlackFrame(image);
}

TEST_F(Program, AWindowUnderAVirtualDisplay) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  const std::string shot = (_dir / "window.png").string();
  // A screen tall enough for the whole 640 × 960 window.
  ASSERT_EQ(runProgram("xvfb-run -a -s '-screen 0 1280x1200x24' ",
                       "--frames 30 --screenshot '" + shot + "'" + emptyGame()),
            0);
  test::RgbaImage image;
  ASSERT_TRUE(test::readPng(shot, image));
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 960);
  expectBlackFrame(image);
}

TEST_F(Program, BadOptionsAndUnwritableScreenshotsFail) {
  EXPECT_EQ(runProgram("", "--frames many"), 2);
  EXPECT_EQ(runProgram("", "--no-such-option"), 2);
  EXPECT_EQ(runProgram("", "--headless --frames"), 2);
  EXPECT_EQ(runProgram("", "--headless --frames 2 --screenshot '" +
                               (_dir / "missing" / "shot.png").string() + "'"),
            1);
}

}  // namespace
