#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LoopbackPorts.h"
#include "support/Waits.h"

class CFData;

namespace test {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const CFData* data);

// A message body with id 1001 and the fields int 7, "abc", true and long -2.
inline const Bytes kFixtureBody = {0x03, 0xE9, 0x00, 0x00, 0x00, 0x07, 0x00, 0x03, 0x61, 0x62,
                                   0x63, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
// "03 E9 00 ..." in upper case.
std::string hex(const Bytes& bytes);

// Clears the autorelease pool after each test, as the end of a frame would.
class PooledTest : public testing::Test {
 protected:
  void TearDown() override;
};

// Empties the current autorelease pool.
void endFrame();

// The demo game server (tools/game-server/game_server.py) run as a child process on a free
// loopback port, driven through its command lines.
class GameServer {
 public:
  GameServer() = default;
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Starts the server and reads its port; false (with a test failure) when it cannot.
  bool start();
  // Quits the server and waits for it.
  void stop();
  int port() const { return _port; }

  // Sends a command and waits for its acknowledgement; false on time-out or error.
  bool command(const std::string& line);
  // Waits for an output line starting with `prefix` that was not yet returned by an
  // earlier wait, and answers it ("" on time-out). The time-out only ends a wait for a line
  // that never comes: a loaded machine may take many seconds to start the server.
  std::string waitForLine(const std::string& prefix,
                          std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // Every output line so far.
  const std::vector<std::string>& lines();
  // The counters of "stats": frames received and violations (ids of 0 or less, short
  // bodies, malformed 2001 messages).
  bool stats(int* frames, int* violations);

 private:
  std::string waitFor(const std::function<bool(const std::string&)>& match,
                      std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // Reads what the server wrote, waiting at most `timeout`; false at end of output.
  bool readSome(std::chrono::milliseconds timeout);

  pid_t _pid = -1;
  int _input = -1;
  int _output = -1;
  int _port = 0;
  LineReader _reader;
  std::vector<bool> _taken;  // returned by a wait
};

// A peer written with plain sockets: listens on a free loopback port and runs `serve` on a
// thread of its own with the one connection it accepts. `serve` should return once
// `stopping()` answers true; the destructor asks for that, then joins and closes.
class PlainPeer {
 public:
  explicit PlainPeer(std::function<void(PlainPeer& peer, int fd)> serve);
  ~PlainPeer();
  PlainPeer(const PlainPeer&) = delete;
  PlainPeer& operator=(const PlainPeer&) = delete;

  uint16_t port() const { return _port; }
  bool stopping() const { return _stopping.load(); }
  // Writes every byte unless stopping first; false when the connection failed.
  bool writeAll(int fd, const Bytes& bytes);

 private:
  int _listener = -1;
  uint16_t _port = 0;
  std::atomic<bool> _stopping{false};
  std::thread _thread;
};

}  // namespace test
