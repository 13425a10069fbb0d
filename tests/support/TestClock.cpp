/*
 * Routes kite::Clock to the atomic microsecond counter while the object lives, and clears that
 * source again on destruction.
 */
#include "support/TestClock.h"

namespace test {

TestClock::TestClock() {
  kite::Clock::setSource(
      [this] { return kite::Clock::TimePoint(std::chrono::microseconds(_micros.load())); });
}

TestClock::~TestClock() { kite::Clock::setSource(nullptr); }

}  // namespace test
