/*
 * Provides helpers for the network tests: converting and hex-printing bytes, emptying the
 * autorelease pool after each test, driving the demo game server, and running a plain-socket peer.
 * GameServer spawns the Python script with its stdin and stdout wired to pipes. It reads the port
 * from the server's "PORT " line and sends command lines. Each output line is handed out at most
 * once, tracked by _taken. PlainPeer accepts one loopback connection and serves it on its own
 * thread until its destructor sets _stopping.
 */
#include "netcore/NetTestSupport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "game/net/CFData.h"
#include "kite/base/AutoreleasePool.h"
#include "support/SourcePath.h"

extern char** environ;

namespace test {

Bytes bytesOf(const CFData* data) {
  if (data == nullptr) return {};
  return Bytes(data->getBytes(), data->getBytes() + data->getLength());
}

// Each byte becomes two upper-case digits and a space, and the final space is dropped, so {0x03,
// 0xE9} gives "03 E9" and an empty input gives "".
std::string hex(const Bytes& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof(digits), "%02X ", byte);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

void endFrame() { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }

void PooledTest::TearDown() { endFrame(); }

GameServer::~GameServer() { stop(); }

bool GameServer::start() {
  int toServer[2];
  int fromServer[2];
  // The dup2 copies in the child do not keep FD_CLOEXEC, so the child's stdin and stdout survive
  // the exec while the other pipe ends close.
  if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toServer[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
  const std::string script = test::sourcePath("tools/game-server/game_server.py");
  const std::string python3 = test::python3Path();
  // Python's "-u" turns off output buffering, so each line the server prints reaches the pipe at
  // once.
  const char* argv[] = {python3.c_str(), "-u", script.c_str(), "--port", "0", nullptr};
  const int spawned = posix_spawn(&_pid, python3.c_str(), &actions, nullptr,
                                  const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's pipe ends, so its reader sees end of output once the server
  // exits.
  close(toServer[0]);
  close(fromServer[1]);
  _input = toServer[1];
  _output = fromServer[0];
  if (spawned != 0) {
    _pid = -1;
    ADD_FAILURE() << "cannot start " << python3;
    return false;
  }
  const std::string line = waitForLine("PORT ");
  if (line.empty()) {
    ADD_FAILURE() << "the game server printed no port";
    return false;
  }
  // Skips the five characters of "PORT ", so "PORT 40123" gives 40123.
  _port = std::stoi(line.substr(5));
  return true;
}

// Every descriptor is reset to -1, so a second call, such as the one in the destructor, does
// nothing.
void GameServer::stop() {
  if (_pid > 0) {
    const char quit[] = "quit\n";
    if (write(_input, quit, sizeof(quit) - 1) < 0) {
      // The server is gone already; the wait below reaps it.
    }
    close(_input);
    _input = -1;
    test::waitForChild(_pid, "the game server");
    _pid = -1;
  }
  if (_input >= 0) close(_input);
  if (_output >= 0) close(_output);
  _input = _output = -1;
}

bool GameServer::readSome(std::chrono::milliseconds timeout) {
  if (!_reader.readSome(_output, timeout)) return false;
  // New lines get an untaken flag, so _taken always covers every line read.
  _taken.resize(_reader.lines().size(), false);
  return true;
}

std::string GameServer::waitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
  return waitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeout);
}

std::string GameServer::waitFor(const std::function<bool(const std::string&)>& match,
                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The scan restarts from the first line on each call, so a line skipped by an earlier wait can
  // still match a later one.
  size_t searched = 0;
  while (true) {
    const std::vector<std::string>& lines = _reader.lines();
    for (; searched < lines.size(); ++searched) {
      if (!_taken[searched] && match(lines[searched])) {
        _taken[searched] = true;
        return lines[searched];
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return "";
    // The remaining time is passed on; end of output ends the wait with "".
    if (!readSome(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now))) {
      return "";
    }
  }
}

const std::vector<std::string>& GameServer::lines() {
  // A zero wait collects what is already available without blocking.
  readSome(std::chrono::milliseconds(0));
  return _reader.lines();
}

bool GameServer::command(const std::string& line) {
  const std::string text = line + "\n";
  if (write(_input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  // An "ERR" echo ends the wait early instead of running out the time-out, and EXPECT_EQ then
  // records it as a failure.
  const std::string answer = waitFor([&](const std::string& candidate) {
    return candidate == "OK " + line || candidate.rfind("ERR " + line, 0) == 0;
  });
  EXPECT_EQ(answer, "OK " + line);
  return answer == "OK " + line;
}

bool GameServer::stats(int* frames, int* violations) {
  if (!command("stats")) return false;
  const std::string line = waitForLine("STATS ");
  // Both counters must parse; the empty line returned on a time-out matches nothing, so the result
  // is false.
  return std::sscanf(line.c_str(), "STATS frames=%d violations=%d", frames, violations) == 2;
}

PlainPeer::PlainPeer(std::function<void(PlainPeer& peer, int fd)> serve) {
  _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Binding port 0 lets the kernel pick a port, which getsockname then reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(_listener, 1) != 0 ||
      getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "the plain peer cannot listen";
    return;
  }
  _port = ntohs(address.sin_port);
  _thread = std::thread([this, serve = std::move(serve)] {
    pollfd waiting{_listener, POLLIN, 0};
    // Polling in 10 ms steps lets the destructor stop the thread even when no connection ever
    // comes.
    while (!_stopping && poll(&waiting, 1, 10) == 0) {
    }
    if (_stopping) return;
    const int fd = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    serve(*this, fd);
    close(fd);
  });
}

PlainPeer::~PlainPeer() {
  _stopping = true;
  // The thread is joined before the listener is closed, because the thread still polls and accepts
  // on it.
  if (_thread.joinable()) _thread.join();
  if (_listener >= 0) close(_listener);
}

bool PlainPeer::writeAll(int fd, const Bytes& bytes) {
  size_t sent = 0;
  while (sent < bytes.size() && !_stopping) {
    pollfd waiting{fd, POLLOUT, 0};
    if (poll(&waiting, 1, 10) <= 0) continue;
    const ssize_t n =
        send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  // This is false when stopping cut the loop short.
  return sent == bytes.size();
}

}  // namespace test
