#pragma once

namespace kite {

// One accelerometer reading in g along the screen's axes, with its time in seconds.
struct Acceleration {
  double x = 0;
  double y = 0;
  double z = 0;
  double timestamp = 0;
};

}  // namespace kite
