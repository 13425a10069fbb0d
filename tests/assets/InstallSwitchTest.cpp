// The switch of an install from one version of the storage folder to the next, killed at
// every step: a child process unpacks a package and is killed after its k-th step; making a
// manager for the folder afterwards must leave the whole old version or the whole new one,
// and a switch that can never be finished must not block the installs after it.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "UpdateTestSupport.h"
#include "extensions/assets-manager/PackageUnpacker.h"
#include "extensions/assets-manager/UpdateVersions.h"
#include "kite/base/UserDefault.h"
#include "support/KilledInstall.h"

namespace {

namespace fs = std::filesystem;
using kite::extension::AssetsManager;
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
    writePackage(_package, "new ");
  }

  // A package of every file of the folder, each holding `prefix` and its name.
  static void writePackage(const std::string& path, const std::string& prefix) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (int folder = 0; folder < kFolders; ++folder) {
      for (int file = 0; file < kFilesPerFolder; ++file) {
        const std::string name = versionFileName(folder, file);
        const std::string body = prefix + name;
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

  // Unpacks the package in a child process killed after its step `killAt` (never when 0),
  // its journal naming `versionRecord`: see installKilledAfterStep.
  int installInChild(int killAt, const std::string& versionRecord = "") {
    const std::string storagePath = fs::canonical(storage()).string() + "/";
    UnpackSettings settings;
    settings.packagePath = _package;
    settings.storagePath = storagePath;
    settings.stagingParent = storagePath;
    settings.maxEntries = 100;
    settings.maxUnpackedBytes = 1 << 20;
    settings.versionRecord = versionRecord;
    return test::installKilledAfterStep(settings, killAt);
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

TEST_F(InstallSwitchTest, ASwitchWhoseStagingFolderIsGoneIsDroppedAndInstalledAgain) {
  test::UpdateServer server(false);
  const std::string oldPackage = _root + "old.zip";
  writePackage(oldPackage, "old ");
  server.package = test::readFileBytes(oldPackage);
  const std::string url = server.url("/pkg.zip");
  const std::string record = kite::extension::versionKey("current-version-code", url);
  kite::UserDefault* defaults = kite::UserDefault::getInstance();
  // Made after the kill (as at a start), the manager records the version as unknown, so that
  // the version already recorded installs again; made before, its install of a new version
  // drops the journal first.
  for (const bool madeBefore : {false, true}) {
    SCOPED_TRACE(madeBefore ? "manager made before the kill" : "manager made after the kill");
    writeOldVersion();
    const auto whole = test::snapshotTree(storage());
    defaults->setStringForKey(record.c_str(), "1.0.1");
    server.version = madeBefore ? "1.0.2" : "1.0.1";
    AssetsManager* manager = madeBefore ? makeManager(url, server.url("/version")) : nullptr;
    // Killed with two files moved; then a cleaner removes the hidden staging folder.
    ASSERT_EQ(installInChild(kFolders * kFilesPerFolder + 3, record), -1);
    for (const auto& entry : fs::directory_iterator(storage())) {
      if (entry.path().filename().string().rfind(".kite-update-staging-", 0) == 0) {
        fs::remove_all(entry.path());
      }
    }
    ASSERT_NE(test::snapshotTree(storage()), whole);

    ::testing::internal::CaptureStdout();
    if (!madeBefore) {
      manager = makeManager(url, server.url("/version"));
      EXPECT_EQ(defaults->getStringForKey(record.c_str()), "");
      EXPECT_FALSE(fs::exists(storage() + ".kite-update-journal"));
    }
    _events.clear();
    const bool ended = updateAndWait(manager);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(_events.back(), "success");
    EXPECT_EQ(test::snapshotTree(storage()), whole);
    EXPECT_EQ(defaults->getStringForKey(record.c_str()), server.version);
    size_t lines = 0;
    for (size_t at = 0; (at = log.find("is gone", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << log;
  }
}

TEST_F(InstallSwitchTest, AJournalWithoutAVersionRecordIsStillFinished) {
  // As the switch before the journal kept the version record leaves it, killed before the
  // first move.
  writeOldVersion();
  const std::string stage = storage() + ".kite-update-staging-older/";
  fs::create_directories(stage + "d0");
  test::writeFileBytes(stage + "d0/f0.txt", "new d0/f0.txt");
  using namespace std::string_literals;
  test::writeFileBytes(storage() + ".kite-update-journal",
                       "kite-update-journal 1\0.kite-update-staging-older\0fd0/f0.txt\0end\0"s);
  makeManager("http://127.0.0.1:1/pkg.zip", "default");
  EXPECT_EQ(test::readFileBytes(storage() + "d0/f0.txt"), "new d0/f0.txt");
  EXPECT_EQ(test::snapshotTree(storage()).size(), size_t(kFolders * (kFilesPerFolder + 1)));
}

}  // namespace
