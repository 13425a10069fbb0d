#include "support/LoopbackPorts.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test {
namespace {

// Binds a loopback socket to a free port; answers the port, or 0 with a test failure.
int bindLoopback(int fd, bool shared) {
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || (shared && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot bind a loopback port";
    return 0;
  }
  return ntohs(address.sin_port);
}

}  // namespace

int closedPort() {
  // Left open on purpose: the port stays ours, and refusing, for the rest of the program.
  return bindLoopback(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), false);
}

HeldPort::HeldPort() : _fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  _port = bindLoopback(_fd, true);
}

HeldPort::~HeldPort() {
  if (_fd >= 0) close(_fd);
}

}  // namespace test
