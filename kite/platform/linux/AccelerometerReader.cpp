/*
 * Joins an AccelerometerSensor to a SensorThread through three callbacks. find locates the sensor,
 * read takes each reading that falls due, and the third gives the gap to the next reading by
 * rereading the atomic _interval every time. find and read run on the thread and are the ones that
 * set and use _sensor, while setInterval only stores the atomic.
 */
#include "kite/platform/linux/AccelerometerReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kite/base/Clock.h"
#include "kite/base/Log.h"
#include "kite/platform/linux/AccelerometerSensor.h"

namespace kite {

namespace {

// A function-local static, made on first use and shared by every reader, which is why it is set
// only while no reader runs.
AccelerometerReader::ScanObserver& scanObserver() {
  static AccelerometerReader::ScanObserver observer;
  return observer;
}

// duration_cast truncates toward zero, so any fraction of a clock tick is dropped.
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
      _thread(
          "Accelerometer", Clock::now(), [this] { return find(); },
          [this](Clock::TimePoint now) { return read(now); },
          [this] { return toClockDuration(effectiveInterval(_interval.load())); }) {}

AccelerometerReader::~AccelerometerReader() = default;

void AccelerometerReader::setInterval(double interval) { _interval.store(interval); }

double AccelerometerReader::effectiveInterval(double interval) {
  // Not a number, or not above 0: no interval set. Infinity is the longest, as any huge one is.
  if (std::isnan(interval) || interval <= 0) return kDefaultInterval;
  // 0.001 becomes 0.01 and infinity becomes 3600; NaN is handled above and never reaches clamp.
  return std::clamp(interval, kShortestInterval, kLongestInterval);
}

void AccelerometerReader::setScanObserver(ScanObserver observer) {
  scanObserver() = std::move(observer);
}

bool AccelerometerReader::find() {
  // The stop callback runs before each folder is looked at: it lets a test observer hold the
  // search, and returning isStopping ends the search once destruction begins.
  _sensor = AccelerometerSensor::find(_folder, [this] {
    if (scanObserver()) scanObserver()(*this);
    return isStopping();
  });
  // A search cut short by destruction logs nothing.
  if (!_sensor && !isStopping()) {
    log("Accelerometer: no accelerometer under %s; no readings", _folder.c_str());
  }
  return _sensor.has_value();
}

bool AccelerometerReader::read(Clock::TimePoint now) {
  Acceleration reading;
  // A failed read returns false, which ends the thread after this one log line.
  if (!_sensor->read(reading)) {
    log("Accelerometer: %s stopped answering; no more readings", _sensor->getPath().c_str());
    return false;
  }
  // The stamp is `now` as seconds since the clock's epoch, as a double, rather than the moment the
  // files were read.
  reading.timestamp = std::chrono::duration<double>(now.time_since_epoch()).count();
  _deliver(reading);
  return true;
}

}  // namespace kite
