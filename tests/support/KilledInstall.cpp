/*
 * Talks to a helper program over two channels. Requests go into its standard input through a
 * socket pair, and answers come back as lines on its descriptor 3 through a pipe. The first run
 * starts the program and the destructor stops it. _answered counts the answer lines already used,
 * so each run takes the next one.
 */
#include "support/KilledInstall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/SourcePath.h"
#include "support/Waits.h"

namespace test {

namespace {

constexpr const char* kWhat = "the program running killed installs";

}  // namespace

KilledInstalls::~KilledInstalls() { stop(false); }

bool KilledInstalls::start() {
  // A socket, so that a request to a program that went fails instead of raising SIGPIPE.
  int requests[2];
  int answers[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0) return false;
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(requests[0]);
    close(requests[1]);
    return false;
  }
  ChildSetUp setUp;
  setUp.descriptors = {{requests[0], STDIN_FILENO}, {answers[1], 3}};
  setUp.ownGroup = true;
  _pid = startTied({buildPath("tests/killed_install")}, currentEnvironment(), setUp);
  // Saved before the close calls below, which may change errno.
  const int why = errno;
  // Closing the child's ends here leaves them held only by the child.
  close(requests[0]);
  close(answers[1]);
  _requests = requests[1];
  _answers = answers[0];
  if (_pid < 0) {
    ADD_FAILURE() << "cannot start " << kWhat << ": " << std::strerror(why);
    stop(true);
    return false;
  }
  return true;
}

void KilledInstalls::stop(bool now) {
  // Closing its input first lets the program finish on its own before the wait; with `now` the
  // wait is zero.
  if (_requests >= 0) close(_requests);
  if (_pid > 0) waitForChild(_pid, kWhat, now ? std::chrono::milliseconds(0) : kHangGuard);
  if (_answers >= 0) close(_answers);
  _pid = _requests = _answers = -1;
}

int KilledInstalls::run(const kite::extension::UnpackSettings& settings, int killAt) {
  if (_pid < 0 && !start()) return -2;
  std::string request;
  // Nine fields, one per line, with killAt first.
  for (const std::string& field :
       {std::to_string(killAt), settings.packagePath, settings.storagePath, settings.stagingParent,
        std::to_string(settings.maxEntries), std::to_string(settings.maxUnpackedBytes),
        settings.versionRecord, settings.replaceFrom, settings.replaceTo}) {
    request += field + "\n";
  }
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(_requests, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  if (!_reader.readPast(_answers, _answered, kHangGuard)) {
    ADD_FAILURE() << "no answer from the install killed after step " << killAt;
    stop(true);
    return -2;
  }
  const std::string& answer = _reader.lines()[_answered++];
  if (answer == "killed") return -1;
  int steps = -2;
  // An answer such as "12 steps" gives 12; one that does not parse leaves -2 and fails the test.
  EXPECT_EQ(std::sscanf(answer.c_str(), "%d steps", &steps), 1) << answer;
  return steps;
}

}  // namespace test
