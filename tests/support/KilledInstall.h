#pragma once

#include <sys/types.h>

#include <cstddef>

#include "extensions/assets-manager/PackageUnpacker.h"
#include "support/ChildProcess.h"

namespace test {

// Installs killed at a step, run by a program of its own (tests/peers/KilledInstall.cpp) that
// forks a child for each while it runs no other thread: never a bare fork of the test program,
// whose threads may hold a lock at the fork. The program starts at the first install and ends
// with this object. The test's main thread only.
class KilledInstalls {
 public:
  KilledInstalls() = default;
  ~KilledInstalls();
  KilledInstalls(const KilledInstalls&) = delete;
  KilledInstalls& operator=(const KilledInstalls&) = delete;

  // Runs an install (unpackPackage with `settings`: its paths, bounds, version record and
  // replacement; its callbacks stay here) that is killed with SIGKILL after its step `killAt`
  // (never when 0), so that the folders are left as a kill at that moment leaves them. Answers
  // the number of steps the whole install took, or -1 when it was killed; a failed install, no
  // answer within the hang guard or any other end fails the running test.
  int run(const kite::extension::UnpackSettings& settings, int killAt);

 private:
  bool start();
  // Ends the program, killing it at once when `now`.
  void stop(bool now);

  pid_t _pid = -1;
  int _requests = -1;  // its standard input
  int _answers = -1;   // its descriptor 3
  LineReader _reader;
  size_t _answered = 0;
};

}  // namespace test
