// The guide's game in several files (tests/samples/guide-bundle/), run by the program headless
// as a user runs it: what its module answers, the chunk names its errors show, the shell's
// line for an event no handler hears, and its own quitting, each as the guide says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchDir.h"
#include "support/SourcePath.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::MatchesRegex;

std::string fileText(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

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
  const fs::path dir = test::scratchDir();
  const fs::path writable = dir / "writable";
  // The game quits after its third frame; the frame limit only bounds a run that does not.
  const std::string command = "cd '" + test::sourcePath("") + "' && '" + test::programPath() +
                              "' --headless --bundle tests/samples/guide-bundle/ --writable '" +
                              writable.string() + "/' --fixed-step --frames 600 >'" +
                              (dir / "log").string() + "' 2>&1";
  const int status = std::system(command.c_str());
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

}  // namespace
