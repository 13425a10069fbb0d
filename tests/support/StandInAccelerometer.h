#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace test {

// Writes a stand-in industrial-I/O accelerometer, `iio:device0`, into the device folder (made
// when missing): the three raw values as given, and a scale that makes 1000 raw units one
// standard gravity. Writing again changes the values the sensor reads.
void writeStandInAccelerometer(const std::filesystem::path& folder, const std::string& x,
                               const std::string& y, const std::string& z);

// Waits until the running accelerometer reader has looked at the clock as it is now, and so
// queued for the main thread whatever reading was due; false when no reader runs, or it does
// not look within the hang guard.
::testing::AssertionResult waitForAccelerometerReader();

}  // namespace test
