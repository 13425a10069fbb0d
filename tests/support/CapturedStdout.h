#pragma once

#include <string>

namespace test {

// Standard output captured for a scope, for a test that checks what the code under test logs.
// While the capture runs, GoogleTest's own failure messages go into it too: when the test has
// failed by the time the capture ends, or the capture ends without take() (an ASSERT left the
// test early), what was captured is printed again, so that the failure still says why.
// One capture at a time.
class CapturedStdout {
 public:
  CapturedStdout();
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  // Ends the capture and returns what was written meanwhile.
  std::string take();

 private:
  bool _running = true;
};

}  // namespace test
