#pragma once

#include <memory>

#include "kite/platform/linux/DisplayLink.h"

namespace kite {

// The frame clock: owns the display link and, on each of its ticks, makes the GL view's
// context current and runs the director's main loop once. One shared instance; main
// thread only. The platform run loop (the program's main) wakes it through `pump`.
class CCDirectorCaller {
 public:
  static CCDirectorCaller* sharedDirectorCaller();
  // Drops the shared instance and its display link.
  static void destroy();

  // Replaces the display link with a new one ticking every `interval` refreshes.
  void startMainLoop();
  // interval := seconds × 60, truncated (1/60 → 1, 1/30 → 2, 0.25 → 15), then a new
  // display link as startMainLoop makes, whether or not the loop was started before.
  void setAnimationInterval(double seconds);
  // One tick: the director's main loop.
  void doCaller();

  // Display refreshes per frame; starts at 1.
  int interval() const { return _interval; }
  void setInterval(int interval) { _interval = interval; }

  // The current display link, or null before the loop starts.
  DisplayLink* displayLink() const { return _displayLink.get(); }

  // Runs one tick when the display link is due. Answers whether it ran.
  bool pump();
  // Seconds until the next tick is due (0 when overdue; a second when there is no link).
  double secondsUntilNextTick() const;

 private:
  CCDirectorCaller() = default;
  void replaceDisplayLink();

  std::unique_ptr<DisplayLink> _displayLink;
  // A link replaced, or the caller destroyed, while a tick runs is let go after the tick.
  std::unique_ptr<DisplayLink> _retiredLink;
  bool _ticking = false;
  bool _destroyAfterTick = false;
  int _interval = 1;
};

}  // namespace kite
