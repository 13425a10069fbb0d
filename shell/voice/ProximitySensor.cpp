/*
 * Turns the proximity sensor's reader on and off and filters its readings. Each start numbers a
 * session; the reader's callback queues every reading to the main thread with that number, and
 * deliverQueued passes it to setProximityState only while the sensor's session still matches.
 * setProximityState forwards changes, not repeats, to the handler.
 */
#include "shell/voice/ProximitySensor.h"

#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/ProximityReader.h"

namespace {

std::filesystem::path& proximitySensorFolder() {
  // Starts at the default; setSensorFolder replaces it, and the new folder is used at the next
  // start.
  static std::filesystem::path folder = ProximitySensor::kDefaultSensorFolder;
  return folder;
}

// Numbers the monitoring sessions, so that a change queued by one is never taken for one of a
// later session.
uint64_t lastMonitoringSession = 0;

}  // namespace

ProximitySensor* ProximitySensor::shared() {
  // Never destroyed: the voice's end turns monitoring off, also from an exit handler.
  static auto* sensor = new ProximitySensor();
  return sensor;
}

ProximitySensor::~ProximitySensor() = default;

void ProximitySensor::setSensorFolder(std::filesystem::path folder) {
  proximitySensorFolder() = std::move(folder);
}

const std::filesystem::path& ProximitySensor::getSensorFolder() { return proximitySensorFolder(); }

void ProximitySensor::setProximityMonitoringEnabled(bool enabled) {
  if (enabled == _monitoring) return;
  _monitoring = enabled;
  if (!enabled) {
    _near = false;
    _reader.reset();
    // Zero never matches a started session, since the counter is incremented before use, so
    // readings still queued are dropped.
    _session = 0;
    return;
  }
  // Captured now: readings go to this scheduler even if the director's scheduler changes later.
  const uint64_t scheduler = kite::Director::getInstance()->getScheduler()->getSerial();
  const uint64_t session = ++lastMonitoringSession;
  _session = session;
  _reader = std::make_unique<kite::ProximityReader>(
      proximitySensorFolder(), [scheduler, session](bool nearUser) {
        kite::Scheduler::performFunctionInMainThread(
            scheduler, [session, nearUser] { deliverQueued(session, nearUser); });
      });
}

void ProximitySensor::deliverQueued(uint64_t session, bool nearUser) {
  ProximitySensor* sensor = shared();
  if (sensor->_session == session) sensor->setProximityState(nearUser);
}

void ProximitySensor::setProximityState(bool nearUser) {
  if (!_monitoring || nearUser == _near) return;
  _near = nearUser;
  if (_handler) _handler(nearUser);
}
