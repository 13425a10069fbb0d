/*
 * Builds an ACCELERATION-typed event that holds its own copy of the reading.
 */
#include "kite/base/EventAcceleration.h"

namespace kite {

EventAcceleration::EventAcceleration(const Acceleration& acc)
    : Event(Type::ACCELERATION), _acc(acc) {}

}  // namespace kite
