/*
 * Finds the first industrial-IO device with a readable in_proximity_raw file and reports near or
 * far to a callback. The worker built in the constructor is given find, read and the interval.
 * read passes on only changes from the last delivered value and gives false once the sensor stops
 * answering.
 */
#include "kite/platform/linux/ProximityReader.h"

#include <chrono>

#include "kite/base/Clock.h"
#include "kite/base/Log.h"
#include "kite/platform/linux/AccelerometerSensor.h"

namespace kite {

namespace {

// Converts the interval, counted in seconds, to the clock's ticks; for example 0.5 becomes half a
// second.
const Clock::TimePoint::duration kProximityIntervalOnClock =
    std::chrono::duration_cast<Clock::TimePoint::duration>(
        std::chrono::duration<double>(ProximityReader::kInterval));

}  // namespace

std::optional<ProximityDevice> ProximityDevice::find(const std::filesystem::path& folder,
                                                     const std::function<bool()>& stop) {
  for (const std::filesystem::path& path : industrialIODevices(folder, stop)) {
    if (stop && stop()) break;
    double raw = 0;
    if (!readSysfsNumber(path / "in_proximity_raw", raw)) continue;
    ProximityDevice device;
    device._path = path;
    double level = 0;
    // A missing or non-positive near level leaves _nearLevel empty, so isNear falls back to raw >
    // 0.
    if (readSysfsNumber(path / "in_proximity_nearlevel", level) && level > 0) {
      device._nearLevel = level;
    }
    return device;
  }
  return std::nullopt;
}

// With a near level of 100, a raw value of 100 is near and 99 is far. Without a level, any raw
// value above 0 is near.
bool ProximityDevice::isNear(double raw, std::optional<double> nearLevel) {
  return nearLevel ? raw >= *nearLevel : raw > 0;
}

std::optional<bool> ProximityDevice::read() const {
  double raw = 0;
  if (!readSysfsNumber(_path / "in_proximity_raw", raw)) return std::nullopt;
  return isNear(raw, _nearLevel);
}

ProximityReader::ProximityReader(std::filesystem::path folder, Deliver deliver)
    : _folder(std::move(folder)),
      _deliver(std::move(deliver)),
      _thread(
          "Proximity", Clock::now(), [this] { return find(); },
          [this](Clock::TimePoint) { return read(); }, [] { return kProximityIntervalOnClock; }) {}

ProximityReader::~ProximityReader() = default;

bool ProximityReader::find() {
  _device = ProximityDevice::find(_folder, [this] { return _thread.isStopping(); });
  // Nothing is logged when the search ended because the thread is stopping.
  if (!_device && !_thread.isStopping()) {
    log("Proximity: no proximity sensor under %s; no readings", _folder.c_str());
  }
  return _device.has_value();
}

bool ProximityReader::read() {
  const std::optional<bool> nearUser = _device->read();
  if (!nearUser) {
    log("Proximity: %s stopped answering; no more readings", _device->getPath().c_str());
    return false;
  }
  // An empty _delivered is unequal to any reading, so the first reading after it is delivered.
  if (nearUser != _delivered) {
    _delivered = nearUser;
    _deliver(*nearUser);
  }
  return true;
}

}  // namespace kite
