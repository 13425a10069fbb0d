// The demo game as ./run.sh shows it: the built bundle (build/<type>/res, with its packed
// files) run headless against the demo game server, its frames read back as screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kite/platform/Image.h"
#include "netcore/NetTestSupport.h"
#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"

namespace {

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;

// The colour at (x, y), y counted from the top, of a screenshot.
Rgb pixelAt(kite::Image& image, int x, int y) {
  const size_t channels =
      size_t(image.getDataLen()) / (size_t(image.getWidth()) * image.getHeight());
  const unsigned char* p = image.getData() + (size_t(y) * image.getWidth() + x) * channels;
  return {p[0], p[1], p[2]};
}

bool near(const Rgb& actual, const Rgb& expected, int tolerance = 40) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) return false;
  }
  return true;
}

std::string describe(const Rgb& colour) {
  return std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
         std::to_string(colour[2]);
}

TEST(DemoTest, SplashThenTheSceneWithTheServersAnswers) {
  const fs::path dir = test::scratchDir();
  const fs::path bundle = fs::path(test::programPath()).parent_path() / "res";

  // The configuration ships enciphered: no readable Lua in the bundle's copy.
  std::ifstream config(bundle / "Config" / "Config.lua");
  const std::string packed((std::istreambuf_iterator<char>(config)),
                           std::istreambuf_iterator<char>());
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(packed.find("GameConfig"), std::string::npos);

  test::GameServer server;
  ASSERT_TRUE(server.start());
  // On the game's clock: the splash's 3.5 s are 210 frames however long each takes to draw, so
  // frame 20 shows it and frame 265 the scene under any load. Frames still come no faster
  // than the display's pace, so the server's answers have over 4 s to arrive before 265.
  const std::string command =
      "TAVRIN_GAME_PORT=" + std::to_string(server.port()) + " '" + test::programPath() +
      "' --headless --writable '" + (dir / "writable").string() +
      "/' --fixed-step --frames 270 --screenshot-at 20:'" + (dir / "splash.png").string() +
      "' --screenshot-at 265:'" + (dir / "scene.png").string() + "' >'" + (dir / "out").string() +
      "' 2>&1";
  const int status = test::runCommand(command).status;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  // A healthy run logs no error: the demo configures no report server, so no report goes.
  std::ifstream outFile(dir / "out");
  const std::string out((std::istreambuf_iterator<char>(outFile)),
                        std::istreambuf_iterator<char>());
  EXPECT_EQ(out.find("Httperror"), std::string::npos) << out;
  EXPECT_EQ(out.find("rror"), std::string::npos) << out;

  // The demo logged in through the publisher SDK, then said hello as "player" (id, string
  // length and 6 bytes) and sent one field of every type; the server echoed and answered.
  EXPECT_EQ(server.waitForLine("RECV 1100"), "RECV 1100 10");
  EXPECT_EQ(server.waitForLine("RECV 2001"),
            "RECV 2001 byte=1 bool=1 short=640 int=960 long=123456789012 float=0.5 "
            "string=54617672696e");

  kite::Image splash, scene;
  ASSERT_TRUE(splash.initWithImageFile((dir / "splash.png").string()));
  ASSERT_TRUE(scene.initWithImageFile((dir / "scene.png").string()));
  ASSERT_EQ(splash.getWidth(), 640);
  ASSERT_EQ(splash.getHeight(), 960);
  // The splash's yellow star over everything, then gone.
  const Rgb star{242, 193, 78};
  EXPECT_TRUE(near(pixelAt(splash, 320, 360), star)) << describe(pixelAt(splash, 320, 360));
  EXPECT_FALSE(near(pixelAt(scene, 320, 300), star)) << describe(pixelAt(scene, 320, 300));
  // The scene: the backdrop, the logged-in bar, two sent (yellow) and two received (green)
  // message dots.
  EXPECT_TRUE(near(pixelAt(scene, 600, 200), {16, 24, 48}, 12))
      << describe(pixelAt(scene, 600, 200));
  EXPECT_TRUE(near(pixelAt(scene, 320, 60), {255, 255, 255})) << describe(pixelAt(scene, 320, 60));
  EXPECT_TRUE(near(pixelAt(scene, 40, 880), {242, 194, 77})) << describe(pixelAt(scene, 40, 880));
  EXPECT_TRUE(near(pixelAt(scene, 76, 880), {242, 194, 77})) << describe(pixelAt(scene, 76, 880));
  EXPECT_TRUE(near(pixelAt(scene, 112, 880), {102, 230, 128}))
      << describe(pixelAt(scene, 112, 880));
  EXPECT_TRUE(near(pixelAt(scene, 148, 880), {102, 230, 128}))
      << describe(pixelAt(scene, 148, 880));
}

}  // namespace
