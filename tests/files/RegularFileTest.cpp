#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "kite/platform/FileUtils.h"
#include "support/ScratchDir.h"

namespace {

// A regular file is read whole or up to the bound. The process's own memory file is a regular
// file whose first read fails (nothing is mapped at address 0): a read that fails is no read,
// whatever came before it.
TEST(RegularFileTest, AFileIsReadWholeUpToTheBoundAndAFailedReadIsNoRead) {
  const std::filesystem::path file = test::scratchDir() / "plain.txt";
  std::ofstream(file, std::ios::binary) << std::string(10000, 'x');
  std::string text;
  ASSERT_TRUE(kite::FileUtils::readRegularFile(file, text));
  EXPECT_EQ(text, std::string(10000, 'x'));
  text.clear();
  ASSERT_TRUE(kite::FileUtils::readRegularFile(file, text, 5000));
  EXPECT_EQ(text.size(), 5000u);

  text.clear();
  errno = 0;
  EXPECT_FALSE(kite::FileUtils::readRegularFile("/proc/self/mem", text));
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(text.empty());
}

}  // namespace
