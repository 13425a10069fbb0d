// The switch of an install from one version of the storage folder to the next, killed at
// every step: a child process unpacks a package and is killed after its k-th step; making a
// manager for the folder afterwards must leave the whole old version or the whole new one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <filesystem>

#include "UpdateTestSupport.h"
#include "extensions/assets-manager/PackageUnpacker.h"

namespace {

namespace fs = std::filesystem;
using kite::extension::UnpackSettings;

constexpr int kFolders = 3;
constexpr int kFilesPerFolder = 4;

std::string versionFileName(int folder, int file) {
  return "d" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt";
}

class InstallSwitchTest : public test::UpdateTest {
 protected:
  void SetUp() override {
    test::UpdateTest::SetUp();
    _package = _root + "versions.zip";
    zipFile zip = zipOpen(_package.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (int folder = 0; folder < kFolders; ++folder) {
      for (int file = 0; file < kFilesPerFolder; ++file) {
        const std::string name = versionFileName(folder, file);
        const std::string body = "new " + name;
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, body.data(), unsigned(body.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
      }
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  }

  void writeOldVersion() {
    fs::remove_all(storage());
    for (int folder = 0; folder < kFolders; ++folder) {
      fs::create_directories(storage() + "d" + std::to_string(folder));
      for (int file = 0; file < kFilesPerFolder; ++file) {
        test::writeFileBytes(storage() + versionFileName(folder, file),
                             "old " + versionFileName(folder, file));
      }
    }
  }

  // Unpacks the package in a child process that is killed after its step `killAt` (never when
  // 0); answers the number of steps a whole install took, or -1 when it was killed.
  int installInChild(int killAt) {
    const std::string storagePath = fs::canonical(storage()).string() + "/";
    const pid_t child = ::fork();
    if (child == 0) {
      int steps = 0;
      UnpackSettings settings;
      settings.packagePath = _package;
      settings.storagePath = storagePath;
      settings.stagingParent = storagePath;
      settings.maxEntries = 100;
      settings.maxUnpackedBytes = 1 << 20;
      settings.afterStep = [&steps, killAt] {
        if (++steps == killAt) ::raise(SIGKILL);
      };
      const bool ok = kite::extension::unpackPackage(settings).ok;
      ::_exit(ok ? steps : 255);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
      return -1;
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 255) << "the install failed";
    return WEXITSTATUS(status);
  }

  std::string _package;
};

TEST_F(InstallSwitchTest, AKillAtAnyStepLeavesTheWholeOldOrTheWholeNewVersion) {
  writeOldVersion();
  const auto oldVersion = test::snapshotTree(storage());
  const int steps = installInChild(0);
  const auto newVersion = test::snapshotTree(storage());
  ASSERT_NE(oldVersion, newVersion);
  constexpr int kFiles = kFolders * kFilesPerFolder;
  // Each file staged, the journal, each file moved, the journal removed.
  ASSERT_EQ(steps, kFiles + 1 + kFiles + 1);

  for (int killAt = 1; killAt <= steps; ++killAt) {
    SCOPED_TRACE("killed after step " + std::to_string(killAt));
    writeOldVersion();
    ASSERT_EQ(installInChild(killAt), -1);
    // Killed half way, the folder may be mixed and hold a staging folder.
    if (killAt > kFiles + 1 && killAt < steps) {
      EXPECT_NE(test::snapshotTree(storage()), newVersion);
    }
    makeManager("http://127.0.0.1:1/pkg.zip", "default");
    EXPECT_EQ(test::snapshotTree(storage()), killAt <= kFiles ? oldVersion : newVersion);
  }
}

TEST_F(InstallSwitchTest, AnInstallFinishesAnInterruptedOneBeforeItsOwn) {
  writeOldVersion();
  ASSERT_EQ(installInChild(kFolders * kFilesPerFolder + 3), -1);
  // A newer package, installed in this process: the old journal must not be replayed later.
  zipFile zip = zipOpen(_package.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  zip_fileinfo info{};
  ASSERT_EQ(zipOpenNewFileInZip(zip, "d0/f0.txt", &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION),
            ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zip, "newest", 6), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  EXPECT_EQ(installInChild(0), 4);
  makeManager("http://127.0.0.1:1/pkg.zip", "default");
  EXPECT_EQ(test::readFileBytes(storage() + "d0/f0.txt"), "newest");
  EXPECT_EQ(test::readFileBytes(storage() + "d2/f3.txt"), "new d2/f3.txt");
  EXPECT_EQ(test::snapshotTree(storage()).size(), size_t(kFolders * (kFilesPerFolder + 1)));
}

}  // namespace
