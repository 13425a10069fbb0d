#pragma once

#include <functional>

#include "kite/base/Acceleration.h"

namespace kite {
class EventAcceleration;
}

// The accelerometer. Linux has no sensor: tests and, in windowed mode, the keyboard feed
// readings in through `accelerometer`. Readings count only while the accelerometer is
// enabled; each is turned from the device's axes into the interface orientation's,
// kept as the last reading, wrapped in an EventAcceleration and handed to the event sink.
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
  // Drops the singleton (tests start from a fresh one).
  static void destroyInstance();

  void setAccelerometerEnabled(bool isEnabled);
  bool isAccelerometerEnabled() const { return _enabled; }
  // The interval feeders should keep between readings, in seconds.
  void setAccelerometerInterval(float interval) { _interval = interval; }
  float getAccelerometerInterval() const { return _interval; }

  // The orientation readings are mapped into; portrait until set.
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

  kite::Acceleration _acceleration;
  bool _enabled = false;
  float _interval = 0;
  int _orientation = kOrientationPortrait;
  EventSink _sink;
};
