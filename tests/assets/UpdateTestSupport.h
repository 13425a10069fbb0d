#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "extensions/assets-manager/AssetsManager.h"
#include "shell/ShellTestSupport.h"

namespace test {

// The update server of the update-package tests: a loopback HTTP or HTTPS peer (cpp-httplib,
// the test certificates) with the routes
//   /version         the text of `version`
//   /pkg.zip         the bytes of `package`
//   /slow.zip        600 KiB announced, 1 KiB sent, then a byte every 100 ms (it never
//                    ends within a test: only a client that stops it ends it)
//   /missing.zip     404
//   /drop.zip        100000 bytes announced, the connection closed after 10000
//   /bigversion      a version text of 70 KiB
//   /redirect.zip    a redirect to an ftp:// address
// and counts the requests of each route.
class UpdateServer {
 public:
  explicit UpdateServer(bool https);
  ~UpdateServer();
  std::string url(const std::string& path) const { return _server.url(path); }
  size_t requests(const std::string& path) const { return _server.requests(path).size(); }

  std::string version = "1.0.1";
  std::string package;

 private:
  LoopbackServer _server;
  std::atomic<bool> _stopping{false};
};

// A manager test: a temporary writable folder (with "update/" as the storage folder), the
// packages of tools/fixtures/make_update_packages.py in `_packages`, the test certificate
// authority trusted, and a manager whose create() callbacks record "progress N", "error N"
// and "success" in `_events`.
class UpdateTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string packageBytes(const std::string& name) const;
  // An autoreleased manager recording into _events.
  kite::extension::AssetsManager* makeManager(const std::string& packageUrl,
                                              const std::string& versionUrl);
  // Starts an update and runs the main thread until it has ended and its notices ran.
  bool updateAndWait(kite::extension::AssetsManager* manager);
  std::string storage() const { return writable() + "update/"; }
  std::string writable() const { return _root + "writable/"; }

  std::string _packages;
  std::vector<std::string> _events;
};

// Every file, folder and link below a folder: relative path → kind and content (a file's
// bytes, a link's target), without the names in `skip`.
std::map<std::string, std::string> snapshotTree(const std::string& folder,
                                                const std::vector<std::string>& skip = {});
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace test
