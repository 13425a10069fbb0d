#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "FileTestSupport.h"
#include "kite/base/UserDefault.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/platform/linux/PropertyList.h"
#include "support/ChildProcess.h"
#include "support/CommaLocale.h"
#include "support/SetUpPackages.h"
#include "support/Waits.h"

namespace {

using kite::PlatformUserDefaults;
using kite::UserDefault;
using kite::Value;

class UserDefaultTest : public test::FileLayerTest {
 protected:
  // Forgets everything in memory, as a new launch would.
  void relaunch() {
    UserDefault::destroyInstance();
    PlatformUserDefaults::destroyInstance();
  }
  std::string oldFile() const { return _writable + "Caches/UserDefault.xml"; }
  std::string settingsFile() const { return _writable + "UserDefaults.plist"; }
};

TEST_F(UserDefaultTest, ValuesSurviveARelaunch) {
  UserDefault* defaults = UserDefault::getInstance();
  EXPECT_EQ(UserDefault::getXMLFilePath(), oldFile());
  defaults->setBoolForKey("music", true);
  defaults->setIntegerForKey("level", -12);
  defaults->setFloatForKey("volume", 0.75f);
  defaults->setDoubleForKey("ratio", 1.0 / 3.0);
  defaults->setStringForKey("Cpp_Versions", "1.0.0.7");
  defaults->setStringForKey("Apk_Versions", "");
  defaults->flush();
  struct stat info {};
  ASSERT_EQ(stat(settingsFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  relaunch();
  defaults = UserDefault::getInstance();
  EXPECT_TRUE(defaults->getBoolForKey("music"));
  EXPECT_EQ(defaults->getIntegerForKey("level"), -12);
  EXPECT_EQ(defaults->getFloatForKey("volume"), 0.75f);
  EXPECT_EQ(defaults->getDoubleForKey("ratio"), 1.0 / 3.0);
  EXPECT_EQ(defaults->getStringForKey("Cpp_Versions"), "1.0.0.7");
  EXPECT_EQ(defaults->getStringForKey("Apk_Versions", "unset"), "");
  // Keys in neither store give the default.
  EXPECT_EQ(defaults->getIntegerForKey("absent", 99), 99);
  EXPECT_EQ(defaults->getStringForKey("absent", "dflt"), "dflt");
  EXPECT_FALSE(defaults->getBoolForKey("absent"));
  EXPECT_TRUE(defaults->getBoolForKey("absent", true));
  // Numbers read as text, texts as numbers.
  EXPECT_EQ(defaults->getStringForKey("level"), "-12");
  defaults->setStringForKey("count", "42 apples");
  EXPECT_EQ(defaults->getIntegerForKey("count"), 42);
  EXPECT_TRUE(defaults->getBoolForKey("count"));
  defaults->setStringForKey("no", "NO");
  EXPECT_FALSE(defaults->getBoolForKey("no", true));
}

TEST_F(UserDefaultTest, LineEndsSurviveAndTextsXmlCannotCarryAreRefused) {
  UserDefault* defaults = UserDefault::getInstance();
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"crlf", "line one\r\nline two"},
      {"cr", "\r"},
      {"blank", " \r\n\t"},
      {"cr\rkey", "markup <&> \r"},
  };
  for (const auto& [key, text] : kept) defaults->setStringForKey(key.c_str(), text);
  defaults->setStringForKey("unchanged", "before");
  ::testing::internal::CaptureStdout();
  defaults->setStringForKey("unchanged", std::string("nul\0inside", 11));
  defaults->setStringForKey("unchanged", "bell\a");
  defaults->setStringForKey("\x01", "a key of a control character");
  defaults->setIntegerForKey("\x1f", 1);
  defaults->setStringForKey("unchanged", "\xef\xbf\xbf");
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
  // Each line names the setting, a control character in it as a decimal escape.
  for (const char* named : {"\"unchanged\" is not set: its text", "\"\\1\" is not set: its key",
                            "\"\\31\" is not set: its key"}) {
    EXPECT_NE(log.find(named), std::string::npos) << named << "\n" << log;
  }
  defaults->flush();

  relaunch();
  defaults = UserDefault::getInstance();
  for (const auto& [key, text] : kept)
    EXPECT_EQ(defaults->getStringForKey(key.c_str()), text) << key;
  EXPECT_EQ(defaults->getStringForKey("unchanged"), "before");
  EXPECT_EQ(defaults->getStringForKey("\x01", "absent"), "absent");
  EXPECT_EQ(defaults->getIntegerForKey("\x1f", 7), 7);
  // The stored file is valid XML: no control character but tab and line feed.
  const std::string stored = readFile(settingsFile());
  for (const char c : stored) EXPECT_TRUE(c == '\t' || c == '\n' || c >= 0x20 || c < 0) << int(c);
}

TEST_F(UserDefaultTest, OldFileValuesMoveIntoTheSettings) {
  writeFile(oldFile(),
            "<?xml version=\"1.0\"?>\n<userDefaultRoot>\n  <volume>0.5</volume>\n"
            "  <sound>TRUE</sound>\n  <name>hero</name>\n  <empty/>\n"
            "  <coins>31 coins</coins>\n</userDefaultRoot>\n");
  UserDefault* defaults = UserDefault::getInstance();
  auto* settings = PlatformUserDefaults::getInstance();

  EXPECT_EQ(defaults->getFloatForKey("volume", 9.0f), 0.5f);
  ASSERT_NE(settings->objectForKey("volume"), nullptr);
  EXPECT_EQ(settings->objectForKey("volume")->asFloat(), 0.5f);
  EXPECT_EQ(readFile(oldFile()).find("volume"), std::string::npos);
  EXPECT_EQ(defaults->getFloatForKey("volume"), 0.5f);

  EXPECT_FALSE(defaults->getBoolForKey("sound", true)) << "only the text \"true\" is true";
  ASSERT_NE(settings->objectForKey("sound"), nullptr);
  EXPECT_EQ(settings->objectForKey("sound")->getType(), Value::Type::BOOLEAN);

  EXPECT_EQ(defaults->getIntegerForKey("coins"), 31);

  defaults->setStringForKey("name", "new hero");
  EXPECT_EQ(readFile(oldFile()).find("hero"), std::string::npos);
  EXPECT_EQ(defaults->getStringForKey("name"), "new hero");

  EXPECT_EQ(defaults->getIntegerForKey("empty", 7), 7) << "an empty element is dropped";
  EXPECT_EQ(readFile(oldFile()).find("empty"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(oldFile()));

  // The migrated values were written to disk.
  relaunch();
  EXPECT_EQ(UserDefault::getInstance()->getFloatForKey("volume"), 0.5f);
  EXPECT_FALSE(std::filesystem::exists(oldFile())) << "gone once it holds no key";
}

// The settings keep their numbers whatever locale the game sets: stored under a locale whose
// decimal point is a comma and read under "C", and the other way round, every key reads back,
// numbers as text included. A settings file written through such a locale reads too.
TEST_F(UserDefaultTest, SettingsKeepTheirNumbersUnderADecimalCommaLocale) {
  std::string why;
  const std::string comma = test::commaLocale(&why);
  if (comma.empty())
    TEST_SKIP_WITHOUT_PACKAGE("locales") << "no locale with a decimal comma: " << why;
  for (const bool storedWithComma : {true, false}) {
    SCOPED_TRACE(storedWithComma ? "stored with the comma" : "read with the comma");
    {
      const test::ScopedLocale locale(storedWithComma ? comma : "C");
      ASSERT_TRUE(locale.active());
      UserDefault* defaults = UserDefault::getInstance();
      defaults->setFloatForKey("volume", 0.75f);
      defaults->setDoubleForKey("ratio", 0.1 + 0.2);
      defaults->setDoubleForKey("tiny", 1e-320);
      defaults->setIntegerForKey("level", 3);
      defaults->setStringForKey("name", "0,5");
      defaults->flush();
    }
    relaunch();
    {
      const test::ScopedLocale locale(storedWithComma ? "C" : comma);
      ASSERT_TRUE(locale.active());
      UserDefault* defaults = UserDefault::getInstance();
      EXPECT_EQ(defaults->getFloatForKey("volume"), 0.75f);
      EXPECT_EQ(defaults->getDoubleForKey("ratio"), 0.1 + 0.2);
      EXPECT_EQ(defaults->getDoubleForKey("tiny"), 1e-320);
      EXPECT_EQ(defaults->getIntegerForKey("level"), 3);
      EXPECT_EQ(defaults->getStringForKey("name"), "0,5");
      EXPECT_EQ(defaults->getStringForKey("volume"), "0.75");
      EXPECT_EQ(defaults->getStringForKey("ratio"), "0.3");
    }
    relaunch();
    EXPECT_FALSE(std::filesystem::exists(settingsFile() + ".damaged-1"));
  }

  writeFile(settingsFile(),
            "<plist version=\"1.0\"><dict><key>volume</key><real>0,75</real>"
            "<key>ratio</key><real>0,30000000000000004</real><key>tiny</key>"
            "<real>9,9998886718268301e-321</real><key>name</key><string>0,5</string></dict>"
            "</plist>");
  UserDefault* defaults = UserDefault::getInstance();
  EXPECT_EQ(defaults->getFloatForKey("volume"), 0.75f);
  EXPECT_EQ(defaults->getDoubleForKey("ratio"), 0.1 + 0.2);
  EXPECT_EQ(defaults->getDoubleForKey("tiny"), 1e-320);
  EXPECT_EQ(defaults->getStringForKey("name"), "0,5");
  EXPECT_FALSE(std::filesystem::exists(settingsFile() + ".damaged-1"));
}

TEST_F(UserDefaultTest, OldFileEdgeCases) {
  // A root without children is deleted by the first access of any key.
  writeFile(oldFile(), "<root></root>");
  UserDefault* defaults = UserDefault::getInstance();
  EXPECT_EQ(defaults->getIntegerForKey("any", 3), 3);
  EXPECT_FALSE(std::filesystem::exists(oldFile()));

  // Unreadable or rootless files are logged and ignored.
  defaults->setIntegerForKey("kept", 5);
  for (const char* text : {"", "not xml <<<", "<!-- only a comment -->"}) {
    writeFile(oldFile(), text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(defaults->getIntegerForKey("kept"), 5) << text;
    std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find(*text ? "read root node error" : "can not read xml file"),
              std::string::npos)
        << logged;
  }

  // A key written twice in the old file moves once, with its first value: the duplicate
  // does not come back at the next read.
  writeFile(oldFile(), "<root><level>1</level><level>9</level><other>x</other></root>");
  EXPECT_EQ(defaults->getStringForKey("level"), "1");
  EXPECT_EQ(defaults->getStringForKey("level"), "1");
  EXPECT_EQ(defaults->getStringForKey("other"), "x");

  // The old file is read through the data layers.
  useBuildKeys();
  std::string xml = "<root><speed>4</speed></root>";
  ssize_t size = 0;
  unsigned char* scrambled = kite::FileUtils::encodeResourceData(
      reinterpret_cast<const unsigned char*>(xml.data()), ssize_t(xml.size()), &size);
  writeFile(oldFile(), std::string(reinterpret_cast<char*>(scrambled), std::size_t(size)));
  std::free(scrambled);
  EXPECT_EQ(defaults->getIntegerForKey("speed"), 4);
}

// A settings file that cannot be read is renamed aside, to the first free numbered name,
// and the settings start empty; no damaged file is ever written over.
TEST_F(UserDefaultTest, ADamagedSettingsFileIsKeptAside) {
  const std::string cut = "<plist><dict><key>a</key><integer>1</integ";
  writeFile(settingsFile(), cut);
  testing::internal::CaptureStdout();
  EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("a", -1), -1);
  std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("cannot read settings file " + settingsFile() + ": malformed; kept it as " +
                        settingsFile() + ".damaged-1"),
            std::string::npos)
      << logged;
  EXPECT_EQ(readFile(settingsFile() + ".damaged-1"), cut);
  UserDefault::getInstance()->setIntegerForKey("a", 2);
  UserDefault::getInstance()->flush();
  relaunch();
  EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("a"), 2);

  // The next damaged file (here an empty one, then a named pipe) takes the next free number.
  relaunch();
  writeFile(settingsFile(), "");
  EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("a", -1), -1);
  relaunch();
  ASSERT_EQ(mkfifo(settingsFile().c_str(), 0600), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("a", -1), -1);
  logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("not a file; kept it as " + settingsFile() + ".damaged-3"),
            std::string::npos)
      << logged;
  EXPECT_EQ(readFile(settingsFile() + ".damaged-1"), cut);
  EXPECT_TRUE(std::filesystem::is_regular_file(settingsFile() + ".damaged-2"));
  EXPECT_TRUE(std::filesystem::is_fifo(settingsFile() + ".damaged-3"));
}

