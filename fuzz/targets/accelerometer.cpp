// The accelerometer's attribute files: a number and a mounting matrix as the kernel writes
// them, and a stand-in sensor whose raw, scale, offset and mounting-matrix files hold pieces of
// the input. A parsed number is finite and reads back the same from its shortest text; a parsed
// matrix holds nine finite numbers, and one that does not parse leaves the matrix alone; a
// sensor found reads finite values in g.
#include <charconv>
#include <cmath>
#include <filesystem>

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
  if (kite::parseMountMatrix(whole, matrix)) {
    for (double element : matrix) FUZZ_CHECK(std::isfinite(element));
  } else {
    FUZZ_CHECK(matrix == kite::AccelerometerSensor::kIdentity);
  }

  const std::string device = fuzz::scratchDir() + "/devices/iio:device0";
  std::filesystem::create_directories(device);
  for (const char* name : {"in_accel_x_raw", "in_accel_y_raw", "in_accel_z_raw", "in_accel_scale",
                           "in_accel_offset"}) {
    fuzz::writeScratchFile(std::string("devices/iio:device0/") + name, input.piece(40));
  }
  fuzz::writeScratchFile("devices/iio:device0/in_accel_mount_matrix", input.piece(700));
  if (const auto sensor = kite::AccelerometerSensor::find(fuzz::scratchDir() + "/devices")) {
    kite::Acceleration reading;
    if (sensor->read(reading)) {
      FUZZ_CHECK(std::isfinite(reading.x) && std::isfinite(reading.y) && std::isfinite(reading.z));
    }
  }
  return 0;
}
