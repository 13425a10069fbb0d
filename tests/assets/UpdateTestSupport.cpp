/*
 * Builds the loopback update server, the fixture of the manager tests and three file helpers.
 * UpdateServer's constructor registers every route before starting the LoopbackServer, and the
 * slow route's provider polls `_stopping`, which the destructor sets. UpdateTest::SetUp installs
 * the Lua modules before the shell starts, trusts the test authority and generates the packages.
 * TearDown aborts updates and pumps the main thread before clearing the authority and tearing the
 * shell down. makeManager's callbacks append to `_events`, which updateAndWait lets fill by
 * pumping until the download ends.
 */
#include "UpdateTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "extensions/scripting/LuaExtensionModules.h"
#include "kite/network/TransferSettings.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"

namespace test {

namespace fs = std::filesystem;

UpdateServer::UpdateServer(bool https) : _server(https) {
  _server.on("/version", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(version, "text/plain");
  });
  _server.on("/pkg.zip", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(package, "application/zip");
  });
  _server.on("/slow.zip", [this](const httplib::Request&, httplib::Response& response) {
    // Each call waits up to ten 10 ms sleeps, checking `_stopping` between them, so a call lasts
    // about 100 ms unless the server is stopping. Returning false ends the response early.
    response.set_content_provider(600 * 1024, "application/zip",
                                  [this](size_t offset, size_t, httplib::DataSink& sink) {
                                    for (int i = 0; i < 10 && !_stopping; ++i) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                    }
                                    if (_stopping) return false;
                                    // At offset 0 the block is 1024 bytes and after that a single
                                    // byte, so reaching the announced 614400 bytes would take
                                    // 613376 more calls of about 100 ms each.
                                    const std::string block(offset == 0 ? 1024 : 1, 's');
                                    sink.write(block.data(), block.size());
                                    return true;
                                  });
  });
  _server.on("/missing.zip", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such package", "text/plain");
  });
  _server.on("/drop.zip", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(100000, "application/zip",
                                  [](size_t offset, size_t, httplib::DataSink& sink) {
                                    // The first call, at offset 0, writes 10000 bytes. The next
                                    // sees offset 10000 and returns false, so the client gets
                                    // 10000 of the 100000 announced bytes.
                                    if (offset >= 10000) return false;
                                    const std::string block(10000, 'd');
                                    sink.write(block.data(), block.size());
                                    return true;
                                  });
  });
  _server.on("/bigversion", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(70 * 1024, '1'), "text/plain");
  });
  _server.on("/redirect.zip", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("ftp://127.0.0.1/pkg.zip");
  });
  _server.start();
}

// The body runs before `_server` is destroyed, so a slow transfer still in progress sees the flag
// within one 10 ms sleep and stops.
UpdateServer::~UpdateServer() { _stopping = true; }

void UpdateTest::SetUp() {
  installExtensionLuaModules();
  ShellTest::SetUp();
  kite::network::setCertificateAuthorityFile(testCertificates().caFile);
  _packages = _root + "packages/";
  const std::string command = test::python3Path() + " '" +
                              test::sourcePath("tools/fixtures/make_update_packages.py") + "' '" +
                              _packages + "' 2>&1";
  const CommandRun run = runCommand(command);
  ASSERT_EQ(run.status, 0) << run.output;
  fs::create_directories(storage());
}

void UpdateTest::TearDown() {
  kite::extension::AssetsManager::abortAllUpdates();
  // The condition never holds, so this runs the main thread for the full 0.05 s and lets the
  // abort's notices run before the certificate setting and the shell go away.
  pumpUntil([] { return false; }, 0.05);
  kite::network::setCertificateAuthorityFile("");
  ShellTest::TearDown();
}

std::string UpdateTest::packageBytes(const std::string& name) const {
  return readFileBytes(_packages + name);
}

kite::extension::AssetsManager* UpdateTest::makeManager(const std::string& packageUrl,
                                                        const std::string& versionUrl) {
  return kite::extension::AssetsManager::create(
      packageUrl.c_str(), versionUrl.c_str(), storage().c_str(),
      [this](int code) { _events.push_back("error " + std::to_string(code)); },
      [this](int percent) { _events.push_back("progress " + std::to_string(percent)); },
      [this] { _events.push_back("success"); });
}

bool UpdateTest::updateAndWait(kite::extension::AssetsManager* manager) {
  manager->update();
  return pumpUntil([manager] { return !manager->isDownloading(); });
}

std::map<std::string, std::string> snapshotTree(const std::string& folder,
                                                const std::vector<std::string>& skip) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  // The error_code forms keep a missing or unreadable folder from throwing. The loop just stops
  // and returns whatever was recorded, possibly an empty map.
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = fs::relative(it->path(), folder).string();
    if (std::find(skip.begin(), skip.end(), relative) != skip.end()) {
      // Entries in `skip` are matched by their whole relative path, such as "sub/x". A skipped
      // folder is not entered, so nothing below it is recorded.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // symlink_status describes the link itself, so a link to a folder is stored as "link <target>"
    // and not as "folder".
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      tree[relative] = "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      tree[relative] = "folder";
    } else {
      tree[relative] = "file " + readFileBytes(it->path().string());
    }
  }
  return tree;
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty string, with no error.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace test
