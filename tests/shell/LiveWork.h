#pragma once

// Peers that keep work under way until the program under test ends it: for the tests of the
// program's end, in a program run (ExitDuringWorkTest) and in process (tests/end).
#include <string>

#include "ShellTestSupport.h"

namespace test {

// A loopback HTTP server whose answers do not come while the test runs: /package.zip announces
// 100000 bytes, sends the first 10000 and then a byte every 100 ms, which keeps the transfer
// alive; /hold takes the request and holds its answer. What is held is let go when the server
// goes.
class HoldingServer {
 public:
  HoldingServer();
  ~HoldingServer();
  std::string url(const std::string& path) const { return _server.url(path); }
  size_t requests(const std::string& path) const { return _server.requests(path).size(); }

 private:
  Gate _gone;              // open once the server goes
  LoopbackServer _server;  // last: its handlers use the gate
};

// A client of a debug console on a loopback port, connected once the console has sent its
// prompt; closed when the object goes.
class ConsoleClient {
 public:
  explicit ConsoleClient(int port);
  ~ConsoleClient();
  ConsoleClient(const ConsoleClient&) = delete;
  ConsoleClient& operator=(const ConsoleClient&) = delete;
  bool connected() const { return _connected; }
  // Whether the console has closed the connection: reads what is left until the end of the
  // stream, waiting at most the hang guard for it.
  bool closedByTheConsole();

 private:
  int _fd = -1;
  bool _connected = false;
};

}  // namespace test
