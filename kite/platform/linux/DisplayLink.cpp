#include "kite/platform/linux/DisplayLink.h"

#include <chrono>
#include <cmath>

namespace kite {

double DisplayLink::systemClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DisplayLink::DisplayLink(Clock clock, std::function<void()> target)
    : _clock(clock ? std::move(clock) : Clock(systemClock)), _target(std::move(target)) {}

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
