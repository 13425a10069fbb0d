#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "kite/platform/linux/CCAccelerometerDispatcher.h"

namespace kite {
class ProximityReader;
}

// The proximity sensor. While monitoring is on, a ProximityReader reads the kernel's
// industrial-I/O proximity sensor on a thread of its own and queues each change for the main
// thread (the director's scheduler as it was when monitoring began), where it enters through
// `setProximityState`; a machine without a sensor logs one line at each start of monitoring and
// nothing else changes. A change read before monitoring stopped is dropped. Every change of
// state while monitoring is on goes to the handler. Process-wide. Main thread.
class ProximitySensor {
 public:
  using Handler = std::function<void(bool nearUser)>;

  static ProximitySensor* shared();

  // The folder the sensor is looked for in, at each start of monitoring: the accelerometer's
  // device folder unless a test names its own stand-in.
  static constexpr const char* kDefaultSensorFolder =
      CCAccelerometerDispatcher::kDefaultSensorFolder;
  static void setSensorFolder(std::filesystem::path folder);
  static const std::filesystem::path& getSensorFolder();

  // On: starts a reader of the sensor. Off: stops it (waiting for its thread, which gives up a
  // search at once) and forgets the state. Nothing when unchanged.
  void setProximityMonitoringEnabled(bool enabled);
  bool isProximityMonitoringEnabled() const { return _monitoring; }
  bool proximityState() const { return _near; }
  void setHandler(Handler handler) { _handler = std::move(handler); }
  // The running reader, null while monitoring is off (tests watch it).
  const kite::ProximityReader* getReader() const { return _reader.get(); }

  // A reading: whether the device is near the user.
  void setProximityState(bool nearUser);

 private:
  ProximitySensor() = default;
  ~ProximitySensor();
  // A change the reader queued; dropped unless it belongs to the monitoring running now.
  static void deliverQueued(uint64_t session, bool nearUser);

  bool _monitoring = false;
  bool _near = false;
  Handler _handler;
  std::unique_ptr<kite::ProximityReader> _reader;
  uint64_t _session = 0;
};
