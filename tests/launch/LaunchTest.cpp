// The program's launch, end to end: `tavrin --headless` runs the test bundle
// (tests/launch/bundle) with a writable folder of the test's own, against the demo game
// server on loopback. The bundle's scripts write what they see to a report file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "netcore/NetTestSupport.h"
#include "support/ChildProcess.h"
#include "support/KilledInstall.h"
#include "support/PrivateSessionBus.h"
#include "support/ScratchDir.h"
#include "support/SetUpPackages.h"
#include "support/SourcePath.h"
#include "support/StandInPlayer.h"

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

std::string readFile(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

size_t occurrences(const std::string& within, const std::string& text) {
  size_t count = 0;
  for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + 1)) {
    ++count;
  }
  return count;
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class LaunchTest : public testing::Test {
 protected:
  void SetUp() override { _dir = test::scratchDir("run"); }

  // One run of the program; answers its exit status and keeps the report's lines.
  int launch(const std::string& cppVersion, const std::string& extraEnvironment = "",
             const std::string& extraOptions = "") {
    fs::remove(_dir / "report");
    const std::string command =
        "LAUNCH_TEST_REPORT='" + (_dir / "report").string() + "' LAUNCH_TEST_CPP_VERSION='" +
        cppVersion + "' " + extraEnvironment + " '" + test::programPath() +
        "' --headless --bundle '" + test::sourcePath("tests/launch/bundle/") + "' --writable '" +
        _writable.string() + "/' --frames 1200 " + extraOptions + " >'" + (_dir / "out").string() +
        "' 2>&1";
    const int status = test::runCommand(command).status;
    _out = readFile(_dir / "out");
    _report.clear();
    std::ifstream report(_dir / "report");
    for (std::string line; std::getline(report, line);) _report.push_back(line);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Reads or changes the stored settings of the writable folder, as the program keeps them.
  void withDefaults(const std::function<void(kite::PlatformUserDefaults*)>& use) {
    kite::FileUtilsLinux::setWritablePath(_writable.string() + "/");
    use(kite::PlatformUserDefaults::getInstance());
    kite::PlatformUserDefaults::destroyInstance();
    kite::FileUtilsLinux::setWritablePath("");
  }
  void store(const std::string& key, const std::string& value) {
    withDefaults([&](kite::PlatformUserDefaults* defaults) {
      defaults->setObject(key, kite::Value(value));
    });
  }
  std::string stored(const std::string& key) {
    std::string value = "<none>";
    withDefaults([&](kite::PlatformUserDefaults* defaults) {
      if (const kite::Value* found = defaults->objectForKey(key)) value = found->asString();
    });
    return value;
  }

  fs::path hot(const std::string& name) const { return _writable / "BremRes" / name; }
  // A hot-update main script that says so and then does what the bundle's does.
  void writeHotMain() {
    writeFile(hot("LuaScript/Main.lua"), "require('LaunchChecks').run('hot')\n");
  }

  // A hot-update package of one version: its main script reports the version of every
  // module it requires ("main v2 v2 v2").
  static void writeHotPackage(const fs::path& path, const std::string& version) {
    // The main script moves first: a switch cut short leaves it beside older modules.
    const std::pair<const char*, std::string> files[] = {
        {"LuaScript/Main.lua", "require('LaunchChecks').run(table.concat({'" + version +
                                   "', require('HotA'), require('HotB')}, ' '))\n"},
        {"LuaScript/HotA.lua", "return '" + version + "'\n"},
        {"LuaScript/HotB.lua", "return '" + version + "'\n"},
    };
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, body] : files) {
      zip_fileinfo info{};
      ASSERT_EQ(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION),
                ZIP_OK);
      ASSERT_EQ(zipWriteInFileInZip(zip, body.data(), unsigned(body.size())), ZIP_OK);
      ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  }

  // Installs a package into the hot-update folder in a child process killed after the
  // install's step `killAt` (never when 0), its journal naming `versionRecord`: see
  // test::KilledInstalls.
  int installHot(const fs::path& package, int killAt, const std::string& versionRecord = "") {
    const std::string storagePath = fs::canonical(hot("")).string() + "/";
    kite::extension::UnpackSettings settings;
    settings.packagePath = package.string();
    settings.storagePath = storagePath;
    settings.stagingParent = storagePath;
    settings.maxEntries = 100;
    settings.maxUnpackedBytes = 1 << 20;
    settings.versionRecord = versionRecord;
    return _installs.run(settings, killAt);
  }

  // The run's first report line, "" when the run reported nothing.
  std::string firstReport() const { return _report.empty() ? std::string() : _report.front(); }

  fs::path _dir;
  fs::path _writable = test::scratchDir("writable");
  std::string _out;
  std::vector<std::string> _report;
  test::KilledInstalls _installs;
};

