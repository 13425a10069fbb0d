#include "kite/platform/linux/ProximityReader.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "kite/base/Clock.h"
#include "kite/base/Log.h"
#include "kite/platform/linux/AccelerometerSensor.h"

namespace kite {

namespace {

// The longest the thread sleeps before it looks at the clock again: a clock a test sets may
// move on while the thread waits.
constexpr std::chrono::milliseconds kLongestProximityNap{50};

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
    if (readSysfsNumber(path / "in_proximity_nearlevel", level) && level > 0) {
      device._nearLevel = level;
    }
    return device;
  }
  return std::nullopt;
}

bool ProximityDevice::isNear(double raw, std::optional<double> nearLevel) {
  return nearLevel ? raw >= *nearLevel : raw > 0;
}

std::optional<bool> ProximityDevice::read() const {
  double raw = 0;
  if (!readSysfsNumber(_path / "in_proximity_raw", raw)) return std::nullopt;
  return isNear(raw, _nearLevel);
}

ProximityReader::ProximityReader(std::filesystem::path folder, Deliver deliver)
    : _folder(std::move(folder)), _deliver(std::move(deliver)) {
  try {
    _thread = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    log("Proximity: cannot start its reader thread: %s; no readings", error.what());
    _ended = true;
  }
}

ProximityReader::~ProximityReader() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

bool ProximityReader::stopping() {
  std::lock_guard lock(_mutex);
  return _stopping;
}

void ProximityReader::run() {
  const std::optional<ProximityDevice> device =
      ProximityDevice::find(_folder, [this] { return stopping(); });
  if (!device) {
    if (!stopping()) log("Proximity: no proximity sensor under %s; no readings", _folder.c_str());
    _ended = true;
    ++_clockChecks;
    return;
  }
  Clock::TimePoint due = Clock::now();
  std::optional<bool> delivered;
  std::unique_lock lock(_mutex);
  while (!_stopping) {
    const Clock::TimePoint now = Clock::now();
    if (now >= due) {
      lock.unlock();
      const std::optional<bool> nearUser = device->read();
      if (!nearUser) {
        log("Proximity: %s stopped answering; no more readings", device->getPath().c_str());
        _ended = true;
        ++_clockChecks;
        return;
      }
      if (nearUser != delivered) {
        delivered = nearUser;
        _deliver(*nearUser);
      }
      due += kProximityIntervalOnClock;
      if (due <= now) due = now + kProximityIntervalOnClock;
      lock.lock();
    }
    ++_clockChecks;
    if (_stopping) break;
    const auto nap = std::min<Clock::TimePoint::duration>(due - now, kLongestProximityNap);
    _wake.wait_for(lock, nap, [this] { return _stopping; });
  }
}

}  // namespace kite
