#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace kite {

// The process's one clock for everything that waits, times out, reports progress or steps an
// animation: the frame clock, the director's frame times, the downloader's reports, the
// recorder's lengths. It reads the steady clock until a source is set; a test sets one and
// moves time by hand, and every reader then sees the test's time. Reading and setting are
// safe from any thread; a source must be too.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Source = std::function<TimePoint()>;

  static TimePoint now();
  // Seconds since the clock's zero, which means nothing by itself.
  static double seconds() {
    return std::chrono::duration<double>(now().time_since_epoch()).count();
  }
  // Whole milliseconds since the clock's zero.
  static int64_t milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
  }

  // Replaces the source; an empty function restores the steady clock.
  static void setSource(Source source);
};

}  // namespace kite
