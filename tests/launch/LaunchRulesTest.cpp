/*
 * Checks the launch rules of app/LaunchRules.h as plain functions: which screen modes count as
 * notched, the window frame that keeps clear of the notch, how version strings order, when the
 * hot-update folder is reset, and removeAllFilesUnder. The removal tests build a scratch tree with
 * an "outside" folder that must survive, a "BremRes" folder to empty, and the tree's root set as
 * the writable path, which TearDown clears again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/LaunchRules.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// A mode counts only in the orientation listed: 2436 x 1125 is the notched 1125 x 2436 turned
// sideways and is not notched, and no current mode at all is never notched.
TEST(LaunchRulesTest, NotchedScreensByTheirCurrentMode) {
  struct Case {
    std::optional<kite::Size> mode;
    bool tablet;
    bool notched;
  };
  // The tablet flag changes only 750 x 1624, notched on a phone but not on a tablet, while 1242 x
  // 2688 is notched either way.
  const Case cases[] = {
      {kite::Size(1125, 2436), false, true},  {kite::Size(828, 1792), false, true},
      {kite::Size(1242, 2688), false, true},  {kite::Size(1242, 2688), true, true},
      {kite::Size(750, 1624), false, true},   {kite::Size(750, 1624), true, false},
      {kite::Size(2436, 1125), false, false}, {kite::Size(750, 1334), false, false},
      {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    // A missing mode prints as -1 x -1 so the failing case can still be told apart.
    EXPECT_EQ(isNotchedScreen(c.mode, c.tablet), c.notched)
        << (c.mode ? c.mode->width : -1) << " x " << (c.mode ? c.mode->height : -1)
        << (c.tablet ? " tablet" : " phone");
  }
}

TEST(LaunchRulesTest, NotchedFramesKeepTheTopAndBottomFree) {
  // The notched 812-point height loses 44 at the top and 34 at the bottom, so 812 - 44 - 34 = 734
  // with the origin moved down to 44.
  const kite::Rect notched = launchWindowFrame(true, kite::Size(375, 812));
  EXPECT_EQ(notched.origin, kite::Point(0, 44));
  EXPECT_EQ(notched.size, kite::Size(375, 734));
  const kite::Rect whole = launchWindowFrame(false, kite::Size(375, 667));
  EXPECT_EQ(whole.origin, kite::Point(0, 0));
  EXPECT_EQ(whole.size, kite::Size(375, 667));
}

// Versions split at dots and compare part by part as numbers, never as text.
TEST(LaunchRulesTest, VersionsCompareAsWholeNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // "1.0.10" beats "1.0.9" because 10 > 9; missing parts count as 0, so "1.0" equals "1.0.0" and
  // "" equals "0"; leading zeros and trailing letters are ignored, and "x" reads as 0; parts
  // longer than any machine integer still order by their value.
  const Case cases[] = {
      {"1.0.10", "1.0.9", 1},
      {"1.0.2", "1.0.10", -1},
      {"1.0.1", "1.0.2", -1},
      {"1.0", "1.0.0", 0},
      {"1.0.0.1", "1.0.0", 1},
      {"1.0.0.0", "1", 0},
      {"01.002", "1.2", 0},
      {"", "0", 0},
      {"", "0.0.1", -1},
      {"2", "10", -1},
      {"1.2rc", "1.2", 0},
      {"1.x", "1.0", 0},
      {"99999999999999999999999.1", "99999999999999999999998.9", 1},
  };
  for (const Case& c : cases) {
    // Each case runs both ways, with the order negated, so the comparison must be antisymmetric as
    // well as right.
    EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

// A reset happens when the first version is newer than the second or the second is empty, but an
// empty first version never resets.
TEST(LaunchRulesTest, TheHotUpdateFolderIsResetForNewerVersionsOrNoneStored) {
  EXPECT_TRUE(needsHotUpdateReset("1.0.2", "1.0.1"));
  EXPECT_TRUE(needsHotUpdateReset("1.0.10", "1.0.2"));
  EXPECT_TRUE(needsHotUpdateReset("1.0.0.1", ""));
  EXPECT_FALSE(needsHotUpdateReset("1.0.2", "1.0.2"));
  EXPECT_FALSE(needsHotUpdateReset("1.0.9", "1.0.10"));
  EXPECT_FALSE(needsHotUpdateReset("", "1.0"));
}

class RemoveAllFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    _root = test::scratchDir();
    fs::create_directories(_root / "outside" / "deep");
    fs::create_directories(_root / "BremRes" / "LuaScript" / "sub");
    write(_root / "outside" / "keep.txt");
    write(_root / "outside" / "deep" / "keep2.txt");
    write(_root / "BremRes" / "resList.json");
    write(_root / "BremRes" / "LuaScript" / "Main.lua");
    write(_root / "BremRes" / "LuaScript" / "sub" / "a.lua");
    // The reset works inside the writable folder only.
    kite::FileUtilsLinux::setWritablePath(_root.string());
  }
  // Clearing the writable path keeps the scratch folder from leaking into later tests.
  void TearDown() override { kite::FileUtilsLinux::setWritablePath(""); }
  static void write(const fs::path& path) { std::ofstream(path) << "x"; }

  fs::path _root;
};

TEST_F(RemoveAllFilesTest, FilesGoFoldersStay) {
  // Three files go (resList.json, Main.lua, sub/a.lua) while every folder, down to "sub", remains.
  EXPECT_EQ(removeAllFilesUnder(_root / "BremRes/"), 3);
  EXPECT_TRUE(fs::is_directory(_root / "BremRes" / "LuaScript" / "sub"));
  EXPECT_FALSE(fs::exists(_root / "BremRes" / "LuaScript" / "Main.lua"));
  EXPECT_FALSE(fs::exists(_root / "BremRes" / "resList.json"));
  // A folder that does not exist removes nothing and answers 0.
  EXPECT_EQ(removeAllFilesUnder(_root / "missing"), 0);
}

TEST_F(RemoveAllFilesTest, LinksAreRemovedAsLinksNeverFollowed) {
  fs::create_directory_symlink(_root / "outside", _root / "BremRes" / "LuaScript" / "dirlink");
  fs::create_symlink(_root / "outside" / "keep.txt", _root / "BremRes" / "filelink");
  fs::create_symlink(_root / "nowhere", _root / "BremRes" / "dangling");
  // Six removals: the three files plus the three links, each link counted once, including the
  // dangling one and the one pointing at a folder.
  EXPECT_EQ(removeAllFilesUnder(_root / "BremRes/"), 6);
  EXPECT_TRUE(fs::exists(_root / "outside" / "keep.txt"));
  EXPECT_TRUE(fs::exists(_root / "outside" / "deep" / "keep2.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(_root / "BremRes" / "LuaScript" / "dirlink")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(_root / "BremRes" / "filelink")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(_root / "BremRes" / "dangling")));
}

TEST_F(RemoveAllFilesTest, AFolderThatIsALinkLosesOnlyTheLink) {
  fs::create_directory_symlink(_root / "outside", _root / "linked");
  // The link itself is the one removal; the "outside" files it points at are untouched.
  EXPECT_EQ(removeAllFilesUnder(_root / "linked/"), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(_root / "linked")));
  EXPECT_TRUE(fs::exists(_root / "outside" / "keep.txt"));
  EXPECT_TRUE(fs::exists(_root / "outside" / "deep" / "keep2.txt"));
}

}  // namespace
