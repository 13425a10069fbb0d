/*
 * Rate-limits a stream of log lines. report prints a line at once when none was printed within the
 * last second; otherwise it counts the occurrence and keeps its text. logCount prints the summary
 * and restarts the second, and logDue and flush release a held count.
 */
#include "kite/base/ThrottledLog.h"

#include "kite/base/Log.h"

namespace kite {

namespace {

constexpr std::chrono::seconds kLineInterval{1};

}  // namespace

void ThrottledLog::report(std::string line) {
  const auto at = Clock::now();
  if (_lastLine && at - *_lastLine < kLineInterval) {
    ++_unlogged;
    _lastUnlogged = std::move(line);
    return;
  }
  if (_unlogged == 0) {
    _lastLine = at;
    kite::log("%s", line.c_str());
    return;
  }
  _lastUnlogged = std::move(line);
  // The held ones plus this one: 2 held gives a summary for 3.
  logCount(_unlogged + 1, at);
}

void ThrottledLog::logDue() {
  if (_unlogged == 0) return;
  const auto at = Clock::now();
  if (at - *_lastLine >= kLineInterval) logCount(_unlogged, at);
}

void ThrottledLog::flush() {
  if (_unlogged > 0) logCount(_unlogged, Clock::now());
  _lastLine.reset();
}

void ThrottledLog::logCount(int count, Clock::TimePoint at) {
  kite::log("%s", _summary(count, _lastUnlogged).c_str());
  _lastLine = at;
  _unlogged = 0;
  _lastUnlogged.clear();
}

}  // namespace kite
