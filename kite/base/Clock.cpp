/*
 * Keeps the replaceable time source behind one mutex; now() calls it under the lock, or else reads
 * the steady clock.
 */
#include "kite/base/Clock.h"

#include <mutex>

namespace kite {

namespace {

std::mutex s_sourceMutex;
Clock::Source s_source;

}  // namespace

Clock::TimePoint Clock::now() {
  std::lock_guard lock(s_sourceMutex);
  return s_source ? s_source() : std::chrono::steady_clock::now();
}

void Clock::setSource(Source source) {
  std::lock_guard lock(s_sourceMutex);
  s_source = std::move(source);
}

}  // namespace kite
