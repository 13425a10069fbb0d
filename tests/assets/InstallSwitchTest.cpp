// The switch of an install from one version of the storage folder to the next, killed at
// every step: a child process unpacks a package and is killed after its k-th step; making a
// manager for the folder afterwards must leave the whole old version or the whole new one,
// and a switch that can never be finished must not block the installs after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "UpdateTestSupport.h"
#include "extensions/assets-manager/PackageUnpacker.h"
#include "extensions/assets-manager/UpdateVersions.h"
#include "kite/base/Clock.h"
#include "kite/base/UserDefault.h"
#include "support/CapturedStdout.h"
#include "support/ChildProcess.h"
#include "support/KilledInstall.h"
#include "support/SourcePath.h"
#include "support/TestClock.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using kite::extension::AssetsManager;
using kite::extension::InterruptedInstallsFinisher;
using kite::extension::UnpackSettings;

constexpr int kFolders = 3;
constexpr int kFilesPerFolder = 4;

size_t occurrences(const std::string& within, const std::string& text) {
  size_t count = 0;
  for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + 1)) {
    ++count;
  }
  return count;
}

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

  // The old version of every file in `target` (the storage folder by default), made anew.
  void writeOldVersion(std::string target = "") {
    if (target.empty()) target = storage();
    fs::remove_all(target);
    for (int folder = 0; folder < kFolders; ++folder) {
      fs::create_directories(target + "d" + std::to_string(folder));
      for (int file = 0; file < kFilesPerFolder; ++file) {
        test::writeFileBytes(target + versionFileName(folder, file),
                             "old " + versionFileName(folder, file));
      }
    }
  }

  // Unpacks the package into `target` (the storage folder by default) in a child process
  // killed after its step `killAt` (never when 0), its journal naming `versionRecord`: see
  // test::KilledInstalls.
  int installInChild(int killAt, const std::string& versionRecord = "", std::string target = "") {
    if (target.empty()) target = storage();
    const std::string storagePath = fs::canonical(target).string() + "/";
    UnpackSettings settings;
    settings.packagePath = _package;
    settings.storagePath = storagePath;
    settings.stagingParent = storagePath;
    settings.maxEntries = 100;
    settings.maxUnpackedBytes = 1 << 20;
    settings.versionRecord = versionRecord;
    return _installs.run(settings, killAt);
  }

  std::string _package;
  test::KilledInstalls _installs;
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

