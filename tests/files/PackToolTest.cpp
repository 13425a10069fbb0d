/*
 * Runs the packing tool built in this tree as a child process and checks its output through the
 * file layer. Each packed file, whether scrambled, enciphered or both, must differ from its source
 * on disk yet read back as the original through _files, and the tool's --decode must restore it
 * too. Other tests show that an enciphered file decodes only at the path it was packed for, that
 * environment variables replace the build's keys, and which exit codes bad command lines get.
 * SetUp skips every test when the tool has not been built.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "kite/base/BuildSettings.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"

namespace {

// The packing tool of this build tree.
std::string packTool() { return test::buildPath("tools/tavrin-pack"); }

// Runs the tool with extra environment variables ("NAME=value"); its exit code.
int run(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) {
  arguments.insert(arguments.begin(), packTool());
  // A variable's first setting is the one a program reads.
  std::vector<std::string> variables(environment);
  // The test's own environment follows the extra settings, so a TAVRIN_RESOURCE_KEY given here
  // wins over an inherited one.
  for (std::string& variable : test::currentEnvironment()) variables.push_back(std::move(variable));
  const pid_t child = test::startTied(arguments, variables);
  EXPECT_GT(child, 0) << "cannot start " << packTool();
  const int status = child > 0 ? test::waitForChild(child, "the packing tool") : -1;
  // A tool ended by a signal yields -1 rather than an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PackToolTest : public test::FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    if (!std::filesystem::exists(packTool())) GTEST_SKIP() << "no tool at " << packTool();
    // This runs after the base SetUp, so the key settings it makes are in place before any test
    // packs or reads.
    useBuildKeys();
  }
};

TEST_F(PackToolTest, PackedFilesReadAsTheOriginal) {
  std::string script = "-- game script\nprint('hello from the bundle')\n";
  std::string source = writeFile("source/Main.lua", script);
  std::string large(10000, 'L');
  std::string largeSource = writeFile("source/big.png", large);

  struct Case {
    std::vector<std::string> options;
    std::string input;
    const char* storedAs;
  } cases[] = {
      {{"--scramble"}, source, "LuaScript/scrambled.lua"},
      {{"--encipher"}, source, "LuaScript/Main.lua"},
      {{"--scramble", "--encipher"}, source, "LuaScript/both.lua"},
      {{"--scramble", "--encipher"}, largeSource, "Image/big.png"},
  };
  for (const Case& c : cases) {
    std::string output = bundlePath(c.storedAs);
    std::filesystem::create_directories(std::filesystem::path(output).parent_path());
    std::vector<std::string> arguments = c.options;
    arguments.push_back(c.input);
    arguments.push_back(output);
    ASSERT_EQ(run(arguments), 0) << c.storedAs;
    std::string original = c.input == source ? script : large;
    // The bytes on disk must differ from the source, which shows that a layer was applied.
    EXPECT_NE(readFile(output), original) << c.storedAs;
    // Reading by the bundle-relative name must undo every layer the options asked for.
    EXPECT_EQ(test::toString(_files->getDataFromFile(c.storedAs)), original) << c.storedAs;

    std::string decoded = _root + "decoded";
    // --decode writes the plain bytes to a path that every case reuses, overwriting the previous
    // case's output.
    ASSERT_EQ(run({"--decode", output, decoded}), 0) << c.storedAs;
    EXPECT_EQ(readFile(decoded), original) << c.storedAs;
  }
}

TEST_F(PackToolTest, KeyFollowsTheReadPath) {
  std::string source = writeFile("source/a.lua", "return 1\n");
  // Packed elsewhere, for the path it will be read from.
  std::string packed = _root + "out.bin";
  // --path names where the file will be read from, because the key follows that path and not the
  // place the tool writes to.
  ASSERT_EQ(run({"--encipher", "--path", bundlePath("Config/Config.lua"), source, packed}), 0);
  writeFile(bundlePath("Config/Config.lua"), readFile(packed));
  EXPECT_EQ(_files->getStringFromFile("Config/Config.lua"), "return 1\n");
  writeFile(bundlePath("Config/Other.lua"), readFile(packed));
  // The same bytes under another name do not decode, and reading them answers an empty string.
  EXPECT_EQ(_files->getStringFromFile("Config/Other.lua"), "");
}

TEST_F(PackToolTest, EnvironmentReplacesTheBuildKeys) {
  std::string source = writeFile("source/a.txt", "scrambled under another key");
  std::string output = bundlePath("a.txt");
  ASSERT_EQ(run({"--scramble", source, output}, {"TAVRIN_RESOURCE_KEY=AnotherK9"}), 0);
  // Under the build's key the file is not recognised, and reading it answers the stored bytes
  // unchanged.
  EXPECT_EQ(_files->getStringFromFile("a.txt"), readFile(output)) << "not this build's key";
  kite::FileUtils::setResourceCodeKey("AnotherK9");
  EXPECT_EQ(_files->getStringFromFile("a.txt"), "scrambled under another key");

  // A header of the wrong length is ignored, with a log line that does not show it.
  const test::CommandRun tool = test::runCommand(
      "TAVRIN_RESOURCE_SMALL_HEADER=short6 " + packTool() + " --scramble " + source + " " + output);
  ASSERT_EQ(tool.status, 0) << tool.output;
  const std::string& logged = tool.output;
  EXPECT_NE(logged.find("TAVRIN_RESOURCE_SMALL_HEADER ignored"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("short6"), std::string::npos) << logged;
  // The key setting is static, so it is restored for later tests; the file now reads plain because
  // the second run, given no key variable, scrambled it under the build's key.
  kite::FileUtils::setResourceCodeKey(kite::build::resourceCodeKey());
  EXPECT_EQ(_files->getStringFromFile("a.txt"), "scrambled under another key");
}

TEST_F(PackToolTest, RejectsBadCommandLines) {
  std::string source = writeFile("source/a.lua", "x");
  // Usage errors exit with 2: no arguments, no layer, --decode beside a layer, or an unknown
  // option.
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(run({source, _root + "out"}), 2) << "no layer asked for";
  EXPECT_EQ(run({"--decode", "--scramble", source, _root + "out"}), 2);
  EXPECT_EQ(run({"--bogus", source, _root + "out"}), 2);
  // A missing or empty input exits with 1.
  EXPECT_EQ(run({"--scramble", _root + "missing", _root + "out"}), 1);
  std::string empty = writeFile("source/empty", "");
  EXPECT_EQ(run({"--encipher", empty, _root + "out"}), 1);
}

}  // namespace
