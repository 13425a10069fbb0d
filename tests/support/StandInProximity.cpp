/*
 * Writes a fake industrial-I/O proximity device into a numbered iio:deviceN folder, and waits on
 * the shared proximity sensor's reader, so a test can change the raw value and then know it has
 * been read.
 */
#include "support/StandInProximity.h"

#include <fstream>

#include "kite/platform/linux/ProximityReader.h"
#include "shell/voice/ProximitySensor.h"
#include "support/Waits.h"

namespace test {

void writeStandInProximity(const std::filesystem::path& folder, const std::string& raw,
                           const std::string& nearLevel, int device) {
  const std::filesystem::path path = folder / ("iio:device" + std::to_string(device));
  std::filesystem::create_directories(path);
  std::ofstream(path / "in_proximity_raw") << raw << "\n";
  if (!nearLevel.empty()) std::ofstream(path / "in_proximity_nearlevel") << nearLevel << "\n";
}

::testing::AssertionResult waitForProximityReader() {
  return waitForSensorReader(ProximitySensor::shared()->getReader(), "proximity sensor");
}

}  // namespace test
