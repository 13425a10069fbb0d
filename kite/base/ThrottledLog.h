#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kite/base/Clock.h"

namespace kite {

// A log line for something that may happen thousands of times a second (a dropped frame, a
// refused connection): the first occurrence is logged at once with its own line; those within
// a second of the last line are counted, and the next line, a second or more later, gives
// their count and the latest one's own line. Time is kite::Clock's. One thread at a time.
class ThrottledLog {
 public:
  // Makes the line for `count` occurrences, `last` being the latest one's own line.
  using Summary = std::function<std::string(int count, const std::string& last)>;

  explicit ThrottledLog(Summary summary) : _summary(std::move(summary)) {}

  // One occurrence, `line` being its own line.
  void report(std::string line);
  // Logs the occurrences not logged yet once a second has passed since the last line.
  void logDue();
  // Logs the occurrences not logged yet, and starts afresh: the next one is logged at once.
  void flush();

 private:
  void logCount(int count, Clock::TimePoint at);

  Summary _summary;
  std::optional<Clock::TimePoint> _lastLine;
  int _unlogged = 0;
  std::string _lastUnlogged;
};

}  // namespace kite
