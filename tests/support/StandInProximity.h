#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace test {

// Writes a stand-in industrial-I/O proximity sensor, `iio:deviceN`, into the device folder (made
// when missing): the raw value as given, and the near level when one is given. Writing again
// changes the value the sensor reads.
void writeStandInProximity(const std::filesystem::path& folder, const std::string& raw,
                           const std::string& nearLevel = "", int device = 0);

// Waits until the running proximity reader has looked at the clock as it is now, and so queued
// for the main thread whatever change was due; false when no reader runs, or it does not look
// within the hang guard.
::testing::AssertionResult waitForProximityReader();

}  // namespace test
