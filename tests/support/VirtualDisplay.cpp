#include "support/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "support/ChildProcess.h"
#include "support/Waits.h"

namespace test {

namespace {

// The path of `program` on the PATH, or "" when it is not there.
std::string pathOf(const char* program) {
  const char* variable = std::getenv("PATH");
  std::string_view folders = variable ? variable : "/usr/bin:/bin";
  while (true) {
    const size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return "";
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string missingProgram(std::initializer_list<const char*> programs) {
  for (const char* program : programs) {
    if (pathOf(program).empty()) return program;
  }
  return "";
}

VirtualDisplay::VirtualDisplay() {
  const std::string xvfb = pathOf("Xvfb");
  int fds[2];
  if (xvfb.empty() || ::pipe2(fds, O_CLOEXEC) != 0) return;
  // Xvfb keeps the writing end, under its own number; it goes with the thread that started it,
  // also when the test program is killed.
  const std::string fd = std::to_string(fds[1]);
  ChildSetUp setUp;
  setUp.descriptors = {{fds[1], fds[1]}};
  _pid = startTied({xvfb, "-displayfd", fd, "-screen", "0", "320x240x24", "-nolisten", "tcp"},
                   currentEnvironment(), setUp);
  ::close(fds[1]);
  // Xvfb writes the number, then a newline, once it accepts clients. Closing the pipe before
  // the newline arrives would end Xvfb with a broken pipe, so the line is read to its end (or
  // to Xvfb's exit, which closes the pipe).
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (_pid > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{fds[0], POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c = 0;
    const ssize_t got = ::read(fds[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) return;
  _name = ":" + number;
  if (const char* previous = std::getenv("DISPLAY")) {
    _hadDisplay = true;
    _previousDisplay = previous;
  }
  ::setenv("DISPLAY", _name.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  if (_pid > 0) stopChild(_pid, "Xvfb");
  if (!running()) return;
  if (_hadDisplay) {
    ::setenv("DISPLAY", _previousDisplay.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace test
