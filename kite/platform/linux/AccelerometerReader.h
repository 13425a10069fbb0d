#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "kite/base/Acceleration.h"
#include "kite/platform/linux/AccelerometerSensor.h"
#include "kite/platform/linux/SensorThread.h"

namespace kite {

// Reads the accelerometer (AccelerometerSensor) on a thread of its own (SensorThread), so that
// no file read costs the frame: the thread looks for the sensor under the device folder, takes
// a reading at once and then one every interval from the reader's making, timed on
// kite::Clock, and hands each to `deliver` on that thread, stamped with the clock's seconds.
// No sensor: one log line naming the folder, and the thread ends. A sensor that stops
// answering: one log line naming it, and the thread ends.
// Made and destroyed on one thread (the main thread); destroying it stops the thread and
// waits for it, and `deliver` is never called afterwards. The wait is short: the thread
// sleeps waking, and the search for the sensor gives up at the next folder it looks at.
class AccelerometerReader {
 public:
  // Called on the reader's thread with each reading in g, in the engine's axes.
  using Deliver = std::function<void(const Acceleration&)>;

  // Used when no interval, one that is not above 0 or one that is not a number is set: the
  // frame rate's 1/60 s.
  static constexpr double kDefaultInterval = 1.0 / 60;
  // Shorter intervals are raised to this: a sensor read more often only costs the machine.
  static constexpr double kShortestInterval = 0.01;
  // Longer ones, infinity among them, are lowered to this, an hour: a game that reads the sensor at
  // all reads it more often, and every interval then stays within what the clock can count.
  static constexpr double kLongestInterval = 3600;

  AccelerometerReader(std::filesystem::path folder, double interval, Deliver deliver);
  ~AccelerometerReader();
  AccelerometerReader(const AccelerometerReader&) = delete;
  AccelerometerReader& operator=(const AccelerometerReader&) = delete;

  // Seconds between readings; takes effect from the next one. Any thread.
  void setInterval(double interval);
  // The interval readings keep for a set one: the default, the shortest or the longest, as
  // above.
  static double effectiveInterval(double interval);

  // Run on the reader's thread before the search for the sensor looks at each folder, with
  // the reader searching; empty by default. Tests hold the search with it. Set while no
  // reader runs.
  using ScanObserver = std::function<void(const AccelerometerReader&)>;
  static void setScanObserver(ScanObserver observer);
  // Whether the reader is being destroyed. Any thread.
  bool isStopping() const { return _thread.isStopping(); }

  // How often the thread has looked at the clock: a look begun after the count was read has
  // finished once the count has moved on by two, and delivered whatever reading was due.
  // Tests that move the clock wait on it. Any thread.
  uint64_t getClockChecks() const { return _thread.getClockChecks(); }
  // Whether the thread has ended: no sensor, or the sensor went. Any thread.
  bool hasEnded() const { return _thread.hasEnded(); }

 private:
  bool find();
  bool read(Clock::TimePoint now);

  const std::filesystem::path _folder;
  const Deliver _deliver;
  std::atomic<double> _interval;
  std::optional<AccelerometerSensor> _sensor;  // the thread's own
  SensorThread _thread;                        // last: it runs on the members above
};

}  // namespace kite
