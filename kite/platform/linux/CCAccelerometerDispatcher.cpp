/*
 * Keeps one process-wide accelerometer dispatcher. While it is enabled, it owns an
 * AccelerometerReader whose thread posts each reading to the main thread through the director's
 * scheduler. Each enable starts a new numbered session, and each posted closure carries that
 * number. deliverQueued drops any closure whose session no longer matches, so after a disable, a
 * re-enable or destroyInstance, readings still in the queue vanish. A delivered reading goes
 * through accelerometer, which maps x and y into the interface orientation, stores the result and
 * sends an EventAcceleration onward.
 */
#include "kite/platform/linux/CCAccelerometerDispatcher.h"

#include <time.h>

#include "kite/base/Director.h"
#include "kite/base/EventAcceleration.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/AccelerometerReader.h"

namespace {
// deliverQueued finds its target here, so closures run after destroyInstance do nothing.
CCAccelerometerDispatcher* sharedDispatcher = nullptr;
std::filesystem::path& sensorFolder() {
  static std::filesystem::path folder = CCAccelerometerDispatcher::kDefaultSensorFolder;
  return folder;
}
// Numbers the reading sessions of every instance, so that a reading queued by one is never
// taken for one of a later session.
uint64_t lastSession = 0;
}  // namespace

CCAccelerometerDispatcher* CCAccelerometerDispatcher::sharedAccelerometerDispather() {
  if (!sharedDispatcher) {
    // Registered on each call that creates the singleton, so a dispatcher made again after
    // destroyInstance is also torn down at program end.
    kite::atProgramEnd(kite::EndStep::kAccelerometer, destroyInstance);
    sharedDispatcher = new CCAccelerometerDispatcher();
  }
  return sharedDispatcher;
}

void CCAccelerometerDispatcher::destroyInstance() {
  delete sharedDispatcher;
  sharedDispatcher = nullptr;
}

void CCAccelerometerDispatcher::setSensorFolder(std::filesystem::path folder) {
  sensorFolder() = std::move(folder);
}

const std::filesystem::path& CCAccelerometerDispatcher::getSensorFolder() { return sensorFolder(); }

CCAccelerometerDispatcher::~CCAccelerometerDispatcher() { stopReading(); }

void CCAccelerometerDispatcher::setAccelerometerEnabled(bool isEnabled) {
  if (isEnabled == _enabled) return;
  _enabled = isEnabled;
  if (!isEnabled) {
    stopReading();
    return;
  }
  kite::Scheduler* scheduler = kite::Director::getInstance()->getScheduler();
  // The reader's callback uses this raw pointer from the reader's thread, so it stays retained
  // until stopReading releases it.
  scheduler->retain();
  _scheduler = scheduler;
  // Pre-increment keeps session numbers above zero, and zero in _session means no session, which
  // no queued reading carries.
  const uint64_t session = ++lastSession;
  _session = session;
  _reader = std::make_unique<kite::AccelerometerReader>(
      sensorFolder(), _interval, [scheduler, session](const kite::Acceleration& reading) {
        scheduler->performFunctionInMainThread(
            [session, reading] { deliverQueued(session, reading); });
      });
}

void CCAccelerometerDispatcher::setAccelerometerInterval(float interval) {
  _interval = interval;
  if (_reader) _reader->setInterval(interval);
}

void CCAccelerometerDispatcher::stopReading() {
  // The reader goes first, so its thread has stopped posting before the scheduler is released;
  // zeroing the session makes readings already queued drop.
  _reader.reset();
  _session = 0;
  if (_scheduler) _scheduler->release();
  _scheduler = nullptr;
}

void CCAccelerometerDispatcher::deliverQueued(uint64_t session, const kite::Acceleration& reading) {
  if (sharedDispatcher && sharedDispatcher->_session == session) {
    sharedDispatcher->accelerometer(&reading);
  }
}

void CCAccelerometerDispatcher::accelerometer(const kite::Acceleration* reading) {
  if (!_enabled) return;
  _acceleration = reading ? *reading : kite::Acceleration{};
  // Both are copied because each case overwrites x before computing y. z and the timestamp pass
  // unchanged, and portrait or any unlisted value keeps the device axes.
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
  // tv_sec 12 with tv_nsec 500000000 gives 12.5 s.
  const kite::Acceleration reading{x, y, z, double(now.tv_sec) + double(now.tv_nsec) * 1e-9};
  accelerometer(&reading);
}
