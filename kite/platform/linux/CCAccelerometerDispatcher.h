#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "kite/base/Acceleration.h"

namespace kite {
class AccelerometerReader;
class EventAcceleration;
class Scheduler;
}  // namespace kite

// The accelerometer. While it is enabled, an AccelerometerReader reads the kernel's
// industrial-I/O accelerometer on a thread of its own at the set interval and queues each
// reading for the main thread (the director's scheduler), where it enters through
// `accelerometer`; a machine without a sensor logs one line and delivers nothing. Readings
// count only while the accelerometer is enabled, and a reading taken before a disable is
// dropped; each is turned from the device's axes into the interface orientation's, kept as the
// last reading, wrapped in an EventAcceleration and handed to the event sink.
// A process-wide singleton, made on first use. Main thread only.
class CCAccelerometerDispatcher {
 public:
  // The interface orientations, numbered as the status bar reports them.
  enum InterfaceOrientation {
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeRight = 3,
    kOrientationLandscapeLeft = 4,
  };

  // Called with each mapped reading; the event lives for the duration of the call.
  using EventSink = std::function<void(kite::EventAcceleration*)>;

  static CCAccelerometerDispatcher* sharedAccelerometerDispather();
  // Drops the singleton, stopping its reader (tests start from a fresh one).
  static void destroyInstance();

  // The folder the sensor is looked for in, at each enable: kDefaultSensorFolder unless a
  // test names its own stand-in.
  static constexpr const char* kDefaultSensorFolder = "/sys/bus/iio/devices";
  static void setSensorFolder(std::filesystem::path folder);
  static const std::filesystem::path& getSensorFolder();

  // On: starts a reader of the sensor, its readings going to the director's scheduler as it
  // is now. Off: stops the reader and waits for its thread. Nothing when unchanged.
  void setAccelerometerEnabled(bool isEnabled);
  bool isAccelerometerEnabled() const { return _enabled; }
  // Seconds between readings, kept as set; 0 (or below, or not a number, or infinite) reads
  // at 1/60 s, intervals below 1/100 s read at 1/100 s and those above an hour hourly
  // (AccelerometerReader).
  void setAccelerometerInterval(float interval);
  float getAccelerometerInterval() const { return _interval; }
  // The running reader, null while disabled (tests watch it).
  const kite::AccelerometerReader* getReader() const { return _reader.get(); }

  // The orientation readings are mapped into; portrait until set. In a window on a desktop
  // that reports its screen's rotation, the window sets it (DesktopWindow).
  void setInterfaceOrientation(int orientation) { _orientation = orientation; }
  int getInterfaceOrientation() const { return _orientation; }

  // Without a sink of their own, readings go to the director's EventDispatcher (listener
  // ID "__cc_acceleration"); a sink replaces that (tests).
  void setEventSink(EventSink sink) { _sink = std::move(sink); }

  // A raw reading in the device's axes, with its timestamp. Null stands for a reading
  // that came with an error: it is delivered with every value 0.
  void accelerometer(const kite::Acceleration* reading);
  // A reading taken now: the timestamp is seconds of the monotonic clock.
  void accelerometer(double x, double y, double z);

  // The last reading after orientation mapping; zero before the first.
  const kite::Acceleration& getAcceleration() const { return _acceleration; }

 private:
  CCAccelerometerDispatcher() = default;
  ~CCAccelerometerDispatcher();
  void stopReading();
  // A reading the reader queued; dropped unless it belongs to the reading session running now.
  static void deliverQueued(uint64_t session, const kite::Acceleration& reading);

  kite::Acceleration _acceleration;
  bool _enabled = false;
  float _interval = 0;
  int _orientation = kOrientationPortrait;
  EventSink _sink;
  std::unique_ptr<kite::AccelerometerReader> _reader;
  kite::Scheduler* _scheduler = nullptr;  // retained while reading
  uint64_t _session = 0;
};
