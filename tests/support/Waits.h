#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace test {

// How long a test waits for something that must happen before it calls it a hang. It bounds
// only a wait that ends as soon as the thing happens, so it is generous: a build with the
// sanitizers on two cores at a load of 50 stays far below it.
inline constexpr std::chrono::seconds kHangGuard{120};

// How long a call that must return promptly (an abort, a cancel, a quit, a one-second
// time-out) may take: many times what it takes on two loaded cores, far below the hang guard,
// so that a call that waits for what it should have cut short fails instead of passing slowly.
inline constexpr std::chrono::seconds kPromptly{30};

// Calls `step` until `done` answers true, letting other threads run in between; false when it
// still does not after `limit`.
bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
               std::chrono::milliseconds limit = kHangGuard);

// Waits (pumping nothing) until `done` answers true; false when it still does not after
// `limit`. For state another thread changes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kHangGuard);

// Waits until a sensor reader (null when none runs) has looked at the clock as it is now, and
// so queued for the main thread whatever was due; `sensor` names it in a failure.
template <typename Reader>
::testing::AssertionResult waitForSensorReader(const Reader* reader, const char* sensor) {
  if (!reader) return ::testing::AssertionFailure() << "the " << sensor << " is not read";
  // A look begun after the count was read has ended once it has moved on by two.
  const auto checks = reader->getClockChecks();
  if (!waitUntil([&] { return reader->getClockChecks() >= checks + 2; })) {
    return ::testing::AssertionFailure()
           << "the " << sensor << " reader does not look at the clock";
  }
  return ::testing::AssertionSuccess();
}

// A gate threads wait at (a loopback server's handler holding its answer, say) until the test
// opens it. Its owner opens it before anything that joins the waiting threads goes. Any thread.
class Gate {
 public:
  void open();
  // Waits until the gate is open, at most `limit`; true once it is.
  bool waitOpen(std::chrono::milliseconds limit = kHangGuard);

 private:
  std::mutex _mutex;
  std::condition_variable _opened;
  bool _open = false;
};

// Wall time since construction on the steady clock. Only an upper bound on something that
// has already finished: a test never waits for time to pass.
class Stopwatch {
 public:
  Stopwatch() : _started(std::chrono::steady_clock::now()) {}
  // Success when no more than `limit` has passed; the failure says how long it took.
  ::testing::AssertionResult within(std::chrono::milliseconds limit) const;

 private:
  std::chrono::steady_clock::time_point _started;
};

}  // namespace test
