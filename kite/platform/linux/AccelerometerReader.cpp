#include "kite/platform/linux/AccelerometerReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "kite/base/Clock.h"
#include "kite/base/Log.h"
#include "kite/platform/linux/AccelerometerSensor.h"

namespace kite {

namespace {

// The longest the thread sleeps before it looks at the clock again: a clock a test sets may
// move on while the thread waits.
constexpr std::chrono::milliseconds kLongestNap{50};

AccelerometerReader::ScanObserver& scanObserver() {
  static AccelerometerReader::ScanObserver observer;
  return observer;
}

Clock::TimePoint::duration toClockDuration(double seconds) {
  return std::chrono::duration_cast<Clock::TimePoint::duration>(
      std::chrono::duration<double>(seconds));
}

}  // namespace

AccelerometerReader::AccelerometerReader(std::filesystem::path folder, double interval,
                                         Deliver deliver)
    : _folder(std::move(folder)),
      _deliver(std::move(deliver)),
      _interval(interval),
      _started(Clock::now()) {
  try {
    _thread = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    log("Accelerometer: cannot start its reader thread: %s; no readings", error.what());
    _ended = true;
  }
}

AccelerometerReader::~AccelerometerReader() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

void AccelerometerReader::setInterval(double interval) { _interval.store(interval); }

double AccelerometerReader::effectiveInterval(double interval) {
  // Not a number, or not above 0: no interval set. Infinity is the longest, as any huge one is.
  if (std::isnan(interval) || interval <= 0) return kDefaultInterval;
  return std::clamp(interval, kShortestInterval, kLongestInterval);
}

void AccelerometerReader::setScanObserver(ScanObserver observer) {
  scanObserver() = std::move(observer);
}

void AccelerometerReader::run() {
  const std::optional<AccelerometerSensor> sensor = AccelerometerSensor::find(_folder, [this] {
    if (scanObserver()) scanObserver()(*this);
    return _stopping.load();
  });
  if (_stopping) return;
  if (!sensor) {
    log("Accelerometer: no accelerometer under %s; no readings", _folder.c_str());
    _ended = true;
    ++_clockChecks;
    return;
  }
  Clock::TimePoint due = _started;
  std::unique_lock lock(_mutex);
  while (!_stopping) {
    const Clock::TimePoint now = Clock::now();
    if (now >= due) {
      lock.unlock();
      Acceleration reading;
      if (!sensor->read(reading)) {
        log("Accelerometer: %s stopped answering; no more readings", sensor->getPath().c_str());
        _ended = true;
        ++_clockChecks;
        return;
      }
      reading.timestamp = std::chrono::duration<double>(now.time_since_epoch()).count();
      _deliver(reading);
      due += toClockDuration(effectiveInterval(_interval.load()));
      if (due <= now) due = now + toClockDuration(effectiveInterval(_interval.load()));
      lock.lock();
    }
    ++_clockChecks;
    if (_stopping) break;
    const auto nap = std::min<Clock::TimePoint::duration>(due - now, kLongestNap);
    _wake.wait_for(lock, nap, [this] { return _stopping.load(); });
  }
}

}  // namespace kite
