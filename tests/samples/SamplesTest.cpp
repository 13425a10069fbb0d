// The sample games of samples/ and the guide's finished game, each run by the program
// headless as a user runs it (from the source folder, the bundle named by a relative path,
// without ALSOFT_DRIVERS), its output read line by line and its last frame compared with a
// reference picture. Frames step by a fixed time, so that where actions and falling bodies are
// after a number of frames is the same on every run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "netcore/NetTestSupport.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"
#include "support/RgbaImage.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
  const char* name;
  int frames;  // enough for every action and transition to have ended, and bodies to rest
};

const Sample kSamples[] = {
    {"first-game", 60}, {"input", 150},   {"text", 60},        {"widgets", 60},
    {"sound", 150},     {"physics", 240}, {"bitmap-font", 30},
};

// An engine log line that reports nothing wrong.
bool isQuietLogLine(const std::string& line) {
  if (line.rfind("kite: ", 0) != 0) return false;
  std::string lower = line;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"error", "warn", "fail", "cannot", "invalid", "missing", "no font"}) {
    if (lower.find(word) != std::string::npos) return false;
  }
  return true;
}

class SamplesTest : public ::testing::TestWithParam<Sample> {};

TEST_P(SamplesTest, RunsHeadlessAndShowsItsScene) {
  const Sample& sample = GetParam();
  const fs::path dir = test::scratchDir();
  const fs::path picture = dir / "frame.png";
  const std::string command =
      "cd '" + test::sourcePath("") + "' && env -u ALSOFT_DRIVERS '" + test::programPath() +
      "' --headless --bundle samples/" + sample.name + "/ --writable '" +
      (dir / "writable").string() + "/' --fixed-step --frames " + std::to_string(sample.frames) +
      " --screenshot '" + picture.string() + "' >'" + (dir / "log").string() + "' 2>&1";
  const int status = test::runCommand(command).status;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  // A healthy run prints the engine's own lines and nothing else: no line of a library, no
  // warning, no error (a script error would be one).
  std::ifstream log(dir / "log");
  for (std::string line; std::getline(log, line);) {
    EXPECT_TRUE(isQuietLogLine(line)) << line;
  }

  test::RgbaImage image;
  std::string error;
  ASSERT_TRUE(test::readPng(picture.string(), image, &error)) << error;
  std::string golden = std::string("samples_") + sample.name;
  for (char& c : golden) {
    if (c == '-') c = '_';
  }
  EXPECT_TRUE(test::matchesGolden(image, golden, 3));
}

