// The demo game server runs with the Python interpreter the build found, whatever PATH says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "netcore/NetTestSupport.h"
#include "support/ScratchDir.h"

namespace {

TEST(GameServerStartTest, TakesTheBuildsInterpreterNotTheOneOnThePath) {
  // A "python3" first on PATH that cannot run the server.
  const std::filesystem::path fake = test::scratchDir();
  std::ofstream(fake / "python3") << "#!/bin/sh\nexit 3\n";
  ASSERT_EQ(chmod((fake / "python3").c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  const std::string savedPath = path ? path : "";
  setenv("PATH", (fake.string() + ":" + savedPath).c_str(), 1);
  test::GameServer server;
  const bool started = server.start();
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_TRUE(started);
  EXPECT_GT(server.port(), 0);
  int frames = -1, violations = -1;
  EXPECT_TRUE(server.stats(&frames, &violations)) << "the server answers its commands";
  EXPECT_EQ(frames, 0);
}

}  // namespace
