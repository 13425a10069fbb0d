/*
 * Sets up the bus fixtures. PrivateSessionBus writes a session config, starts the daemon tied to
 * the thread and reads the address it prints on a pipe. MuteSocket listens on an abstract unix
 * socket and never accepts. ScopedVariable swaps an environment variable and restores it.
 * ServedConnection opens a client connection and, once serve is called, processes its traffic on a
 * thread until it is destroyed.
 */
#include "support/PrivateSessionBus.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/ChildProcess.h"

namespace test {

PrivateSessionBus::PrivateSessionBus(const std::string& folder, const std::string& name) {
  std::string daemon;
  for (const char* candidate : {"/usr/bin/dbus-daemon", "/bin/dbus-daemon"}) {
    // When both paths exist the later one wins.
    if (access(candidate, X_OK) == 0) daemon = candidate;
  }
  if (daemon.empty()) return;
  const std::string config = folder + "/" + name + ".conf";
  // The policy lets any client send anywhere, eavesdrop and own any name.
  std::ofstream(config) << "<busconfig><type>session</type>"
                           "<listen>unix:abstract=tavrin-test-"
                        << getpid() << "-" << name
                        << "</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                           "</policy></busconfig>";
  int pipeFds[2];
  // Both ends close in the daemon, which keeps only the copy it writes to as descriptor 3.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  // What the daemon says (its warnings in a container) goes to a file beside the config.
  ChildSetUp setUp;
  setUp.descriptors = {{pipeFds[1], 3}};
  setUp.errorFile = folder + "/" + name + ".log";
  _pid =
      startTied({daemon, "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=3"},
                currentEnvironment(), setUp);
  // The parent's write end closes so that the daemon's exit or failure closes the pipe for the
  // reader.
  close(pipeFds[1]);
  if (_pid < 0) {
    _pid = 0;
    close(pipeFds[0]);
    return;
  }
  // The daemon writes its address once it listens (or closes the pipe when it fails).
  LineReader said;
  // Without a line within the hang guard the address stays empty; the daemon, if it was started,
  // is still stopped by the destructor.
  if (said.readPast(pipeFds[0], 0, kHangGuard)) _address = said.lines().front();
  close(pipeFds[0]);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (_pid > 0) stopChild(_pid, "the private bus daemon");
}

MuteSocket::MuteSocket() : _name("tavrin-test-mute-" + std::to_string(getpid())) {
  _fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zero byte left at sun_path[0] puts the name in the abstract namespace.
  _name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
  // The length counts the leading zero and the name with no terminator, since abstract names are
  // length-delimited.
  const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + _name.size());
  _listening = _fd >= 0 && bind(_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
               listen(_fd, 64) == 0;
}

MuteSocket::~MuteSocket() {
  if (_fd >= 0) close(_fd);
}

ScopedVariable::ScopedVariable(const char* name, const char* value) : _name(name) {
  if (const char* old = std::getenv(name)) _old = old;
  value ? setenv(name, value, 1) : unsetenv(name);
}

ScopedVariable::~ScopedVariable() { _old ? setenv(_name, _old->c_str(), 1) : unsetenv(_name); }

ServedConnection::ServedConnection(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return;
  }
  _bus = bus;
}

ServedConnection::~ServedConnection() {
  _stop = true;
  if (_thread.joinable()) _thread.join();
  if (_bus) sd_bus_flush_close_unref(_bus);
}

void ServedConnection::serve() {
  if (!_bus || _thread.joinable()) return;
  _thread = std::thread([this] {
    while (!_stop) {
      const int result = sd_bus_process(_bus, nullptr);
      if (result < 0) return;
      // With nothing to do it waits up to 50 ms, so the destructor's _stop is seen within about
      // that time.
      if (result == 0) sd_bus_wait(_bus, 50'000);
    }
  });
}

}  // namespace test
