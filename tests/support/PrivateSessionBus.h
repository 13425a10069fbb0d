#pragma once

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

struct sd_bus;

namespace test {

// A session bus of its own: Debian's dbus-daemon on an abstract socket named after the
// process and `name`, with no services to start; stopped when the object goes, and killed
// when the thread that made it ends (as `startTied` ties a program). The address
// is empty when the daemon is not installed or cannot start. Two buses of one name at two
// times have one address: a client that kept the first's address meets the second.
class PrivateSessionBus {
 public:
  PrivateSessionBus(const std::string& folder, const std::string& name);
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return _address; }

 private:
  pid_t _pid = 0;
  std::string _address;
};

// A unix socket in the abstract namespace that takes connections (the kernel's backlog does)
// and never says a word: a session bus address that answers nothing.
class MuteSocket {
 public:
  MuteSocket();
  ~MuteSocket();
  MuteSocket(const MuteSocket&) = delete;
  MuteSocket& operator=(const MuteSocket&) = delete;

  bool listening() const { return _listening; }
  std::string address() const { return "unix:abstract=" + _name; }

 private:
  std::string _name;
  int _fd = -1;
  bool _listening = false;
};

// Sets an environment variable for the object's lifetime; unset when `value` is null.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* _name;
  std::optional<std::string> _old;
};

// A connection of the test's own to the bus at `address`. What the test adds to it (objects,
// names) before `serve` answers calls from then on, on a thread of its own, until the object
// goes; then the connection closes and its names leave the bus.
class ServedConnection {
 public:
  explicit ServedConnection(const std::string& address);
  ~ServedConnection();
  ServedConnection(const ServedConnection&) = delete;
  ServedConnection& operator=(const ServedConnection&) = delete;

  // Null when the bus could not be reached.
  sd_bus* bus() const { return _bus; }
  void serve();

 private:
  sd_bus* _bus = nullptr;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

}  // namespace test
