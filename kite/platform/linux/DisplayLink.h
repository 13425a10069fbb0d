#pragma once

#include <functional>

namespace kite {

// A timer locked to a 60 Hz display: once added to the run loop it calls its target once
// every `frameInterval` refreshes. The run loop asks `fireIfDue` whenever it wakes; a tick
// missed because the loop was late is dropped, never queued, so the target runs at most
// once per call. Time comes from the process clock, or a clock of the caller's. Main thread
// only.
class DisplayLink {
 public:
  // Seconds on a monotonic clock.
  using Clock = std::function<double()>;
  static constexpr double kRefreshRate = 60.0;

  // An empty clock reads the process clock (kite::Clock).
  DisplayLink(Clock clock, std::function<void()> target);

  // Refreshes per tick; values below 1 act as 1.
  void setFrameInterval(int refreshes);
  int getFrameInterval() const { return _frameInterval; }

  // Starts ticking: the first tick is one tick period after now.
  void addToRunLoop();
  // Stops for good; the target is never called again.
  void invalidate();
  bool isScheduled() const { return _scheduled; }

  double period() const { return _frameInterval / kRefreshRate; }
  // Clock time of the next tick (meaningful while scheduled).
  double nextFireTime() const { return _nextFire; }
  double now() const { return _clock(); }

  // Calls the target when the next tick is due and schedules the one after it. Answers
  // whether the target ran.
  bool fireIfDue();

 private:
  Clock _clock;
  std::function<void()> _target;
  int _frameInterval = 1;
  bool _scheduled = false;
  double _nextFire = 0;
};

}  // namespace kite
