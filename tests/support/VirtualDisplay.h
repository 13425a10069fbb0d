#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>

namespace test {

// The first of the programs that is not on the PATH, or "" when all are. A test that needs a
// program the machine lacks skips, naming it.
std::string missingProgram(std::initializer_list<const char*> programs);

// An Xvfb server of its own on a free display number (Xvfb picks it and writes it to a pipe),
// the process's DISPLAY while the object lives; stopped, and DISPLAY put back, when it goes.
// Once Xvfb is installed, a display that does not run is a failure of the test, not a skip.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool running() const { return !_name.empty(); }
  // ":N", or "" when Xvfb did not start.
  const std::string& name() const { return _name; }

 private:
  pid_t _pid = -1;
  std::string _name;
  bool _hadDisplay = false;
  std::string _previousDisplay;
};

}  // namespace test
