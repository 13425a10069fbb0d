/*
 * Runs a sensor's `find` once on its own thread, then calls `read` on a schedule kept on
 * kite::Clock. Between readings it naps under _mutex for at most kLongestNap, so a clock moved by
 * a test is seen and the destructor's _stopping wakes it. _clockChecks grows at each look at the
 * clock, including the last one before the thread ends.
 */
#include "kite/platform/linux/SensorThread.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "kite/base/Log.h"

namespace kite {

namespace {

// The longest the thread sleeps before it looks at the clock again: a clock a test sets may
// move on while the thread waits.
constexpr std::chrono::milliseconds kLongestNap{50};

}  // namespace

SensorThread::SensorThread(std::string name, Clock::TimePoint firstDue, Find find, Read read,
                           Interval interval)
    : _firstDue(firstDue),
      _find(std::move(find)),
      _read(std::move(read)),
      _interval(std::move(interval)) {
  try {
    // Started last in the constructor, once every member the thread calls through `this` is set.
    _thread = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    log("%s: cannot start its reader thread: %s; no readings", name.c_str(), error.what());
    // With no thread, hasEnded answers true and the destructor has nothing to join.
    _ended = true;
  }
}

SensorThread::~SensorThread() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

void SensorThread::run() {
  if (!_find()) {
    _ended = true;
    ++_clockChecks;
    return;
  }
  Clock::TimePoint due = _firstDue;
  std::unique_lock lock(_mutex);
  while (!_stopping) {
    const Clock::TimePoint now = Clock::now();
    if (now >= due) {
      // Unlocked during the reading, so the destructor can set _stopping without waiting for it.
      lock.unlock();
      if (!_read(now)) {
        _ended = true;
        ++_clockChecks;
        return;
      }
      const Clock::TimePoint::duration step = _interval();
      due += step;
      // A clock that jumped past several intervals gives one reading: due 1.0, step 0.2, now 1.7
      // makes due 1.2, which is not after now, so the next is due at 1.9.
      if (due <= now) due = now + step;
      lock.lock();
    }
    ++_clockChecks;
    if (_stopping) break;
    const auto nap = std::min<Clock::TimePoint::duration>(due - now, kLongestNap);
    _wake.wait_for(lock, nap, [this] { return _stopping.load(); });
  }
}

}  // namespace kite
