// The proximity sensor's attribute files: a stand-in sensor whose raw value and near level hold
// pieces of the input, some longer than an attribute file holds. A sensor is found only when its
// raw file is no longer than that; it reads the same state as the rule gives for what its files
// hold, and its near level, when it keeps one, is above 0 and read from a file no longer either.
#include <filesystem>
#include <string>
#include <string_view>

#include "kite/platform/linux/AccelerometerSensor.h"
#include "kite/platform/linux/ProximityReader.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 64 * 1024);
  fuzz::InputReader input(data, size);

  const std::string device = fuzz::scratchDir() + "/devices/iio:device0";
  std::filesystem::create_directories(device);
  const std::string_view rawText = input.piece(80);
  const std::string raw = fuzz::writeScratchFile("devices/iio:device0/in_proximity_raw", rawText);
  const std::string_view levelText = input.piece(80);
  const std::string level =
      fuzz::writeScratchFile("devices/iio:device0/in_proximity_nearlevel", levelText);
  const auto sensor = kite::ProximityDevice::find(fuzz::scratchDir() + "/devices");
  double rawValue = 0;
  const bool rawRead = kite::readSysfsNumber(raw, rawValue);
  FUZZ_CHECK(sensor.has_value() == rawRead);
  if (!sensor) return 0;
  FUZZ_CHECK(rawText.size() <= kite::kMaxAttributeBytes);
  double levelValue = 0;
  const bool levelRead = kite::readSysfsNumber(level, levelValue) && levelValue > 0;
  FUZZ_CHECK(sensor->getNearLevel().has_value() == levelRead);
  if (levelRead) FUZZ_CHECK(levelText.size() <= kite::kMaxAttributeBytes);
  if (levelRead) FUZZ_CHECK(*sensor->getNearLevel() == levelValue);
  FUZZ_CHECK(sensor->read() == kite::ProximityDevice::isNear(rawValue, sensor->getNearLevel()));
  return 0;
}
