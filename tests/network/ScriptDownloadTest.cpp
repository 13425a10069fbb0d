// A script run by the program downloads from the loopback servers and makes XMLHttpRequest
// calls, as the game's update logic does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/base/FileUtilsEx.h"
#include "network/NetworkTestSupport.h"
#include "network/RangedFileServer.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;

// This reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string scriptTestRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ScriptDownloadTest, AScriptDownloadsAndRequests) {
  test::RangedFileServer files;
  const std::string small = test::RangedFileServer::pattern(20000, 21);
  const std::string large = test::RangedFileServer::pattern(6000000, 22);
  files.setFile("small.bin", small);
  files.setFile("large.bin", large);
  test::HttpPeer web(false);
  web.server().Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
    response.set_header("X-Reply", "done");
    response.set_content("hello " + request.get_header_value("X-Asked"), "text/plain");
  });
  web.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.body, "application/octet-stream");
  });
  web.start();

  // The process id keeps the folder apart from other test processes running at the same time, and
  // remove_all clears anything left by an earlier run.
  const fs::path dir =
      fs::temp_directory_path() / ("tavrin-script-download-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "writable");
  // The script receives the server URLs and the expected MD5 sums as Lua globals written ahead of
  // the script's text.
  const std::string header = "FILES = '" + files.url("") + "'\nWEB = '" + web.url("") +
                             "'\nSMALL_MD5 = '" + FileUtilsEx::commonMd5(small) +
                             "'\nLARGE_MD5 = '" + FileUtilsEx::commonMd5(large) + "'\n";
  {
    std::ofstream script(dir / "download.lua");
    script << header
           << scriptTestRead(test::sourcePath("tests/network/scripts/download_and_xhr.lua"));
  }
  // Paths are single-quoted for the shell. ALSOFT_DRIVERS=null gives OpenAL Soft its null backend,
  // the hang guard's count becomes the program's --timeout, and stdout and stderr both go to
  // out.txt.
  const std::string command =
      "ALSOFT_DRIVERS=null '" + test::programPath() + "' --headless --bundle '" + dir.string() +
      "/' --writable '" + (dir / "writable").string() + "/' --script '" +
      (dir / "download.lua").string() + "' --timeout " + std::to_string(test::kHangGuard.count()) +
      " >'" + (dir / "out.txt").string() + "' 2>&1";
  const int status = test::runCommand(command).status;
  // The program's output is printed only when the exit check fails.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scriptTestRead(dir / "out.txt");
  EXPECT_NE(scriptTestRead(dir / "out.txt").find("downloads and requests done"), std::string::npos);
  // The large file must arrive byte for byte under the writable folder, at the path the script
  // chose.
  EXPECT_TRUE(scriptTestRead(dir / "writable/dl/sub/large.bin") == large);
  EXPECT_EQ(files.requests("GET").size(), 4u);  // one part and three
  fs::remove_all(dir);
}

}  // namespace
