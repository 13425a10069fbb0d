#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace test {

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

// A session bus of its own: Debian's dbus-daemon on an abstract socket, with no services to
// start, its own messages written to `folder`/dbus.log. An empty address when the daemon is
// not installed or cannot start. Stopped when the object goes.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::string& folder);
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return _address; }

 private:
  pid_t _pid = 0;
  std::string _address;
};

}  // namespace test
