/*
 * Polls conditions against a steady-clock deadline, and adds a condition-variable gate and a
 * stopwatch. pumpUntil holds the one polling loop, and waitUntil is that loop with an empty step.
 */
#include "support/Waits.h"

#include <thread>

namespace test {

bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    step();
    if (done()) return true;
    // The deadline is checked only after step and done have run, so even a zero limit calls each
    // of them once before giving up.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return pumpUntil([] {}, done, limit);
}

void Gate::open() {
  {
    std::lock_guard lock(_mutex);
    _open = true;
  }
  // Notified after the lock is released. waitOpen's predicate reads _open under the lock, so an
  // open that falls between its check and its sleep is not lost.
  _opened.notify_all();
}

bool Gate::waitOpen(std::chrono::milliseconds limit) {
  std::unique_lock lock(_mutex);
  return _opened.wait_for(lock, limit, [this] { return _open; });
}

::testing::AssertionResult Stopwatch::within(std::chrono::milliseconds limit) const {
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - _started;
  const double seconds = std::chrono::duration<double>(limit).count();
  if (took.count() <= seconds) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "took " << took.count() << " s, more than the " << seconds << " s allowed";
}

}  // namespace test
