#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kite/base/Acceleration.h"

namespace kite {

// The kernel's industrial-I/O accelerometer, read through its attribute files: the first
// `iio:deviceN` (lowest N) under the device folder that has `in_accel_x_raw`, `in_accel_y_raw`
// and `in_accel_z_raw` and a scale. A reading in metres per second squared along an axis is
// (raw + offset) × scale, the scale being `in_accel_<axis>_scale` or else the shared
// `in_accel_scale`, the offset `in_accel_<axis>_offset`, else `in_accel_offset`, else 0. Scales
// and offsets are read once, when the sensor is found; the raw values at every reading. The
// buffered form (scan elements) is not read. The mounting matrix (`in_accel_mount_matrix`,
// else `mount_matrix`), read once, turns the chip's axes into the device's; without one they
// are the same.
//
// Axes and sign: the kernel reports the reaction to gravity in the device's frame (x to the
// right of the screen, y to its top, z out of its face), so a device lying face up reads
// z = +9.8 m/s². The engine's readings are in g with gravity's own sign (face up z = −1, held
// upright y = −1), so each axis is divided by standard gravity and negated.
//
// A value copied freely; finding and reading it may be done from any thread. Reading never
// logs; finding logs only for a mounting matrix it refuses.
class AccelerometerSensor {
 public:
  static constexpr double kStandardGravity = 9.80665;

  // The first accelerometer under `folder`, or nothing when none is usable there. `stop`,
  // when given, is asked before each folder is looked at; once it answers true the search
  // ends with nothing.
  static std::optional<AccelerometerSensor> find(const std::filesystem::path& folder,
                                                 const std::function<bool()>& stop = {});

  // Reads the three raw values now into x, y and z of `reading` (in g, the engine's axes);
  // the timestamp is left alone. False, with `reading` unchanged, when a raw file cannot be
  // read or holds no number, or a value comes out beyond any double: the sensor is gone.
  bool read(Acceleration& reading) const;

  // The sensor's folder, `.../iio:deviceN`.
  const std::filesystem::path& getPath() const { return _path; }

  // The mounting matrix in use, rows first; the identity when the sensor has none, or one
  // that is refused.
  using Matrix = std::array<double, 9>;
  static constexpr Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A mounting matrix turns or mirrors the chip, maybe with a small scale: each entry lies
  // within [-1, 1] give or take that scale. Beyond this it is no such matrix.
  static constexpr double kLargestMountEntry = 2;
  const Matrix& getMountMatrix() const { return _mount; }

 private:
  struct Axis {
    std::filesystem::path raw;
    double scale = 0;
    double offset = 0;
  };

  AccelerometerSensor() = default;

  void readMountMatrix();

  std::filesystem::path _path;
  Axis _axes[3];
  Matrix _mount = kIdentity;
};

// A number as an attribute file holds it ("-512\n", "0.009576806\n"): optional blanks
// around one decimal number, fixed or with an exponent, '.' as the decimal point whatever
// the locale. False for anything else, or a value that is not finite.
bool parseSysfsNumber(std::string_view text, double& value);

// Attribute files hold one short line; a longer file holds no number.
constexpr size_t kMaxAttributeBytes = 64;

// Reads the number in an attribute file: a regular file of at most kMaxAttributeBytes that
// parseSysfsNumber takes. False when it cannot be read, is longer, or holds anything else.
// Any thread.
bool readSysfsNumber(const std::filesystem::path& file, double& value);

// The industrial-I/O devices under the device folder: its `iio:deviceN` entries, lowest N
// first. Empty when the folder cannot be listed, or when `stop` (asked before each entry of a
// listing that may hold thousands) answers true. Any thread.
std::vector<std::filesystem::path> industrialIODevices(const std::filesystem::path& folder,
                                                       const std::function<bool()>& stop = {});

// A mounting matrix as the kernel writes it: three rows separated by ';', each of three
// numbers (as parseSysfsNumber reads them) separated by ',', blanks allowed around each, none
// larger in magnitude than kLargestMountEntry. False, with `matrix` unchanged, for anything
// else.
bool parseMountMatrix(std::string_view text, AccelerometerSensor::Matrix& matrix);

}  // namespace kite