TEST_F(LaunchTest, TheGameStartsTalksToTheServerAndHearsTheApplicationEvents) {
  test::GameServer server;
  ASSERT_TRUE(server.start());
  // Music plays from the start on OpenAL Soft's null backend (a device that plays nothing).
  ASSERT_EQ(launch("1.0.1",
                   "LAUNCH_TEST_PORT=" + std::to_string(server.port()) +
                       " ALSOFT_DRIVERS=null LAUNCH_TEST_MUSIC='" +
                       test::sourcePath("tests/fixtures/audio/music_ramp.wav") + "'",
                   "--background-at 20 --foreground-at 22"),
            0)
      << _out;
  EXPECT_EQ(firstReport(), "main bundle");
  // "ToGame_StartUp" twice: at the scripts' registration (no payload), then at the end of
  // the launch (empty payload).
  ASSERT_GE(_report.size(), 3u);
  EXPECT_EQ(_report[1], "shell ToGame_StartUp@BR@nil");
  EXPECT_THAT(_report, Contains("shell ToGame_StartUp@BR@"));
  EXPECT_THAT(_report, Not(Contains("no shell bridge")));
  // Going to the background also tells the scripts to send any recording.
  EXPECT_THAT(_report, Contains("shell ToGame_RecorderSendToServer@BR@"));
  EXPECT_THAT(_report, Contains("connected"));
  EXPECT_THAT(_report, Contains("reply 5 true -2 123456 9000000000 1.5 launch"));
  EXPECT_EQ(server.waitForLine("RECV 2001"),
            "RECV 2001 byte=5 bool=1 short=-2 int=123456 long=9000000000 float=1.5 "
            "string=6c61756e6368");
  EXPECT_THAT(_report, Contains("event 16.000000"));
  EXPECT_THAT(_report, Contains("event 17.000000"));
  EXPECT_EQ(_report.back(), "done");
  // The bundle ships no compatibility scripts, which is nothing to log.
  EXPECT_THAT(_out, Not(HasSubstr("can not get file data"))) << _out;
  // The background event comes before the foreground one.
  auto background = std::find(_report.begin(), _report.end(), "event 16.000000");
  auto foreground = std::find(_report.begin(), _report.end(), "event 17.000000");
  EXPECT_LT(background, foreground);
  // The music pauses in the background and plays again on return.
  EXPECT_THAT(_report, Contains("music start true"));
  EXPECT_THAT(_report, Contains("music background false"));
  EXPECT_THAT(_report, Contains("music foreground true"));
}

// The desktop's media players are asked before the main script runs: music the script asks
// for at once already waits while a player plays.
TEST_F(LaunchTest, MusicAskedForAtTheStartStaysSilentWhileADesktopPlayerPlays) {
  test::PrivateSessionBus bus(test::scratchDir().string(), "launch-players");
  if (bus.address().empty()) TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon");
  test::StandInPlayer player(bus.address(), "org.mpris.MediaPlayer2.standin", "Playing");
  ASSERT_TRUE(player.ready());
  test::GameServer server;
  ASSERT_TRUE(server.start());
  ASSERT_EQ(
      launch("1.0.1",
             "LAUNCH_TEST_PORT=" + std::to_string(server.port()) + " DBUS_SESSION_BUS_ADDRESS='" +
                 bus.address() + "' ALSOFT_DRIVERS=null LAUNCH_TEST_MUSIC='" +
                 test::sourcePath("tests/fixtures/audio/music_ramp.wav") + "'",
             "--background-at 20 --foreground-at 22"),
      0)
      << _out;
  EXPECT_THAT(_report, Contains("music start false")) << _out;
  EXPECT_THAT(_report, Contains("music foreground false")) << _out;
}

