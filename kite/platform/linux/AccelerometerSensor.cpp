#include "kite/platform/linux/AccelerometerSensor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "kite/platform/FileUtils.h"

namespace kite {

namespace {

// Attribute files hold one short line; anything longer is not a number.
constexpr size_t kMaxAttributeBytes = 64;
constexpr const char* kAxisNames[3] = {"x", "y", "z"};

bool readNumber(const std::filesystem::path& file, double& value) {
  std::string text;
  return FileUtils::readRegularFile(file.string(), text, kMaxAttributeBytes) &&
         parseSysfsNumber(text, value);
}

// N of "iio:deviceN", or -1 for any other name.
long deviceNumber(const std::string& name) {
  constexpr std::string_view prefix = "iio:device";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long number = -1;
  const char* end = name.data() + name.size();
  const auto [next, error] = std::from_chars(name.data() + prefix.size(), end, number);
  return error == std::errc() && next == end ? number : -1;
}

}  // namespace

bool parseSysfsNumber(std::string_view text, double& value) {
  constexpr std::string_view blanks = " \t\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  double parsed = 0;
  const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || next != text.data() + text.size() || !std::isfinite(parsed)) {
    return false;
  }
  value = parsed;
  return true;
}

bool readSysfsNumber(const std::filesystem::path& file, double& value) {
  return readNumber(file, value);
}

std::vector<std::filesystem::path> industrialIODevices(const std::filesystem::path& folder) {
  std::vector<std::pair<long, std::filesystem::path>> numbered;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const long number = deviceNumber(it->path().filename().string());
    if (number >= 0) numbered.emplace_back(number, it->path());
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::filesystem::path> devices;
  for (auto& entry : numbered) devices.push_back(std::move(entry.second));
  return devices;
}

std::optional<AccelerometerSensor> AccelerometerSensor::find(const std::filesystem::path& folder) {
  for (const std::filesystem::path& path : industrialIODevices(folder)) {
    AccelerometerSensor sensor;
    sensor._path = path;
    double sharedScale = 0;
    const bool hasSharedScale = readNumber(path / "in_accel_scale", sharedScale);
    double sharedOffset = 0;
    readNumber(path / "in_accel_offset", sharedOffset);
    bool usable = true;
    for (int i = 0; i < 3 && usable; ++i) {
      Axis& axis = sensor._axes[i];
      const std::string prefix = std::string("in_accel_") + kAxisNames[i];
      axis.raw = path / (prefix + "_raw");
      if (!readNumber(path / (prefix + "_scale"), axis.scale)) {
        if (!hasSharedScale) usable = false;
        axis.scale = sharedScale;
      }
      if (!readNumber(path / (prefix + "_offset"), axis.offset)) axis.offset = sharedOffset;
      double raw = 0;
      usable = usable && axis.scale > 0 && readNumber(axis.raw, raw);
    }
    if (usable) return sensor;
  }
  return std::nullopt;
}

bool AccelerometerSensor::read(Acceleration& reading) const {
  double g[3];
  for (int i = 0; i < 3; ++i) {
    double raw = 0;
    if (!readNumber(_axes[i].raw, raw)) return false;
    g[i] = -(raw + _axes[i].offset) * _axes[i].scale / kStandardGravity;
    if (!std::isfinite(g[i])) return false;
  }
  reading.x = g[0];
  reading.y = g[1];
  reading.z = g[2];
  return true;
}

}  // namespace kite
