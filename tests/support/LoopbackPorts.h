#pragma once

// Loopback ports for tests that need a peer to be missing.
namespace test {

// A loopback port where nothing listens: a connect to it is refused. The port stays bound
// (never listening) until the test program ends, so no other program can start listening on
// it between the call and the test's connect.
int closedPort();

// A loopback port held for the object's lifetime, bound but not listening: a connect to it is
// refused and no other program takes it, while a server that sets SO_REUSEADDR (as the sample
// servers do) may listen on it, and after it has gone the port refuses again.
class HeldPort {
 public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  int port() const { return _port; }

 private:
  int _fd = -1;
  int _port = 0;
};

}  // namespace test
