#pragma once

#include "kite/base/Acceleration.h"
#include "kite/base/Event.h"

namespace kite {

// An accelerometer reading, copied in at construction.
class EventAcceleration : public Event {
 public:
  explicit EventAcceleration(const Acceleration& acc);

  // The listener hands out the address of this copy.
  Acceleration* getAcceleration() { return &_acc; }

 private:
  Acceleration _acc;
};

}  // namespace kite