TEST_F(LaunchTest, AFirstRunEmptiesTheHotUpdateFolderAndStoresTheVersion) {
  writeHotMain();
  writeFile(hot("Image/stale.png"), "stale");
  store("Apk_Versions", "7");
  ASSERT_EQ(launch("1.0.1"), 0) << _out;
  EXPECT_EQ(_report, (std::vector<std::string>{"main bundle", "done"}));
  EXPECT_FALSE(fs::exists(hot("LuaScript/Main.lua")));
  EXPECT_FALSE(fs::exists(hot("Image/stale.png")));
  EXPECT_TRUE(fs::is_directory(hot("Image")));
  EXPECT_EQ(stored("Cpp_Versions"), "1.0.1");
  EXPECT_EQ(stored("Apk_Versions"), "");
}

TEST_F(LaunchTest, TheStoredVersionAndSettingsSurviveARestartAndTheHotMainIsPreferred) {
  store("PlayerName", "tester");
  ASSERT_EQ(launch("1.0.2"), 0) << _out;
  EXPECT_EQ(stored("Cpp_Versions"), "1.0.2");

  // Same version: nothing is reset and the hot-update folder's main script runs.
  writeHotMain();
  ASSERT_EQ(launch("1.0.2"), 0) << _out;
  EXPECT_EQ(_report, (std::vector<std::string>{"main hot", "done"}));
  // An older configured version ("1.0.10" stored, "1.0.9" configured) keeps it too.
  store("Cpp_Versions", "1.0.10");
  ASSERT_EQ(launch("1.0.9"), 0) << _out;
  EXPECT_EQ(firstReport(), "main hot");
  EXPECT_EQ(stored("Cpp_Versions"), "1.0.10");

  // A newer one, by number ("1.0.2" -> "1.0.10"), resets the folder.
  store("Cpp_Versions", "1.0.2");
  ASSERT_EQ(launch("1.0.10"), 0) << _out;
  EXPECT_EQ(firstReport(), "main bundle");
  EXPECT_FALSE(fs::exists(hot("LuaScript/Main.lua")));
  EXPECT_EQ(stored("Cpp_Versions"), "1.0.10");
  EXPECT_EQ(stored("PlayerName"), "tester");
}

TEST_F(LaunchTest, ADamagedSettingsFileIsKeptAsideAndTheStartGoesOn) {
  const std::string damaged = "<plist><dict><key>Cpp_Versions</key><string>1.0";
  writeFile(_writable / "UserDefaults.plist", damaged);
  writeHotMain();
  ASSERT_EQ(launch("1.0.1"), 0) << _out;
  const fs::path aside = _writable / "UserDefaults.plist.damaged-1";
  EXPECT_THAT(_out, HasSubstr("kept it as " + aside.string())) << _out;
  EXPECT_EQ(readFile(aside), damaged);
  // Nothing stored could be read: the hot updates are reset and the version stored anew.
  EXPECT_EQ(firstReport(), "main bundle");
  EXPECT_EQ(stored("Cpp_Versions"), "1.0.1");
}

TEST_F(LaunchTest, SettingsThatCannotBeStoredNeverEmptyTheHotUpdates) {
  fs::create_directories(_writable / "UserDefaults.plist");
  writeHotMain();
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(launch("1.0.1"), 0) << _out;
    EXPECT_EQ(firstReport(), "main hot") << "run " << run;
    EXPECT_THAT(_out, HasSubstr("the hot-update folder is kept")) << _out;
  }
  EXPECT_TRUE(fs::exists(hot("LuaScript/Main.lua")));
  EXPECT_TRUE(fs::is_directory(_writable / "UserDefaults.plist"));
}