INSTANTIATE_TEST_SUITE_P(Samples, SamplesTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

std::string fileText(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The guide's code blocks marked with a file (of the finished game, or of a test that runs the
// guide's other examples) are that file, word for word, and those marked as a part of one
// appear in it as they are: the code CI runs is the code the guide shows.
TEST(GuideTest, ItsCodeBlocksAreTheFinishedGamesFiles) {
  const fs::path source(test::sourcePath(""));
  const std::string guide = fileText(source / "docs" / "guide.md");
  ASSERT_FALSE(guide.empty());
  int files = 0;
  int parts = 0;
  for (size_t at = guide.find("<!-- "); at != std::string::npos; at = guide.find("<!-- ", at + 1)) {
    const size_t end = guide.find(" -->", at);
    ASSERT_NE(end, std::string::npos);
    const std::string marker = guide.substr(at + 5, end - at - 5);
    const bool whole = marker.rfind("file: ", 0) == 0;
    const bool part = marker.rfind("part of: ", 0) == 0;
    if (!whole && !part) continue;
    const std::string name = marker.substr(whole ? 6 : 9);
    const size_t open = guide.find("```", end);
    const size_t bodyStart = guide.find('\n', open) + 1;
    const size_t close = guide.find("\n```", bodyStart);
    ASSERT_NE(close, std::string::npos) << name;
    const std::string block = guide.substr(bodyStart, close + 1 - bodyStart);
    const std::string file = fileText(source / name);
    ASSERT_FALSE(file.empty()) << name;
    if (whole) {
      EXPECT_EQ(block, file) << name;
      ++files;
    } else {
      EXPECT_NE(file.find(block), std::string::npos) << name << ":\n" << block;
      ++parts;
    }
  }
  EXPECT_EQ(files, 6);
  EXPECT_GE(parts, 10);
}

// The guide's game in several files (tests/samples/guide-bundle/), run as a user runs it: what
// its module answers, the chunk names its errors show, the shell's line for an event no handler
// hears, and its own quitting, each as the guide's sections 2 and 10 say.
// The lines of `text` that start with `prefix`, without it.
std::vector<std::string> linesAfter(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

TEST(GuideBundleTest, ModulesErrorsAndQuittingAreAsTheGuideSays) {
  using testing::HasSubstr;
  using testing::MatchesRegex;
  const fs::path dir = test::scratchDir();
  const fs::path writable = dir / "writable";
  // The game quits after its third frame; the frame limit only bounds a run that does not.
  const std::string command = "cd '" + test::sourcePath("") + "' && '" + test::programPath() +
                              "' --headless --bundle tests/samples/guide-bundle/ --writable '" +
                              writable.string() + "/' --fixed-step --frames 600 >'" +
                              (dir / "log").string() + "' 2>&1";
  const int status = test::runCommand(command).status;
  const std::string log = fileText(dir / "log");
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;

  EXPECT_THAT(log, HasSubstr("coins 20\n"));
  // The same name answers the same value; another spelling of it runs the file again.
  EXPECT_THAT(log, HasSubstr("again true\n"));
  EXPECT_THAT(log, HasSubstr("other spelling false\n"));
  EXPECT_THAT(log, HasSubstr("module error: [string \"ui/shop.lua\"]:5: attempt to index"));
  const auto mainErrors = linesAfter(log, "main error: ");
  ASSERT_EQ(mainErrors.size(), 1u) << log;
  EXPECT_THAT(mainErrors[0], MatchesRegex(".*/LuaScript/Main\\.lua:12: from Main\\.lua"));

  // endToLua only asks: the function that called it runs on, and the program ends at the
  // director's next loop, with no frame after the one that called it.
  EXPECT_THAT(log, HasSubstr("frame 3\nafter endToLua\n"));
  const auto frames = linesAfter(log, "frame ");
  ASSERT_FALSE(frames.empty()) << log;
  EXPECT_EQ(frames.back(), "3") << log;
  // The setting stored just before is in the settings file.
  const std::string settings = fileText(writable / "UserDefaults.plist");
  EXPECT_THAT(settings, HasSubstr("<key>best</key>")) << settings;
  EXPECT_THAT(settings, HasSubstr("120")) << settings;

  // The game registers no shell handler: its start-up event is dropped with the line the
  // guide quotes.
  const std::string guide = fileText(fs::path(test::sourcePath("")) / "docs" / "guide.md");
  bool quoted = false;
  for (const std::string& line : linesAfter(log, "kite: IOSGameShellCom, scriptHandler == nil")) {
    quoted =
        quoted || guide.find("IOSGameShellCom, scriptHandler == nil" + line) != std::string::npos;
  }
  EXPECT_TRUE(quoted) << log;
}

// Prints what the program wrote so far when the test has failed, whichever step failed.
class OutputOnFailure {
 public:
  explicit OutputOnFailure(const test::ChildProcess& program) : _program(program) {}
  ~OutputOnFailure() {
    if (!::testing::Test::HasFailure()) return;
    std::cout << "The game's output:\n";
    for (const std::string& line : _program.lines()) std::cout << line << '\n';
    std::cout.flush();
  }
  OutputOnFailure(const OutputOnFailure&) = delete;
  OutputOnFailure& operator=(const OutputOnFailure&) = delete;

 private:
  const test::ChildProcess& _program;
};

// The guide's online game (samples/online/) and its server, run as the guide says: the game
// starts before its server and is refused, connects once the server is up and trades one
// message each way, and comes back by itself after the server restarts. The port is held for
// the whole test, so that nothing else takes it while no server listens there.
TEST(OnlineGameTest, PlaysThroughARefusalAndAServerRestart) {
  const std::string source = test::sourcePath("");
  const test::HeldPort held;
  ASSERT_NE(held.port(), 0);
  const std::string port = std::to_string(held.port());
  const fs::path dir = test::scratchDir();
  test::ChildProcess game;
  const OutputOnFailure shown(game);
  // The game never ends by itself: the frame limit (10 minutes at 60 frames a second) only
  // bounds a run the test loses track of.
  ASSERT_TRUE(
      game.start({test::programPath(), "--headless", "--bundle", "samples/online/", "--writable",
                  (dir / "writable").string() + "/", "--fixed-step", "--frames", "36000"},
                 source, {"ONLINE_PORT=" + port}));
  EXPECT_NE(game.waitForLine("online: connect refused"), "");

  const auto startServer = [&](test::ChildProcess& server) {
    ASSERT_TRUE(
        server.start({test::python3Path(), "-u", "samples/online/server.py", port}, source));
    ASSERT_EQ(server.waitForLine("listening on"), "listening on 127.0.0.1:" + port);
  };
  {
    test::ChildProcess server;
    startServer(server);
    EXPECT_NE(game.waitForLine("online: connected"), "");
    EXPECT_EQ(server.waitForLine("hello from"), "hello from Ada");
    EXPECT_EQ(game.waitForLine("online: Welcome"), "online: Welcome, Ada (hello number 1)");
  }
  // The server is gone: the game hears the close, then is refused until it is back.
  EXPECT_NE(game.waitForLine("online: connection closed"), "");
  EXPECT_NE(game.waitForLine("online: connect refused"), "");
  test::ChildProcess restarted;
  startServer(restarted);
  EXPECT_NE(game.waitForLine("online: connected"), "");
  EXPECT_EQ(restarted.waitForLine("hello from"), "hello from Ada");
  EXPECT_EQ(game.waitForLine("online: Welcome"), "online: Welcome, Ada (hello number 1)");

  // The launch order: the loading screen closes before the first scene runs. No script error,
  // and no message went out unsent.
  const std::vector<std::string>& lines = game.lines();
  const auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  EXPECT_LT(at("online: loading screen closed"), at("online: scene entered"));
  EXPECT_LT(at("online: scene entered"), static_cast<long>(lines.size()));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("LUA ERROR"), std::string::npos) << line;
    EXPECT_EQ(line.find("not sent"), std::string::npos) << line;
  }
}

}  // namespace
