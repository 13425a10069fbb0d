#include "support/PrivateSessionBus.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace test {
namespace {

std::string programPath(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

}  // namespace

ScopedVariable::ScopedVariable(const char* name, const char* value) : _name(name) {
  if (const char* old = std::getenv(name)) _old = old;
  value ? setenv(name, value, 1) : unsetenv(name);
}

ScopedVariable::~ScopedVariable() { _old ? setenv(_name, _old->c_str(), 1) : unsetenv(_name); }

PrivateSessionBus::PrivateSessionBus(const std::string& folder) {
  const std::string daemon = programPath("dbus-daemon");
  if (daemon.empty()) return;
  const std::string config = folder + "/session.conf";
  std::ofstream(config) << "<busconfig><type>session</type>"
                           "<listen>unix:abstract=tavrin-test-"
                        << getpid() << "-" << reinterpret_cast<uintptr_t>(this)
                        << "</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                           "</policy></busconfig>";
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The read end goes first: it may be descriptor 3 itself.
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  // What the daemon says (its warnings in a container) goes to a file beside the config.
  posix_spawn_file_actions_addopen(&actions, 2, (folder + "/dbus.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv = {daemon, "--config-file=" + config, "--nofork", "--nopidfile",
                                   "--print-address=3"};
  std::vector<char*> arguments;
  for (std::string& argument : argv) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  const int spawned =
      posix_spawn(&_pid, daemon.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    _pid = 0;
    close(pipeFds[0]);
    return;
  }
  // The daemon writes its address once it listens (or closes the pipe when it fails).
  char c = 0;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') _address += c;
  close(pipeFds[0]);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (_pid <= 0) return;
  kill(_pid, SIGTERM);
  waitpid(_pid, nullptr, 0);
}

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
      if (result == 0) sd_bus_wait(_bus, 50'000);
    }
  });
}

}  // namespace test