TEST_F(LaunchTest, WithoutAClientVersionTheManifestDecides) {
  // No "resList.json": reset, and the test version (default "1.0.0.1") is stored.
  writeHotMain();
  ASSERT_EQ(launch(""), 0) << _out;
  EXPECT_EQ(firstReport(), "main bundle");
  EXPECT_EQ(stored("Cpp_Versions"), "1.0.0.1");

  // A manifest as new as the test version keeps the folder.
  writeHotMain();
  writeFile(hot("resList.json"), R"({"Ver": "1.0.0.1", "files": []})");
  ASSERT_EQ(launch(""), 0) << _out;
  EXPECT_EQ(firstReport(), "main hot");
  ASSERT_EQ(launch("", "LAUNCH_TEST_TEST_VERSION=1.0.0.1"), 0) << _out;
  EXPECT_EQ(firstReport(), "main hot");

  // An older manifest, a manifest without "Ver" or one that is no JSON resets it.
  for (const char* manifest : {R"({"Ver": "1.0.0.0"})", R"({"ver": "9"})", "not json {"}) {
    writeHotMain();
    writeFile(hot("resList.json"), manifest);
    ASSERT_EQ(launch("", "LAUNCH_TEST_TEST_VERSION=1.0.0.1"), 0) << _out;
    EXPECT_EQ(firstReport(), "main bundle") << manifest;
    EXPECT_FALSE(fs::exists(hot("resList.json"))) << manifest;
  }
}

