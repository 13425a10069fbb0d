// Every writer and deleter that a script, a download or an archive can hand a name to stays
// inside the writable folder, whatever way out the name tries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "app/LaunchRules.h"
#include "game/base/FileUtilsEx.h"
#include "kite/platform/Image.h"
#include "support/HostileText.h"
#include "support/WritableFolderEscapes.h"

namespace {

namespace fs = std::filesystem;

// The fixture holds a 2x2 image and a bundle file, so that every writer and deleter can be run on
// any name, inside or outside the writable folder.
class WritableFolderTest : public test::FileLayerTest {
 protected:
  // One writer or deleter, run on a name; `target` is what its names lead to.
  struct Writer {
    // Label shown in the trace output.
    const char* what;
    // Last name component given to the escape helper, which builds refused names that end in it
    // and checks it afterwards.
    const char* target;
    // True for entries that remove their target. Tests create the target first and expect it gone.
    bool deletes;
    // True when the target is a folder. For a folder deleter, the check file lies inside that
    // folder.
    bool folder;
    // Runs the writer on a name and returns whether it reports success.
    std::function<bool(const std::string& name)> run;
  };

  // Twelve entries. A new writer that accepts names belongs here, so that every test below checks
  // it too.
  std::vector<Writer> writers() {
    return {
        {"writeToFile", "x.plist", false, false,
         [this](const std::string& name) {
           return _files->writeToFile({{"k", kite::Value(1)}}, name);
         }},
        {"Image::saveToFile", "x.png", false, false,
         [this](const std::string& name) { return _image.saveToFile(name, false); }},
        {"createDirectory", "made", false, true,
         [this](const std::string& name) { return _files->createDirectory(name); }},
        {"removeFile", "keep.txt", true, false,
         [this](const std::string& name) { return _files->removeFile(name); }},
        {"removeDirectory", "deep", true, true,
         [this](const std::string& name) { return _files->removeDirectory(name); }},
        {"hot-update reset", "deep", true, true,
         [](const std::string& name) { return removeAllFilesUnder(name) > 0; }},
        {"FileUtilsEx::MkMulDir", "made", false, true,
         [](const std::string& name) { return FileUtilsEx::MkMulDir(name); }},
        {"FileUtilsEx::copyFile", "x.png", false, false,
         [this](const std::string& name) {
           // Copies the bundle's source.txt, written in SetUp, to the given name.
           return FileUtilsEx::copyFile(bundlePath("source.txt"), name);
         }},
        {"FileUtilsEx::moveFile to", "x.png", false, false,
         [this](const std::string& name) {
           // The source is written again on every run, because a successful move uses it up.
           writeFile(_writable + "moving.txt", "m");
           return FileUtilsEx::moveFile("moving.txt", name);
         }},
        {"FileUtilsEx::moveFile from", "keep.txt", true, false,
         [](const std::string& name) { return FileUtilsEx::moveFile(name, "moved.txt"); }},
        {"FileUtilsEx::removeFile", "keep.txt", true, false,
         [](const std::string& name) { return FileUtilsEx::removeFile(name); }},
        {"FileUtilsEx::removeAllFileInPath", "deep", true, true,
         [](const std::string& name) { return FileUtilsEx::removeAllFileInPath(name); }},
    };
  }

  void SetUp() override {
    test::FileLayerTest::SetUp();
    // Four RGBA pixels of 4 bytes each: 16 bytes for a 2x2 image at 8 bits per component.
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128};
    ASSERT_TRUE(_image.initWithRawData(pixels, 16, 2, 2, 8));
    writeFile(bundlePath("source.txt"), "copy me");
  }

  kite::Image _image;
};

