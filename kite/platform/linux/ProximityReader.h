#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "kite/platform/linux/SensorThread.h"

namespace kite {

// The kernel's industrial-I/O proximity sensor, read through its attribute files: the first
// `iio:deviceN` (lowest N) under the device folder whose `in_proximity_raw` holds a number. A
// higher value is nearer. The near level is `in_proximity_nearlevel` where the driver offers one
// above 0 (drivers print 0 when the board names none): the object is near from that value up.
// Without one, any value above 0 is near, which is what presence sensors report (0 or 1); a
// sensor that reads a few counts with nothing in front of it needs its near level set.
// A value copied freely; reading it may be done from any thread, and never logs.
class ProximityDevice {
 public:
  // The first proximity sensor under `folder`, or nothing when none is usable there. `stop`
  // is asked before each device is looked at: once it answers true the search gives up.
  static std::optional<ProximityDevice> find(const std::filesystem::path& folder,
                                             const std::function<bool()>& stop = nullptr);

  // Whether the object is near, by the rule above.
  static bool isNear(double raw, std::optional<double> nearLevel);

  // Reads the raw value now: near or not; nothing when the file cannot be read or holds no
  // number (the sensor is gone).
  std::optional<bool> read() const;

  // The sensor's folder, `.../iio:deviceN`.
  const std::filesystem::path& getPath() const { return _path; }
  // Its near level, when the driver offers one above 0.
  std::optional<double> getNearLevel() const { return _nearLevel; }

 private:
  ProximityDevice() = default;

  std::filesystem::path _path;
  std::optional<double> _nearLevel;
};

// Reads the proximity sensor (ProximityDevice) on a thread of its own (SensorThread), so that
// no file read costs the frame: the thread looks for the sensor under the device folder, reads
// it at once and then every kInterval of kite::Clock, and hands the first state and each change
// to `deliver` on that thread. No sensor: one log line naming the folder, and the thread ends.
// A sensor that stops answering: one log line naming it, and the thread ends.
// Made and destroyed on one thread; destroying it stops the thread, giving up a search of the
// folder between two devices, and waits for it: `deliver` is never called afterwards.
class ProximityReader {
 public:
  // Called on the reader's thread: whether the object is near now.
  using Deliver = std::function<void(bool nearUser)>;

  // Seconds between readings: often enough to follow a phone raised to the ear.
  static constexpr double kInterval = 0.2;

  ProximityReader(std::filesystem::path folder, Deliver deliver);
  ~ProximityReader();
  ProximityReader(const ProximityReader&) = delete;
  ProximityReader& operator=(const ProximityReader&) = delete;

  // How often the thread has looked at the clock: a look begun after the count was read has
  // finished once the count has moved on by two, and delivered whatever change was due.
  // Tests that move the clock wait on it. Any thread.
  uint64_t getClockChecks() const { return _thread.getClockChecks(); }
  // Whether the thread has ended: no sensor, or the sensor went. Any thread.
  bool hasEnded() const { return _thread.hasEnded(); }

 private:
  bool find();
  bool read();

  const std::filesystem::path _folder;
  const Deliver _deliver;
  std::optional<ProximityDevice> _device;  // the thread's own
  std::optional<bool> _delivered;          // the last state handed on, the thread's own
  SensorThread _thread;                    // last: it runs on the members above
};

}  // namespace kite
