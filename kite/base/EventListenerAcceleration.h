#pragma once

#include <functional>

#include "kite/base/Acceleration.h"
#include "kite/base/EventListener.h"

namespace kite {

// Receives accelerometer readings. Always available; without a callback the readings
// are dropped.
class EventListenerAcceleration : public EventListener {
 public:
  static const std::string LISTENER_ID;  // "__cc_acceleration"

  // The callback gets the address of the event's own copy of the reading.
  static EventListenerAcceleration* create(
      const std::function<void(Acceleration*, Event*)>& callback);

  bool checkAvailable() override;
  EventListenerAcceleration* clone() override;

  std::function<void(Acceleration*, Event*)> onAccelerationEvent;

 protected:
  EventListenerAcceleration() = default;
  bool init(const std::function<void(Acceleration*, Event*)>& callback);
};

}  // namespace kite
