// The game core's file operations and MD5 digests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "FileTestSupport.h"
#include "game/base/FileUtilsEx.h"
#include "kite/base/BuildSettings.h"
#include "kite/base/MD5.h"

namespace {

namespace fs = std::filesystem;

class FileUtilsExTest : public test::FileLayerTest {};

TEST_F(FileUtilsExTest, Md5MatchesTheRfc1321Vectors) {
  // Known-answer pairs of input text and lowercase hex digest: the empty input, short texts, and
  // an input longer than one 64-byte MD5 block.
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : vectors) {
    EXPECT_EQ(FileUtilsEx::commonMd5(text), digest) << text;
    // Fed in pieces, finished once.
    MD5 md5;
    // Updating one byte at a time must give the same digest as hashing the whole text at once, so
    // partial blocks carried between update calls get exercised.
    for (char c : text) md5.update(&c, 1);
    EXPECT_EQ(md5.toString(), digest);
    // A second toString must answer the same digest, so asking twice does not change the finished
    // state.
    EXPECT_EQ(md5.toString(), digest);
  }
  // NUL bytes count.
  EXPECT_NE(FileUtilsEx::commonMd5(std::string("a\0b", 3)), FileUtilsEx::commonMd5("a"));
}

TEST_F(FileUtilsExTest, FileDigestsAndTheHeadKey) {
  writeFile(_writable + "f.txt", "abc");
  writeFile(_writable + "empty.txt", "");
  // FileMd5 hashes the file's bytes, so a file holding abc matches the abc vector above.
  EXPECT_EQ(FileUtilsEx::FileMd5(_writable + "f.txt"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(FileUtilsEx::FileMd5(_writable + "empty.txt"), FileUtilsEx::commonMd5(""));
  // A missing file digests like an empty one instead of failing, so the digest cannot tell the two
  // apart.
  EXPECT_EQ(FileUtilsEx::FileMd5(_writable + "missing.txt"), FileUtilsEx::commonMd5(""));

  // The head key must have eleven characters before the concatenation below is compared.
  ASSERT_EQ(kite::build::fixedHeadKey().size(), 11u);
  // getFixedHeadKey hashes first, then the build's fixed head key, then second, so swapping the
  // two arguments changes the result.
  EXPECT_EQ(FileUtilsEx::getFixedHeadKey("first", "second"),
            FileUtilsEx::commonMd5("first" + kite::build::fixedHeadKey() + "second"));
  EXPECT_NE(FileUtilsEx::getFixedHeadKey("first", "second"),
            FileUtilsEx::getFixedHeadKey("second", "first"));
  // getZipBufferString answers an empty string for this input.
  EXPECT_EQ(FileUtilsEx::getZipBufferString("anything"), "");
}

TEST_F(FileUtilsExTest, FoldersCopiesMovesAndRemovals) {
  // Folder chains, with either slash; an existing one is fine.
  fs::create_directories(_writable + "a");
  // A relative path with backslashes is taken under the writable folder, with each backslash
  // acting as a separator; a already exists and is passed over.
  EXPECT_TRUE(FileUtilsEx::MkMulDir("a\\b\\c"));
  EXPECT_TRUE(fs::is_directory(_writable + "a/b/c"));
  struct stat info;
  ASSERT_EQ(::stat((_writable + "a/b").c_str(), &info), 0);
  // Each folder made gets the permission bits 0755.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_TRUE(FileUtilsEx::MkMulDir(_writable + "a/b/c"));
  writeFile(_writable + "plain", "x");
  // Captures the log lines that the failing calls below print; GetCapturedStdout at the end
  // discards them and must pair with this call.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(FileUtilsEx::MkMulDir("plain/below"));  // a file in the way

  // Copies: an empty or missing source leaves the destination untouched.
  writeFile(_writable + "src.bin", std::string("bin\0ary", 7));
  writeFile(_writable + "empty.bin", "");
  writeFile(_writable + "dst.bin", "old");
  // Sources are absolute while destinations are relative to the writable folder, as the checks on
  // _writable + dst.bin show.
  EXPECT_FALSE(FileUtilsEx::copyFile(_writable + "empty.bin", "dst.bin"));
  EXPECT_FALSE(FileUtilsEx::copyFile(_writable + "missing.bin", "dst.bin"));
  EXPECT_FALSE(FileUtilsEx::copyFile(_writable + "empty.bin", "new.bin"));
  EXPECT_EQ(readFile(_writable + "dst.bin"), "old");
  EXPECT_FALSE(fs::exists(_writable + "new.bin"));
  // A source with a zero byte inside is copied whole, not cut off at the zero.
  EXPECT_TRUE(FileUtilsEx::copyFile(_writable + "src.bin", "dst.bin"));
  EXPECT_EQ(readFile(_writable + "dst.bin"), std::string("bin\0ary", 7));

  // Moves and removals give their real result.
  EXPECT_TRUE(FileUtilsEx::moveFile("dst.bin", "a/moved.bin"));
  EXPECT_TRUE(fs::exists(_writable + "a/moved.bin"));
  EXPECT_FALSE(FileUtilsEx::moveFile("dst.bin", "again.bin"));
  EXPECT_TRUE(FileUtilsEx::removeFile("a/moved.bin"));
  EXPECT_FALSE(FileUtilsEx::removeFile("a/moved.bin"));
  EXPECT_FALSE(FileUtilsEx::removeFile("a/b"));   // not empty
  EXPECT_TRUE(FileUtilsEx::removeFile("a/b/c"));  // an empty folder goes
  EXPECT_FALSE(fs::exists(_writable + "a/b/c"));
  testing::internal::GetCapturedStdout();

  // The resource-code flag is static state shared with later tests, so the test flips it through
  // setUseCode and then restores the value it found.
  const bool before = kite::FileUtils::isUseResourceCode();
  FileUtilsEx::setUseCode(!before);
  EXPECT_EQ(kite::FileUtils::isUseResourceCode(), !before);
  FileUtilsEx::setUseCode(before);
}

TEST_F(FileUtilsExTest, ClearingATreeKeepsFoldersAndFollowsNoLink) {
  writeFile(_writable + "res/a.txt", "a");
  writeFile(_writable + "res/x/b.txt", "b");
  writeFile(_writable + "res/x/y/c.txt", "c");
  writeFile(_root + "elsewhere/keep.txt", "keep");
  // The link points outside the cleared tree, to a folder holding a file that must survive.
  fs::create_symlink(_root + "elsewhere", _writable + "res/x/link");
  EXPECT_TRUE(FileUtilsEx::removeAllFileInPath("res"));
  // The folders stay while every file under them goes, down to the deepest level.
  EXPECT_TRUE(fs::is_directory(_writable + "res/x/y"));
  EXPECT_FALSE(fs::exists(_writable + "res/a.txt"));
  EXPECT_FALSE(fs::exists(_writable + "res/x/y/c.txt"));
  // symlink_status looks at the link itself, so this checks that the link was removed, not that
  // its target vanished.
  EXPECT_FALSE(fs::exists(fs::symlink_status(_writable + "res/x/link")));
  EXPECT_EQ(readFile(_root + "elsewhere/keep.txt"), "keep");
  testing::internal::CaptureStdout();
  // removeAllFileInPath fails for a folder that does not exist.
  EXPECT_FALSE(FileUtilsEx::removeAllFileInPath("no-such-folder"));
  testing::internal::GetCapturedStdout();
}

}  // namespace