// Each install runs in a child of a program of its own, killed right after the step it is
// asked to stop at: after k files staged, the staging folder holds k files and nothing else
// has changed.
TEST_F(InstallSwitchTest, AnInstallIsKilledRightAfterItsStep) {
  for (const int killAt : {1, 2, kFolders * kFilesPerFolder}) {
    SCOPED_TRACE("killed after step " + std::to_string(killAt));
    writeOldVersion();
    const auto oldVersion = test::snapshotTree(storage());
    ASSERT_EQ(installInChild(killAt), -1);
    int staged = 0;
    for (const auto& entry : fs::directory_iterator(storage())) {
      if (!entry.path().filename().string().starts_with(".kite-update-staging-")) continue;
      for (const auto& file : fs::recursive_directory_iterator(entry.path())) {
        staged += file.is_regular_file();
      }
      fs::remove_all(entry.path());
    }
    EXPECT_EQ(staged, killAt);
    EXPECT_EQ(test::snapshotTree(storage()), oldVersion);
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

TEST_F(InstallSwitchTest, ASwitchThatCannotBeFinishedIsDroppedAndInstalledAgain) {
  test::UpdateServer server(false);
  const std::string oldPackage = _root + "old.zip";
  writePackage(oldPackage, "old ");
  server.package = test::readFileBytes(oldPackage);
  const std::string url = server.url("/pkg.zip");
  const std::string record = kite::extension::versionKey("current-version-code", url);
  kite::UserDefault* defaults = kite::UserDefault::getInstance();
  const std::string stagingPrefix = ".kite-update-staging-";
  // What keeps the switch from being finished, done to its staging folder.
  const std::pair<const char*, std::function<void(const fs::path&)>> damages[] = {
      {"the staging folder removed", [](const fs::path& stage) { fs::remove_all(stage); }},
      {"a link in the staging folder where a folder must be",
       [](const fs::path& stage) {
         fs::rename(stage / "d2", stage / "d2-real");
         fs::create_directory_symlink(stage / "d2-real", stage / "d2");
       }},
  };
  // Made after the kill (as at a start), the manager records the version as unknown, so that
  // the version already recorded installs again; so does a launch's walk that ended without
  // being waited for (a launch that failed); made before, the manager's install of a new
  // version drops the journal first.
  enum class Finisher { kManagerAfter, kAbandonedLaunchWalk, kManagerBefore };
  for (const auto& [damage, doDamage] : damages) {
    for (const Finisher finisher :
         {Finisher::kManagerAfter, Finisher::kAbandonedLaunchWalk, Finisher::kManagerBefore}) {
      const bool madeBefore = finisher == Finisher::kManagerBefore;
      SCOPED_TRACE(std::string(damage) + ", finisher " + std::to_string(int(finisher)));
      writeOldVersion();
      const auto whole = test::snapshotTree(storage());
      defaults->setStringForKey(record.c_str(), "1.0.1");
      server.version = madeBefore ? "1.0.2" : "1.0.1";
      AssetsManager* manager = madeBefore ? makeManager(url, server.url("/version")) : nullptr;
      // Killed with two files moved.
      ASSERT_EQ(installInChild(kFolders * kFilesPerFolder + 3, record), -1);
      for (const auto& entry : fs::directory_iterator(storage())) {
        if (entry.path().filename().string().rfind(stagingPrefix, 0) == 0) doDamage(entry.path());
      }
      ASSERT_NE(test::snapshotTree(storage()), whole);

      ::testing::internal::CaptureStdout();
      if (finisher == Finisher::kAbandonedLaunchWalk) {
        InterruptedInstallsFinisher{storage(), {}};
        EXPECT_EQ(defaults->getStringForKey(record.c_str()), "");
      }
      if (!madeBefore) {
        manager = makeManager(url, server.url("/version"));
        EXPECT_EQ(defaults->getStringForKey(record.c_str()), "");
        EXPECT_FALSE(fs::exists(storage() + ".kite-update-journal"));
        // Until an install succeeds, the folder stays not whole and its version unknown.
        defaults->setStringForKey(record.c_str(), "1.0.1");
        EXPECT_FALSE(AssetsManager::finishInterruptedInstall(storage()));
        EXPECT_EQ(defaults->getStringForKey(record.c_str()), "");
      }
      _events.clear();
      const bool ended = updateAndWait(manager);
      const std::string log = ::testing::internal::GetCapturedStdout();
      ASSERT_TRUE(ended);
      EXPECT_EQ(_events.back(), "success");
      EXPECT_TRUE(AssetsManager::finishInterruptedInstall(storage()));
      EXPECT_EQ(test::snapshotTree(storage()), whole);
      EXPECT_EQ(defaults->getStringForKey(record.c_str()), server.version);
      EXPECT_EQ(occurrences(log, "cannot be finished"), 1u) << log;
    }
  }
}

// The mark of a dropped switch goes only with an install that moves files into the folder.
TEST_F(InstallSwitchTest, AnInstallThatMovesNoFileKeepsTheFolderMarkedAsDropped) {
  const std::string mark = storage() + ".kite-update-dropped";
  writeOldVersion();
  // Killed with two files moved, its staging folder then lost: the switch is dropped.
  ASSERT_EQ(installInChild(kFolders * kFilesPerFolder + 3, "current-version-code-dropped"), -1);
  for (const auto& entry : fs::directory_iterator(storage())) {
    if (entry.path().filename().string().starts_with(".kite-update-staging-")) {
      fs::remove_all(entry.path());
    }
  }
  test::CapturedStdout captured;
  ASSERT_FALSE(AssetsManager::finishInterruptedInstall(storage()));
  ASSERT_TRUE(fs::exists(mark));

  // The first holds no entry: an archive's end record after bytes a zip reader skips (as a
  // self-extracting archive's program); the zip reader opens no end record standing alone.
  using namespace std::string_literals;
  const std::pair<const char*, std::vector<const char*>> packages[] = {
      {"no entries", {}},
      {"folders alone", {"d0/", "d3/"}},
  };
  for (const auto& [what, folders] : packages) {
    SCOPED_TRACE(what);
    if (folders.empty()) {
      test::writeFileBytes(_package, "stub"s + "PK\5\6"s + std::string(18, '\0'));
    } else {
      zipFile zip = zipOpen(_package.c_str(), APPEND_STATUS_CREATE);
      ASSERT_NE(zip, nullptr);
      for (const char* folder : folders) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, folder, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
      }
      ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    }
    EXPECT_GE(installInChild(0), 0);
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_FALSE(AssetsManager::finishInterruptedInstall(storage()));
  }
  // The whole version, installed again, makes the folder whole.
  writePackage(_package, "new ");
  EXPECT_GT(installInChild(0), 0);
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_TRUE(AssetsManager::finishInterruptedInstall(storage()));
  const std::string log = captured.take();
  EXPECT_EQ(occurrences(log, "cannot be finished"), 1u) << log;
}

TEST_F(InstallSwitchTest, InstallsInterruptedBelowAFolderAreFinishedDownToSixtyFourLevels) {
  constexpr int kMixedStep = kFolders * kFilesPerFolder + 3;  // two files moved
  const std::string model = _root + "model/";
  writeOldVersion(model);
  installInChild(0, "", model);
  const auto newVersion = test::snapshotTree(model);

  std::string level64 = storage();
  for (int level = 0; level < 64; ++level) level64 += "n/";
  const std::string level65 = level64 + "n/";
  const std::string beside = storage() + "a/b/";
  // Reached through a link inside the storage folder only.
  const std::string outside = _root + "outside/";
  for (const std::string& folder : {level64, level65, beside, outside}) {
    writeOldVersion(folder);
    ASSERT_EQ(installInChild(kMixedStep, "", folder), -1) << folder;
  }
  fs::create_directory_symlink(outside, storage() + "link");
  const auto mixed65 = test::snapshotTree(level65);
  const auto mixedOutside = test::snapshotTree(outside);

  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(InterruptedInstallsFinisher(storage(), {}).wait());
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::snapshotTree(beside), newVersion);
  EXPECT_EQ(test::snapshotTree(level64, {"n"}), newVersion);
  EXPECT_EQ(test::snapshotTree(level65), mixed65);
  EXPECT_EQ(test::snapshotTree(outside), mixedOutside);
  EXPECT_EQ(occurrences(log, "deeper than 64 levels"), 1u) << log;
}

