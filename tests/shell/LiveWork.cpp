/*
 * Implements the peers of LiveWork.h: a loopback server whose answers stay open until it goes, and
 * a raw TCP client of a debug console. Each wait on a socket goes through `readable`, which is
 * bounded by the hang guard, so a silent peer fails a test instead of hanging it.
 */
#include "LiveWork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace test {

namespace {

// Waits at most the hang guard for the descriptor to have something to read (or its end).
bool readable(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  // poll answers 0 on time-out and -1 on error, so only a positive count means data or end of
  // stream.
  return ::poll(&waiting, 1, int(std::chrono::milliseconds(kHangGuard).count())) > 0;
}

}  // namespace

HoldingServer::HoldingServer() {
  _server.on("/package.zip", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        100000, "application/zip", [this](size_t offset, size_t, httplib::DataSink& sink) {
          // After the first 10000 bytes, each call waits up to 100 ms on the gate. While the gate
          // stays shut, one byte goes out; once it opens, returning false ends the stream.
          if (offset > 0 && _gone.waitOpen(std::chrono::milliseconds(100))) return false;
          const std::string bytes(offset == 0 ? 10000 : 1, 'p');
          sink.write(bytes.data(), bytes.size());
          return true;
        });
  });
  _server.on("/hold", [this](const httplib::Request&, httplib::Response& response) {
    // The 503 is only sent once the destructor opens the gate.
    _gone.waitOpen();
    response.status = 503;
  });
  _server.start();
}

// Opening the gate lets blocked handlers return, so `_server`, destroyed first, can stop.
HoldingServer::~HoldingServer() { _gone.open(); }

ConsoleClient::ConsoleClient(int port) {
  _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (_fd < 0 || ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return;
  }
  std::string seen;
  // Reads until the prompt '>' arrives, the stream ends, or the hang guard passes with nothing to
  // read.
  while (seen.find('>') == std::string::npos && readable(_fd)) {
    char buffer[256];
    const ssize_t count = ::read(_fd, buffer, sizeof buffer);
    if (count <= 0) break;
    seen.append(buffer, size_t(count));
  }
  _connected = seen.find('>') != std::string::npos;
}

ConsoleClient::~ConsoleClient() {
  if (_fd >= 0) ::close(_fd);
}

bool ConsoleClient::closedByTheConsole() {
  if (!_connected) return false;
  char buffer[256];
  ssize_t count = 1;
  while (count > 0 && readable(_fd)) count = ::read(_fd, buffer, sizeof buffer);
  return count == 0;
}

}  // namespace test