// When the damaged file cannot be moved aside (here every numbered name is taken), it stays
// as it is and nothing is written over it.
TEST_F(UserDefaultTest, ADamagedFileThatCannotBeMovedIsNotWrittenOver) {
  for (int n = 1; n <= 1000; ++n) {
    writeFile(settingsFile() + ".damaged-" + std::to_string(n), "older");
  }
  writeFile(settingsFile(), "damaged");
  testing::internal::CaptureStdout();
  UserDefault::getInstance()->setStringForKey("state", "new");
  EXPECT_FALSE(PlatformUserDefaults::getInstance()->synchronize());
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("cannot be kept aside"), std::string::npos) << logged;
  relaunch();
  EXPECT_EQ(readFile(settingsFile()), "damaged");
  EXPECT_EQ(readFile(settingsFile() + ".damaged-1000"), "older");
}

// A folder in the settings file's place is left alone: nothing can be stored, and each
// write says so.
TEST_F(UserDefaultTest, AFolderInPlaceOfTheSettingsIsLeftAlone) {
  writeFile(settingsFile() + "/inside.txt", "keep");
  testing::internal::CaptureStdout();
  UserDefault::getInstance()->setStringForKey("state", "new");
  EXPECT_FALSE(PlatformUserDefaults::getInstance()->synchronize());
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find(settingsFile() + ": it is a folder"), std::string::npos) << logged;
  EXPECT_EQ(readFile(settingsFile() + "/inside.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(settingsFile() + ".damaged-1"));
}

TEST_F(UserDefaultTest, FailureBetweenWriteAndRenameKeepsTheOldFile) {
  UserDefault* defaults = UserDefault::getInstance();
  defaults->setStringForKey("state", "old");
  defaults->flush();
  std::string before = readFile(settingsFile());

  std::string temporary;
  kite::setAtomicWriteHookForTesting([&](const std::string& path) {
    temporary = path;
    EXPECT_TRUE(std::filesystem::exists(path)) << "written before the rename";
    EXPECT_NE(readFile(path).find("new"), std::string::npos);
    return false;
  });
  defaults->setStringForKey("state", "new");
  EXPECT_FALSE(PlatformUserDefaults::getInstance()->synchronize());
  EXPECT_EQ(readFile(settingsFile()), before);
  EXPECT_FALSE(temporary.empty());
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_TRUE(temporaryFiles().empty());

  kite::setAtomicWriteHookForTesting(nullptr);
  EXPECT_TRUE(PlatformUserDefaults::getInstance()->synchronize()) << "still pending";
  relaunch();
  EXPECT_EQ(UserDefault::getInstance()->getStringForKey("state"), "new");
}

std::string payloadFor(int generation) {
  return std::string(200000, char('a' + generation % 26)) + std::to_string(generation);
}

// A child process rewrites the settings a few times, reporting each completed flush through
// a pipe, and dies inside its next flush: stopped by the file size limit part-way through the
// bytes (even rounds, at a random size), or killed while it waits in the test hook just
// before the rename (odd rounds). The file left behind must always be complete and hold the
// last generation reported as flushed. A write killed in the hook leaves its temporary file,
// named by then; one cut in its bytes leaves one only where the file system has no unnamed
// files. The next load clears them.
TEST_F(UserDefaultTest, KilledWritersLeaveACompleteFile) {
  UserDefault* defaults = UserDefault::getInstance();
  defaults->setIntegerForKey("generation", 0);
  defaults->setStringForKey("payload", payloadFor(0));
  defaults->flush();
  const size_t fileSize = readFile(settingsFile()).size();

  std::mt19937 random(20240607);
  int lastGeneration = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool cutInTheBytes = round % 2 == 0;
    const int completeFlushes = 1 + int(random() % 3);
    const rlim_t cut = 1 + random() % (fileSize - 1);
    const size_t leftBefore = temporaryFiles().size();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = test::forkSingleThreaded("the settings writer");
    if (child < 0) {
      close(report[0]);
      close(report[1]);
      return;
    }
    if (child == 0) {
      close(report[0]);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      // The program catches SIGXFSZ (app/main.cpp), so that a write past the limit fails
      // instead; this writer must be cut by the signal in the middle of its bytes.
      signal(SIGXFSZ, SIG_DFL);
      int generation = lastGeneration;
      auto flush = [&] {
        ++generation;
        defaults->setIntegerForKey("generation", generation);
        defaults->setStringForKey("payload", payloadFor(generation));
        defaults->flush();
      };
      for (int i = 0; i < completeFlushes; ++i) {
        flush();
        if (write(report[1], &generation, sizeof generation) != sizeof generation) _exit(1);
      }
      if (cutInTheBytes) {
        // A write past the limit raises SIGXFSZ, which ends the process there.
        const rlimit limit{cut, cut};
        setrlimit(RLIMIT_FSIZE, &limit);
      } else {
        kite::setAtomicWriteHookForTesting([&](const std::string&) {
          const int paused = -1;
          if (write(report[1], &paused, sizeof paused) == sizeof paused) {
            for (;;) pause();
          }
          return false;
        });
      }
      flush();
      _exit(0);  // the write was not interrupted
    }
    close(report[1]);
    int reported = lastGeneration;
    bool paused = false;
    for (int value = 0;;) {
      pollfd ready{report[0], POLLIN, 0};
      if (poll(&ready, 1, int(std::chrono::milliseconds(test::kHangGuard).count())) != 1 ||
          read(report[0], &value, sizeof value) != ssize_t(sizeof value)) {
        break;
      }
      if (value >= 0) {
        reported = value;
      } else {
        paused = true;
        kill(child, SIGKILL);
      }
    }
    close(report[0]);
    const int status = test::waitForChild(child, "the settings writer");
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished its write";
    if (cutInTheBytes) {
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ) << "stopped at " << cut << " bytes";
    } else {
      EXPECT_TRUE(paused) << "the writer never reached the rename";
    }
    EXPECT_EQ(reported, lastGeneration + completeFlushes);
    const size_t left = temporaryFiles().size() - leftBefore;
    if (cutInTheBytes) {
      EXPECT_LE(left, 1u);
    } else {
      EXPECT_EQ(left, 1u) << "the kill interrupted no write";
    }

    std::string text = readFile(settingsFile());
    Value root;
    ASSERT_TRUE(kite::readPropertyList(text.data(), text.size(), &root))
        << text.size() << " bytes left of " << fileSize;
    const kite::ValueMap& map = root.asValueMap();
    int generation = map.at("generation").asInt();
    EXPECT_GE(generation, reported) << "a reported flush was lost";
    // The kill lands inside the next flush, before its rename: that flush never lands.
    EXPECT_LE(generation, reported) << "the killed flush landed";
    EXPECT_EQ(map.at("payload").asString(), payloadFor(generation));
    lastGeneration = generation;
  }

  relaunch();
  EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("generation"), lastGeneration);
  EXPECT_TRUE(temporaryFiles().empty()) << "leftovers of killed writes are cleared at load";
  EXPECT_GE(lastGeneration, 10);
}

}  // namespace
