#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/ShellTestSupport.h"

namespace test {

// A Lua engine with the "cc" classes and the game core's (MFDownloader, FileUtilsEx), a
// temporary bundle and writable folder, and the test certificate authority trusted by every
// transfer. The HTTP client and the download manager are destroyed afterwards.
class NetworkTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The strings of the global Lua array `name` (numbers and booleans as text).
  std::vector<std::string> luaStrings(const char* name);
  // Runs main-thread updates until the Lua expression is true; false after the hang guard.
  bool pumpUntilLua(const std::string& expression);
  std::string writable() const { return _root + "writable/"; }
};

// A cpp-httplib server (HTTP, or HTTPS with the test certificates for "localhost") on a free
// loopback port, with the handlers the test installs on `server()`. Records every request.
class HttpPeer {
 public:
  struct Seen {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
  };

  explicit HttpPeer(bool https = false);
  ~HttpPeer();
  httplib::Server& server() { return *_server; }
  void start();
  std::string url(const std::string& path) const;
  // The requests answered so far. A request is written down after its answer has gone out,
  // so a client can hold the answer a moment before the request is here.
  std::vector<Seen> seen() const;
  // The requests answered, once there are at least `count` of them.
  std::vector<Seen> seenAtLeast(size_t count) const;

 private:
  bool _https;
  std::unique_ptr<httplib::Server> _server;
  std::unique_ptr<ServerThread> _serving;
  int _port = 0;
  mutable std::mutex _mutex;
  std::vector<Seen> _seen;
};

// Gzip bytes of a text (zlib's deflate with a gzip header).
std::string gzipped(const std::string& text);

}  // namespace test
