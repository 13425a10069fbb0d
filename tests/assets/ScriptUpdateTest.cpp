// A script run by the program updates through "cc.AssetsManager" and its Lua delegate, and a
// run that quits in the middle of a slow download ends at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "UpdateTestSupport.h"
#include "kite/network/TransferSettings.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;

// Runs the program on the update script. Once it prints `promptlyAfter` (when given), it
// must end within the prompt bound.
test::CommandRun runUpdateScript(const fs::path& dir, const std::string& header,
                                 const std::string& promptlyAfter = "") {
  fs::create_directories(dir / "writable" / "update");
  {
    std::ofstream script(dir / "update.lua");
    script << header << test::readFileBytes(test::sourcePath("tests/assets/scripts/update.lua"));
  }
  const std::string command = "ALSOFT_DRIVERS=null '" + test::programPath() +
                              "' --headless --bundle '" + dir.string() + "/' --writable '" +
                              (dir / "writable").string() + "/' --script '" +
                              (dir / "update.lua").string() + "' --timeout 300 2>&1";
  return test::runCommand(command, promptlyAfter);
}

TEST(ScriptUpdateTest, AScriptUpdatesThroughItsDelegateAndQuitsDuringADownload) {
  test::UpdateServer server(false);
  const std::string packages =
      fs::temp_directory_path() / ("tavrin-script-packages-" + std::to_string(::getpid()));
  const test::CommandRun made = test::runCommand(
      test::python3Path() + " '" + test::sourcePath("tools/fixtures/make_update_packages.py") +
      "' '" + packages + "' 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  server.package = test::readFileBytes(packages + "/normal.zip");
  fs::remove_all(packages);

  const fs::path dir =
      fs::temp_directory_path() / ("tavrin-script-update-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string storage = (dir / "writable" / "update").string() + "/";
  test::CommandRun run =
      runUpdateScript(dir, "PACKAGE = '" + server.url("/pkg.zip") + "'\nVERSION = '" +
                               server.url("/version") + "'\nSTORAGE = '" + storage + "'\n");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  EXPECT_NE(run.output.find("update done"), std::string::npos) << run.output;
  EXPECT_EQ(test::readFileBytes(storage + "a.txt"), "new a\n");
  EXPECT_EQ(server.requests("/pkg.zip"), 1u);

  // The slow package never ends; leaving the program stops it, before the run's time-out
  // (which would end it with status 1).
  fs::remove_all(dir);
  run = runUpdateScript(dir,
                        "PACKAGE = '" + server.url("/slow.zip") +
                            "'\nVERSION = 'default'\nSTORAGE = '" + storage +
                            "'\nQUIT_DURING_DOWNLOAD = true\n",
                        "quitting during the download");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  EXPECT_NE(run.output.find("quitting during the download"), std::string::npos) << run.output;
  fs::remove_all(dir);
}

}  // namespace
