/*
 * Finds and reads an accelerometer through Linux Industrial I/O sysfs files. find lists the
 * iio:deviceN folders in numeric order and keeps the first whose x, y and z axes each have a
 * positive scale and a readable raw value; the scale is the axis's own or the shared
 * in_accel_scale. It then reads the device's mounting matrix. read turns each raw value into (raw
 * + offset) × scale, rotates the three by the matrix and reports them in g. Every number goes
 * through parseSysfsNumber, which accepts only a whole, finite value from text of bounded length.
 */
#include "kite/platform/linux/AccelerometerSensor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/FileUtils.h"

namespace kite {

namespace {

// A mounting matrix is nine attribute numbers with their separators.
constexpr size_t kMaxMatrixBytes = 9 * kMaxAttributeBytes;
constexpr const char* kAxisNames[3] = {"x", "y", "z"};

// N of "iio:deviceN", or -1 for any other name.
long deviceNumber(const std::string& name) {
  constexpr std::string_view prefix = "iio:device";
  // "iio:device3" gives 3, while "iio:device", "iio:device3a" and names with another prefix give
  // -1.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long number = -1;
  const char* end = name.data() + name.size();
  const auto [next, error] = std::from_chars(name.data() + prefix.size(), end, number);
  // from_chars accepts a minus sign for long, so a negative N comes back negative; the caller
  // keeps only numbers ≥ 0.
  return error == std::errc() && next == end ? number : -1;
}

}  // namespace

bool parseSysfsNumber(std::string_view text, double& value) {
  constexpr std::string_view blanks = " \t\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return false;
  // Blanks at both ends are dropped, so the newline that ends a sysfs value does not fail the
  // parse: "  0.5\n" becomes "0.5".
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  double parsed = 0;
  const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars must consume all the text, so "1.5x" fails. "inf" and "nan" parse but are not
  // finite, so they fail too, and `value` is written only on success.
  if (error != std::errc() || next != text.data() + text.size() || !std::isfinite(parsed)) {
    return false;
  }
  value = parsed;
  return true;
}

bool readSysfsNumber(const std::filesystem::path& file, double& value) {
  // One byte past the bound tells a file that ends there from a longer one.
  std::string text;
  return FileUtils::readRegularFile(file.string(), text, kMaxAttributeBytes + 1) &&
         text.size() <= kMaxAttributeBytes && parseSysfsNumber(text, value);
}

bool parseMountMatrix(std::string_view text, AccelerometerSensor::Matrix& matrix) {
  AccelerometerSensor::Matrix parsed{};
  size_t next = 0;
  for (size_t i = 0; i < parsed.size(); ++i) {
    // Each number ends at its separator: ',' inside a row, ';' between rows, the text's end
    // after the last.
    const bool last = i + 1 == parsed.size();
    // Entries 2 and 5 end a row and need ';': "0, 1, 0; -1, 0, 0; 0, 0, 1" parses, while "0, 1, 0,
    // -1, 0, 0; 0, 0, 1" does not.
    const char separator = i % 3 == 2 ? ';' : ',';
    // The last entry takes the rest of the text, whose trailing newline parseSysfsNumber trims; a
    // stray separator there fails its parse.
    const size_t end = last ? text.size() : text.find_first_of(",;", next);
    if (end == std::string_view::npos || (!last && text[end] != separator)) return false;
    if (!parseSysfsNumber(text.substr(next, end - next), parsed[i]) ||
        std::fabs(parsed[i]) > AccelerometerSensor::kLargestMountEntry) {
      return false;
    }
    next = end + 1;
  }
  // `matrix` is left unchanged unless every entry parses.
  matrix = parsed;
  return true;
}

void AccelerometerSensor::readMountMatrix() {
  // Names are tried in order. A file that does not exist (errno ENOENT) moves on to the next name,
  // and when neither exists nothing is logged.
  for (const char* name : {"in_accel_mount_matrix", "mount_matrix"}) {
    const std::filesystem::path file = _path / name;
    std::string text;
    if (!FileUtils::readRegularFile(file.string(), text, kMaxMatrixBytes + 1)) {
      if (errno == ENOENT) continue;
    } else if (text.size() <= kMaxMatrixBytes && parseMountMatrix(text, _mount)) {
      return;
    }
    // Reached on any other read failure, on text over kMaxMatrixBytes or on a failed parse. _mount
    // keeps its earlier value and no further name is tried.
    log("Accelerometer: the mounting matrix %s does not parse as a rotation (\"%s\"); the "
        "chip's axes are taken as the device's",
        file.c_str(), StringUtils::printableText(text).c_str());
    return;
  }
}

std::vector<std::filesystem::path> industrialIODevices(const std::filesystem::path& folder,
                                                       const std::function<bool()>& stop) {
  std::vector<std::pair<long, std::filesystem::path>> numbered;
  std::error_code error;
  // The error_code form throws no exception: a missing or unreadable folder ends the loop and
  // yields no devices.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // Stopping returns no devices at all, so find looks at none.
    if (stop && stop()) return {};
    const long number = deviceNumber(it->path().filename().string());
    if (number >= 0) numbered.emplace_back(number, it->path());
  }
  // Sorting the pairs orders by number first, so iio:device2 comes before iio:device10, which name
  // order would reverse.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::filesystem::path> devices;
  for (auto& entry : numbered) devices.push_back(std::move(entry.second));
  return devices;
}

