#include "kite/platform/linux/CCAccelerometerDispatcher.h"

#include <time.h>

#include "kite/base/Director.h"
#include "kite/base/EventAcceleration.h"
#include "kite/base/EventDispatcher.h"

namespace {
CCAccelerometerDispatcher* sharedDispatcher = nullptr;
}

CCAccelerometerDispatcher* CCAccelerometerDispatcher::sharedAccelerometerDispather() {
  if (!sharedDispatcher) sharedDispatcher = new CCAccelerometerDispatcher();
  return sharedDispatcher;
}

void CCAccelerometerDispatcher::destroyInstance() {
  delete sharedDispatcher;
  sharedDispatcher = nullptr;
}

void CCAccelerometerDispatcher::setAccelerometerEnabled(bool isEnabled) { _enabled = isEnabled; }

void CCAccelerometerDispatcher::accelerometer(const kite::Acceleration* reading) {
  if (!_enabled) return;
  _acceleration = reading ? *reading : kite::Acceleration{};
  const double x = _acceleration.x;
  const double y = _acceleration.y;
  switch (_orientation) {
    case kOrientationPortraitUpsideDown:
      _acceleration.x = -y;
      _acceleration.y = -x;
      break;
    case kOrientationLandscapeRight:
      _acceleration.x = -y;
      _acceleration.y = x;
      break;
    case kOrientationLandscapeLeft:
      _acceleration.x = y;
      _acceleration.y = -x;
      break;
    default:
      break;
  }
  kite::EventAcceleration event(_acceleration);
  if (_sink) {
    _sink(&event);
  } else if (kite::Director* director = kite::Director::getInstance()) {
    director->getEventDispatcher()->dispatchEvent(&event);
  }
}

void CCAccelerometerDispatcher::accelerometer(double x, double y, double z) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const kite::Acceleration reading{x, y, z, double(now.tv_sec) + double(now.tv_nsec) * 1e-9};
  accelerometer(&reading);
}
