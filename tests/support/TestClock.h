#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "kite/base/Clock.h"

namespace test {

// Makes the process clock the test's for the object's lifetime: time stands still until the
// test moves it. Starts at an arbitrary non-zero time; restores the steady clock when it goes.
class TestClock {
 public:
  TestClock();
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  void advance(std::chrono::microseconds step) { _micros += step.count(); }
  void advanceSeconds(double seconds) {
    advance(std::chrono::microseconds(
        static_cast<int64_t>(seconds * 1e6 + (seconds < 0 ? -0.5 : 0.5))));
  }
  // Microseconds since the clock's zero.
  int64_t micros() const { return _micros; }
  double seconds() const { return static_cast<double>(_micros) / 1e6; }

 private:
  std::atomic<int64_t> _micros{1000000000};
};

}  // namespace test