std::optional<AccelerometerSensor> AccelerometerSensor::find(const std::filesystem::path& folder,
                                                             const std::function<bool()>& stop) {
  const auto stopped = [&stop] { return stop && stop(); };
  for (const std::filesystem::path& path : industrialIODevices(folder, stop)) {
    if (stopped()) return std::nullopt;
    AccelerometerSensor sensor;
    sensor._path = path;
    double sharedScale = 0;
    // Shared values serve the axes that lack their own; a missing shared offset stays 0.
    const bool hasSharedScale = readSysfsNumber(path / "in_accel_scale", sharedScale);
    double sharedOffset = 0;
    readSysfsNumber(path / "in_accel_offset", sharedOffset);
    bool usable = true;
    for (int i = 0; i < 3 && usable; ++i) {
      Axis& axis = sensor._axes[i];
      const std::string prefix = std::string("in_accel_") + kAxisNames[i];
      axis.raw = path / (prefix + "_raw");
      // An axis without its own scale takes the shared one; with neither, the device is not
      // usable.
      if (!readSysfsNumber(path / (prefix + "_scale"), axis.scale)) {
        if (!hasSharedScale) usable = false;
        axis.scale = sharedScale;
      }
      if (!readSysfsNumber(path / (prefix + "_offset"), axis.offset)) axis.offset = sharedOffset;
      double raw = 0;
      // The scale must be above 0, and the raw file must read once now, before the device is
      // chosen.
      usable = usable && axis.scale > 0 && readSysfsNumber(axis.raw, raw);
    }
    if (usable) {
      // Only for the chosen device; when no matrix file exists, _mount stays as it was.
      sensor.readMountMatrix();
      return sensor;
    }
  }
  return std::nullopt;
}

bool AccelerometerSensor::read(Acceleration& reading) const {
  double chip[3];
  for (int i = 0; i < 3; ++i) {
    double raw = 0;
    if (!readSysfsNumber(_axes[i].raw, raw)) return false;
    // With offset 0 and scale 0.019, a raw 512 gives 9.728.
    chip[i] = (raw + _axes[i].offset) * _axes[i].scale;
  }
  double g[3];
  for (int row = 0; row < 3; ++row) {
    const double* m = &_mount[size_t(row) * 3];
    // Row `row` of the matrix times the chip vector, sign reversed and divided by kStandardGravity
    // to give g.
    g[row] = -(m[0] * chip[0] + m[1] * chip[1] + m[2] * chip[2]) / kStandardGravity;
    // A non-finite value fails the reading; `reading` is written only once all three axes pass.
    if (!std::isfinite(g[row])) return false;
  }
  reading.x = g[0];
  reading.y = g[1];
  reading.z = g[2];
  return true;
}

}  // namespace kite