TEST_F(LaunchTest, TheResetDeletesNothingOutsideTheHotUpdateFolder) {
  const fs::path outside = _dir / "outside";
  writeFile(outside / "keep.txt", "keep");
  writeFile(outside / "deep" / "keep.lua", "keep");
  writeFile(_writable / "beside.txt", "keep");
  writeHotMain();
  writeFile(hot("resList.json"),
            R"({"Ver": "../../outside", "files": ["../beside.txt", "/etc/hostname"]})");
  fs::create_directory_symlink(outside, hot("LuaScript/linked"));
  fs::create_symlink(outside / "keep.txt", hot("keep-link.txt"));
  fs::create_symlink(_writable / "beside.txt", hot("beside-link.txt"));
  ASSERT_EQ(launch(""), 0) << _out;
  EXPECT_EQ(firstReport(), "main bundle");
  EXPECT_EQ(readFile(outside / "keep.txt"), "keep");
  EXPECT_EQ(readFile(outside / "deep" / "keep.lua"), "keep");
  EXPECT_EQ(readFile(_writable / "beside.txt"), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(hot("LuaScript/linked"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(hot("keep-link.txt"))));
  EXPECT_TRUE(fs::exists(_writable / "UserDefaults.plist"));

  // The hot-update folder itself a link to elsewhere: only the link goes.
  fs::remove_all(_writable / "BremRes");
  fs::create_directory_symlink(outside, _writable / "BremRes");
  store("Cpp_Versions", "1.0.0");
  ASSERT_EQ(launch("2.0.0"), 0) << _out;
  EXPECT_EQ(readFile(outside / "keep.txt"), "keep");
  EXPECT_EQ(readFile(outside / "deep" / "keep.lua"), "keep");
  EXPECT_EQ(stored("Cpp_Versions"), "2.0.0");
}

TEST_F(LaunchTest, AStartAfterAHotUpdateKilledAtAnyStepRunsScriptsOfOneVersion) {
  // The stored client version keeps the hot-update folder.
  store("Cpp_Versions", "1.0.1");
  writeHotPackage(_dir / "v1.zip", "v1");
  writeHotPackage(_dir / "v2.zip", "v2");
  fs::create_directories(hot(""));
  // Each file staged, the journal, each file moved, the journal removed.
  constexpr int kSteps = 3 + 1 + 3 + 1;
  ASSERT_EQ(installHot(_dir / "v1.zip", 0), kSteps);
  const fs::path v1 = _dir / "v1-installed";
  fs::copy(hot(""), v1, fs::copy_options::recursive);

  for (int killAt = 1; killAt <= kSteps; ++killAt) {
    SCOPED_TRACE("killed after step " + std::to_string(killAt));
    fs::remove_all(hot(""));
    fs::copy(v1, hot(""), fs::copy_options::recursive);
    ASSERT_EQ(installHot(_dir / "v2.zip", killAt), -1);
    ASSERT_EQ(launch("1.0.1"), 0) << _out;
    EXPECT_EQ(firstReport(), killAt <= 3 ? "main v1 v1 v1" : "main v2 v2 v2") << _out;
    // Nothing of the interrupted switch is left beside the scripts.
    for (const auto& entry : fs::directory_iterator(hot(""))) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
  }
}

// The hot-update folder holding v1 and an install of v2 killed once the main script moved,
// its journal naming kVersionRecord (stored as "v2"), as the next start finds them.
class UnfinishedSwitchTest : public LaunchTest {
 protected:
  static constexpr const char* kVersionRecord = "current-version-code-hot";

  void SetUp() override {
    LaunchTest::SetUp();
    store("Cpp_Versions", "1.0.1");
    writeHotPackage(_dir / "v1.zip", "v1");
    writeHotPackage(_dir / "v2.zip", "v2");
    fs::create_directories(hot(""));
    ASSERT_GT(installHot(_dir / "v1.zip", 0), 0);
    store(kVersionRecord, "v2");
    ASSERT_EQ(installHot(_dir / "v2.zip", 3 + 1 + 1, kVersionRecord), -1);
  }

  // Damages the killed install's staging folder.
  void damageStaging(const std::function<void(const fs::path&)>& damage) {
    for (const auto& entry : fs::directory_iterator(hot(""))) {
      if (entry.path().filename().string().rfind(".kite-update-staging-", 0) == 0) {
        damage(entry.path());
      }
    }
  }

  // A start that runs the bundle's main script, saying once why, and leaves the installed
  // version unknown (also when a kill kept an earlier dropping start from recording it).
  void expectADroppedSwitchStart(bool droppedEarlier) {
    store(kVersionRecord, "v2");
    ASSERT_EQ(launch("1.0.1"), 0) << _out;
    EXPECT_EQ(firstReport(), "main bundle") << _out;
    EXPECT_EQ(occurrences(_out, "may hold files of two versions"), 1u) << _out;
    EXPECT_EQ(occurrences(_out, "was dropped unfinished at an earlier start"),
              droppedEarlier ? 1u : 0u)
        << _out;
    EXPECT_EQ(stored(kVersionRecord), "");
  }

  // A start that runs the main script of v2, the folder whole.
  void expectAWholeStart() {
    ASSERT_EQ(launch("1.0.1"), 0) << _out;
    EXPECT_EQ(firstReport(), "main v2 v2 v2") << _out;
    EXPECT_THAT(_out, Not(HasSubstr("may hold files of two versions"))) << _out;
  }
};

// A switch that cannot be finished is dropped: every start runs the bundle's scripts, saying
// why once, until an install makes the folder whole.
TEST_F(UnfinishedSwitchTest, ASwitchWithoutItsStagingFolderIsDroppedUntilAnInstall) {
  damageStaging([](const fs::path& stage) { fs::remove_all(stage); });
  expectADroppedSwitchStart(false);
  expectADroppedSwitchStart(true);
  expectADroppedSwitchStart(true);
  EXPECT_GT(installHot(_dir / "v2.zip", 0), 0);
  expectAWholeStart();
}

// Dropped the same way; what follows a dropped switch is the test above's.
TEST_F(UnfinishedSwitchTest, ASwitchWithALinkWhereAFolderMustBeIsDropped) {
  damageStaging([](const fs::path& stage) {
    fs::rename(stage / "LuaScript", stage / "LuaScript-real");
    fs::create_directory_symlink(stage / "LuaScript-real", stage / "LuaScript");
  });
  expectADroppedSwitchStart(false);
  expectADroppedSwitchStart(true);
}

// Another process's install lock on the folder, held by the test while the start runs: the
// start runs the bundle's scripts and leaves the switch to the next start, which finishes it.
TEST_F(UnfinishedSwitchTest, ASwitchLockedByAnotherInstallIsFinishedAtTheNextStart) {
  const int lock = ::open(hot("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(launch("1.0.1"), 0) << _out;
  ::close(lock);
  EXPECT_EQ(firstReport(), "main bundle") << _out;
  EXPECT_EQ(occurrences(_out, "may hold files of two versions"), 1u) << _out;
  expectAWholeStart();
}

}  // namespace