TEST_F(WritableFolderTest, NamesLeadingOutAreRefusedByEveryWriter) {
  test::WritableFolderEscapes escapes(_writable);
  for (const Writer& writer : writers()) {
    // Each refused name comes with a description of the way out it tries; the writer's label and
    // that description go into the trace.
    for (const auto& [name, what] : escapes.refusedNames(writer.target)) {
      SCOPED_TRACE(std::string(writer.what) + ", " + what + ": " + name);
      testing::internal::CaptureStdout();
      EXPECT_FALSE(writer.run(name));
      const std::string log = testing::internal::GetCapturedStdout();
      // A refusal must be exactly one log line. ASSERT stops at the first name that reached
      // outside, since later checks would start from a changed outside.
      EXPECT_NE(log.find("refusing to write or delete"), std::string::npos) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      ASSERT_TRUE(escapes.outsideUntouched(writer.target));
    }
  }
}

// A refused name is shown on its line as it is escaped, whatever it holds.
TEST_F(WritableFolderTest, ARefusedNameStaysOnItsLogLine) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.what);
    // The leading "../" makes every writer refuse the name, so its log line must show the hostile
    // text in escaped form.
    const std::string name = "../" + std::string(test::kHostileText) + "/" + writer.target;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writer.run(name));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(test::logShowsEscaped(log, test::kHostileText));
    // Exactly one newline shows that no character of the name split the log line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

TEST_F(WritableFolderTest, ALinkAsTheLastComponentIsReplacedOrRemovedNeverFollowed) {
  test::WritableFolderEscapes escapes(_writable);
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.what);
    // The run's result is not checked. What matters is that the link's target outside stays
    // unchanged.
    writer.run("outfile");
    ASSERT_TRUE(escapes.outsideUntouched("outfile"));
    // symlink_status looks at the entry itself, so a link left in place is not mistaken for its
    // target.
    const fs::file_status left = fs::symlink_status(_writable + "outfile");
    // Writers of files put a file of their own in the link's place.
    if (!writer.deletes && !writer.folder) {
      EXPECT_TRUE(fs::is_regular_file(left));
    }
    fs::remove(_writable + "outfile");
    // Puts the link back for the next writer, pointing at keep.txt outside the writable folder.
    fs::create_symlink(escapes.outside() + "keep.txt", _writable + "outfile");
  }
}

TEST_F(WritableFolderTest, SubFoldersAndAbsolutePathsInsideWork) {
  test::WritableFolderEscapes escapes(_writable);
  for (const Writer& writer : writers()) {
    // Both a relative name and an absolute path inside the writable folder must be accepted.
    for (const std::string& folder : {std::string("sub/"), _writable + "sub/"}) {
      SCOPED_TRACE(std::string(writer.what) + " in " + folder);
      const std::string target = _writable + "sub/" + writer.target;
      // A folder to delete holds a file, which must go with it.
      const std::string probe = writer.deletes && writer.folder ? target + "/keep.txt" : target;
      if (writer.deletes) writeFile(probe, "x");
      EXPECT_TRUE(writer.run(folder + writer.target));
      // A deleter must remove the probe, and any other writer must leave its target in place.
      EXPECT_EQ(fs::exists(probe), !writer.deletes);
      // Cleans up, so the next writer and name form start from an empty sub folder.
      fs::remove_all(target);
    }
  }
  // Dots inside names are no ".." component.
  EXPECT_TRUE(_files->writeToFile({}, "..not-a-parent"));
  EXPECT_TRUE(fs::exists(_writable + "..not-a-parent"));
  // The canonical path comes back.
  EXPECT_EQ(_files->writablePathFor("sub/./a/../x.png"),
            fs::weakly_canonical(_writable + "sub").string() + "/x.png");
  EXPECT_TRUE(_files->isSafeWritePath("sub/x.png"));
  testing::internal::CaptureStdout();
  // An absolute path outside is refused; the capture swallows the refusal lines.
  EXPECT_FALSE(_files->isSafeWritePath("/etc/x.png"));
  EXPECT_FALSE(_files->createDirectory("."));  // the writable folder itself
  testing::internal::GetCapturedStdout();
}

}  // namespace
