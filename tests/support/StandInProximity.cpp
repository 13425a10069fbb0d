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
  const kite::ProximityReader* reader = ProximitySensor::shared()->getReader();
  if (!reader) return ::testing::AssertionFailure() << "the proximity sensor is not read";
  // A look begun after the count was read has ended once it has moved on by two.
  const uint64_t checks = reader->getClockChecks();
  if (!waitUntil([&] { return reader->getClockChecks() >= checks + 2; })) {
    return ::testing::AssertionFailure() << "the proximity reader does not look at the clock";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test
