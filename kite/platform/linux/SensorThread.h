#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "kite/base/Clock.h"

namespace kite {

// The thread of a sensor reader: looks for the sensor once, then reads it at its first due
// time and again every interval after, timed on kite::Clock. When the clock jumps past several
// intervals one reading is taken and the next falls one interval later. A thread that cannot
// be started: one log line naming the sensor, and no readings.
// Made and destroyed on one thread; destroying it stops the thread and waits for it, and no
// callback runs afterwards. The wait is short: the thread sleeps waking, and `find` is to give
// up once `isStopping` answers true.
class SensorThread {
 public:
  // Looks for the sensor; false when there is none (it logs why), and the thread ends.
  using Find = std::function<bool()>;
  // Takes a reading at `now`; false when the sensor has stopped answering (it logs so), and
  // the thread ends.
  using Read = std::function<bool(Clock::TimePoint now)>;
  // The time from one reading to the next, asked after each.
  using Interval = std::function<Clock::TimePoint::duration()>;

  // `name` begins the log line of a thread that cannot be started ("Accelerometer").
  SensorThread(std::string name, Clock::TimePoint firstDue, Find find, Read read,
               Interval interval);
  ~SensorThread();
  SensorThread(const SensorThread&) = delete;
  SensorThread& operator=(const SensorThread&) = delete;

  // Whether the thread is being stopped. Any thread.
  bool isStopping() const { return _stopping.load(); }
  // How often the thread has looked at the clock: a look begun after the count was read has
  // finished once the count has moved on by two, and taken whatever reading was due. Tests
  // that move the clock wait on it. Any thread.
  uint64_t getClockChecks() const { return _clockChecks.load(); }
  // Whether the thread has ended: no sensor, or the sensor went. Any thread.
  bool hasEnded() const { return _ended.load(); }

 private:
  void run();

  const Clock::TimePoint _firstDue;
  const Find _find;
  const Read _read;
  const Interval _interval;
  std::atomic<uint64_t> _clockChecks{0};
  std::atomic<bool> _ended{false};
  std::mutex _mutex;
  std::condition_variable _wake;
  std::atomic<bool> _stopping{false};  // set under _mutex, read anywhere
  std::thread _thread;
};

}  // namespace kite
