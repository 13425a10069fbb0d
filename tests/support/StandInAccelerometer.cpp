/*
 * Lays out a fake industrial-I/O accelerometer as plain files, and waits on the reader held by the
 * shared accelerometer dispatcher. A test writes the values and then waits, so any reading they
 * cause has been queued before it checks.
 */
#include "support/StandInAccelerometer.h"

#include <fstream>

#include "kite/platform/linux/AccelerometerReader.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "support/Waits.h"

namespace test {

void writeStandInAccelerometer(const std::filesystem::path& folder, const std::string& x,
                               const std::string& y, const std::string& z) {
  const std::filesystem::path device = folder / "iio:device0";
  std::filesystem::create_directories(device);
  std::ofstream(device / "in_accel_x_raw") << x << "\n";
  std::ofstream(device / "in_accel_y_raw") << y << "\n";
  std::ofstream(device / "in_accel_z_raw") << z << "\n";
  std::ofstream(device / "in_accel_scale") << "0.00980665\n";
}

::testing::AssertionResult waitForAccelerometerReader() {
  // The dispatcher gives a null reader when none runs, which waitForSensorReader reports as a
  // failure.
  return waitForSensorReader(CCAccelerometerDispatcher::sharedAccelerometerDispather()->getReader(),
                             "accelerometer");
}

}  // namespace test
