#include "support/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "support/Waits.h"

namespace test {

std::string missingProgram(std::initializer_list<const char*> programs) {
  for (const char* program : programs) {
    const std::string command = std::string("command -v '") + program + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return program;
  }
  return "";
}

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Made before the fork: the child only execs.
  const std::string fd = std::to_string(fds[1]);
  const pid_t parent = ::getpid();
  _pid = ::fork();
  if (_pid == 0) {
    // Xvfb goes with the thread that started it, also when the test program is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::fcntl(fds[1], F_SETFD, 0);  // the one end Xvfb keeps
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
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
  if (_pid > 0) {
    ::kill(_pid, SIGTERM);
    ::waitpid(_pid, nullptr, 0);
  }
  if (!running()) return;
  if (_hadDisplay) {
    ::setenv("DISPLAY", _previousDisplay.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace test
