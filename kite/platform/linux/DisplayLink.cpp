#include "kite/platform/linux/DisplayLink.h"

#include <cmath>

#include "kite/base/Clock.h"

namespace kite {

DisplayLink::DisplayLink(Clock clock, std::function<void()> target)
    : _clock(clock ? std::move(clock) : Clock(kite::Clock::seconds)), _target(std::move(target)) {}

void DisplayLink::setFrameInterval(int refreshes) {
  _frameInterval = refreshes < 1 ? 1 : refreshes;
}

void DisplayLink::addToRunLoop() {
  _scheduled = true;
  _nextFire = _clock() + period();
}

void DisplayLink::invalidate() {
  _scheduled = false;
  _target = nullptr;
}

bool DisplayLink::fireIfDue() {
  if (!_scheduled) return false;
  const double now = _clock();
  if (now < _nextFire) return false;
  // Skip the ticks that passed while nobody asked, keeping the phase of the display.
  const double late = now - _nextFire;
  _nextFire += (std::floor(late / period()) + 1) * period();
  // The target may replace or invalidate this link (a new animation interval); keep it
  // alive for the call.
  auto target = _target;
  if (target) target();
  return true;
}

}  // namespace kite
