#pragma once

#include <chrono>
#include <cstdint>

#include "kite/base/Clock.h"

// Makes the process clock, for the object's lifetime, one that moves a 60 Hz frame each time
// it is read, so that each director main loop is one frame after the last. Restores the
// steady clock when it goes.
class FrameStepClock {
 public:
  static constexpr int64_t kFrameMicros = 16667;

  FrameStepClock() {
    kite::Clock::setSource([this] {
      _micros += _step;
      _step = kFrameMicros;
      return kite::Clock::TimePoint(std::chrono::microseconds(_micros));
    });
  }
  ~FrameStepClock() { kite::Clock::setSource(nullptr); }
  FrameStepClock(const FrameStepClock&) = delete;
  FrameStepClock& operator=(const FrameStepClock&) = delete;

  // The step of the next reading only, in seconds.
  void jump(double seconds) { _step = static_cast<int64_t>(seconds * 1e6); }

 private:
  int64_t _micros = 1000000000;
  int64_t _step = kFrameMicros;
};
