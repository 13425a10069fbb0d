// The accelerometer's attribute files: a number and a mounting matrix as the kernel writes
// them, and a stand-in sensor whose raw, scale, offset and mounting-matrix files hold pieces of
// the input. A parsed number is finite and reads back the same from its shortest text; a parsed
// matrix holds nine finite numbers none beyond the largest entry a turn may have, and one that
// does not parse leaves the matrix alone; a sensor is found only when no raw file is longer
// than an attribute holds, its matrix within the same bound, and it reads finite values in g.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

#include "kite/platform/linux/AccelerometerSensor.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 64 * 1024);
  fuzz::InputReader input(data, size);

  double value = 0;
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  if (kite::parseSysfsNumber(whole, value)) {
    FUZZ_CHECK(std::isfinite(value));
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    FUZZ_CHECK(error == std::errc());
    double back = 0;
    FUZZ_CHECK(kite::parseSysfsNumber(std::string_view(text, size_t(end - text)), back));
    FUZZ_CHECK(back == value);
  }

  kite::AccelerometerSensor::Matrix matrix = kite::AccelerometerSensor::kIdentity;
  const auto plausible = [](const kite::AccelerometerSensor::Matrix& m) {
    for (double element : m) {
      if (!(std::fabs(element) <= kite::AccelerometerSensor::kLargestMountEntry)) return false;
    }
    return true;
  };
  if (kite::parseMountMatrix(whole, matrix)) {
    FUZZ_CHECK(plausible(matrix));
  } else {
    FUZZ_CHECK(matrix == kite::AccelerometerSensor::kIdentity);
  }

  const std::string device = fuzz::scratchDir() + "/devices/iio:device0";
  std::filesystem::create_directories(device);
  // Pieces reach past the longest attribute file, so that longer ones are seen refused.
  bool rawTooLong = false;
  for (const char* name : {"in_accel_x_raw", "in_accel_y_raw", "in_accel_z_raw", "in_accel_scale",
                           "in_accel_offset"}) {
    const std::string_view piece = input.piece(80);
    if (std::string_view(name).ends_with("_raw") && piece.size() > kite::kMaxAttributeBytes) {
      rawTooLong = true;
    }
    fuzz::writeScratchFile(std::string("devices/iio:device0/") + name, piece);
  }
  fuzz::writeScratchFile("devices/iio:device0/in_accel_mount_matrix", input.piece(700));
  if (const auto sensor = kite::AccelerometerSensor::find(fuzz::scratchDir() + "/devices")) {
    FUZZ_CHECK(!rawTooLong);
    FUZZ_CHECK(plausible(sensor->getMountMatrix()));
    kite::Acceleration reading;
    if (sensor->read(reading)) {
      FUZZ_CHECK(std::isfinite(reading.x) && std::isfinite(reading.y) && std::isfinite(reading.z));
    }
  }
  return 0;
}