TEST_F(InstallSwitchTest, AJournalThatIsNoRegularFileTooLargeOrDamagedIsRemovedAndNothingMoves) {
  using namespace std::string_literals;
  const std::string journal = storage() + ".kite-update-journal";
  const std::string elsewhere = _root + "elsewhere-journal";
  const std::string head = "kite-update-journal 2\0.kite-update-staging-damaged\0\0"s;
  const std::string text = head + "fd0/f0.txt\0end\0"s;
  // A damaged entry between two good ones.
  const auto damagedBetween = [&](const std::string& damaged) {
    return [&journal, &head, damaged] {
      test::writeFileBytes(journal, head + "fd0/f0.txt\0"s + damaged + '\0' + "fd0/f1.txt\0end\0"s);
    };
  };
  test::writeFileBytes(elsewhere, text);
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* logged;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0); }, "is no regular file"},
      {"a folder", [&] { fs::create_directories(journal + "/inside"); }, "is no regular file"},
      {"a link to a journal", [&] { fs::create_symlink(elsewhere, journal); },
       "is no regular file"},
      {"a journal followed by more bytes than any install writes",
       [&] {
         test::writeFileBytes(journal, text);
         fs::resize_file(journal, kite::extension::kMaxJournalBytes + 1);
       },
       "is larger than any install writes"},
      {"an entry naming a file outside the folder", damagedBetween("f../outside.txt"),
       "is not whole"},
      {"an entry neither a file nor a folder", damagedBetween("xd2/f0.txt"), "is not whole"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    writeOldVersion();
    const auto old = test::snapshotTree(storage());
    // A staged new file that the journal would move.
    fs::create_directories(storage() + ".kite-update-staging-damaged/d0");
    test::writeFileBytes(storage() + ".kite-update-staging-damaged/d0/f0.txt", "new d0/f0.txt");
    test.make();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(AssetsManager::finishInterruptedInstall(storage()));
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(test::snapshotTree(storage()), old);
    EXPECT_EQ(test::readFileBytes(elsewhere), text);
    EXPECT_EQ(occurrences(log, "install journal in"), 1u) << log;
    EXPECT_NE(log.find(test.logged), std::string::npos) << log;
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

TEST_F(InstallSwitchTest, AJournalThatCannotBeReadIsKeptForALaterStart) {
  const std::string journal = storage() + ".kite-update-journal";
  // What keeps the journal from being read in the program that walks the folder
  // (tests/peers/InstallWalk.cpp).
  struct Case {
    const char* what;
    std::vector<std::string> how;
    const char* error;
  };
  const Case cases[] = {
      // No descriptor to spare beyond the storage folder's: the journal cannot be opened.
      {"the process out of descriptors", {"no-descriptors"}, "Too many open files"},
      // The journal alone refuses to be opened, the storage folder still writable: a mark of
      // a dropped switch could be written and the journal removed.
      {"the journal unreadable", {"unreadable", journal}, "Permission denied"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    writeOldVersion();
    ASSERT_EQ(installInChild(kFolders * kFilesPerFolder + 3, "current-version-code-kept"), -1);
    const auto mixed = test::snapshotTree(storage());
    std::vector<std::string> walk = {test::buildPath("tests/install_walk"),
                                     fs::canonical(storage()).string() + "/"};
    walk.insert(walk.end(), test.how.begin(), test.how.end());
    const fs::perms journalMode = fs::status(journal).permissions();
    const test::CommandRun run = test::runProgram(walk);
    const int status = run.status;
    const std::string& log = run.output;
    std::error_code gone;  // when the journal was removed
    fs::permissions(journal, journalMode, gone);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
      GTEST_SKIP() << "a file cannot be made unreadable to this process";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the folder counted whole";
    EXPECT_NE(log.find("is left for a later start (its journal cannot be read: " +
                       std::string(test.error) + "): its journal is kept"),
              std::string::npos)
        << log;
    EXPECT_EQ(test::snapshotTree(storage()), mixed);
    // The next start can read it and finishes the switch.
    EXPECT_TRUE(AssetsManager::finishInterruptedInstall(storage()));
    EXPECT_EQ(test::readFileBytes(storage() + "d0/f0.txt"), "new d0/f0.txt");
    EXPECT_EQ(test::readFileBytes(storage() + "d2/f3.txt"), "new d2/f3.txt");
    EXPECT_EQ(test::snapshotTree(storage()).size(), size_t(kFolders * (kFilesPerFolder + 1)));
  }
}

TEST_F(InstallSwitchTest, TheWalkWaitsOnceForTheLocksOfOtherInstalls) {
  // Folders below the storage folder, each showing a switch (a staging folder) while another
  // install holds its lock (a descriptor of this process: the locks of two opens conflict).
  constexpr int kLocked = 5;
  std::vector<int> locks;
  for (int i = 0; i < kLocked; ++i) {
    const std::string folder = storage() + "locked" + std::to_string(i) + "/";
    fs::create_directories(folder + ".kite-update-staging-held");
    locks.push_back(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(locks.back(), 0);
    ASSERT_EQ(::flock(locks.back(), LOCK_EX | LOCK_NB), 0);
  }
  // The test's time, read by the walk when it starts waiting.
  std::atomic<int> walkReads{0};
  std::atomic<std::thread::id> walkThread{};
  test::TestClock clock;
  kite::Clock::setSource([&] {
    if (std::this_thread::get_id() == walkThread.load()) ++walkReads;
    return kite::Clock::TimePoint(std::chrono::microseconds(clock.micros()));
  });
  ::testing::internal::CaptureStdout();
  auto walk = std::async(std::launch::async, [&] {
    walkThread = std::this_thread::get_id();
    return kite::extension::finishInterruptedInstalls(fs::canonical(storage()).string() + "/", true,
                                                      std::chrono::seconds(2));
  });
  ASSERT_TRUE(test::waitUntil([&] { return walkReads.load() > 0; }));
  clock.advance(std::chrono::seconds(2));
  const bool ended = walk.wait_for(test::kPromptly) == std::future_status::ready;
  // A walk that waits again for each folder never ends on this time: it is moved on until then.
  while (walk.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    clock.advance(std::chrono::hours(1));
  }
  const auto report = walk.get();
  const std::string log = ::testing::internal::GetCapturedStdout();
  for (const int lock : locks) ::close(lock);
  EXPECT_TRUE(ended) << "the walk waits anew for each locked folder";
  EXPECT_FALSE(report.whole);
  EXPECT_EQ(occurrences(log, "still runs after 2000 ms"), size_t(kLocked)) << log;
  for (int i = 0; i < kLocked; ++i) {
    EXPECT_TRUE(
        fs::exists(storage() + "locked" + std::to_string(i) + "/.kite-update-staging-held"));
  }
}

}  // namespace
