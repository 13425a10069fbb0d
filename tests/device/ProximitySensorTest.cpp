// The proximity sensor read from a stand-in industrial-I/O device folder: which device is
// taken, when an object counts as near, and the reader's thread on the test's clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/ProximityReader.h"
#include "shell/voice/ProximitySensor.h"
#include "support/ScratchDir.h"
#include "support/StandInProximity.h"
#include "support/TestClock.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using kite::ProximityDevice;
using kite::ProximityReader;

TEST(ProximitySensor, NearByTheDriversLevelOrAboveZero) {
  struct Case {
    std::string raw;
    std::string nearLevel;  // "" for no file
    bool nearUser;
  };
  // Written with a line end: 64 bytes, the most an attribute file holds, and one byte more.
  const std::string longest = std::string(62, '0') + "1";
  const std::string tooLong = "1" + std::string(63, '0');
  const Case cases[] = {
      // Presence sensors without a level: 0 or 1.
      {"0", "", false},
      {"1", "", true},
      {"-3", "", false},
      // A level the driver offers: near from it up.
      {"99", "100", false},
      {"100", "100", true},
      {"2047", "100", true},
      {"0.5", "0.25", true},
      // Drivers print 0 when the board names no level; one that is no number is none either.
      {"0", "0", false},
      {"7", "0", true},
      {"7", "near\n", true},
      {"0", "-5", false},
      // A file longer than an attribute holds no number, whatever it starts with.
      {longest, "", true},
      {"7", tooLong, true},
  };
  const fs::path folder = test::scratchDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw + " against " + c.nearLevel);
    fs::remove_all(folder);
    test::writeStandInProximity(folder, c.raw, c.nearLevel);
    const std::optional<ProximityDevice> device = ProximityDevice::find(folder);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->read(), std::optional<bool>(c.nearUser));
  }
}

TEST(ProximitySensor, TakesTheLowestNumberedDeviceWithAProximityReading) {
  const fs::path folder = test::scratchDir();
  fs::create_directories(folder / "iio:device0");
  std::ofstream(folder / "iio:device0" / "in_illuminance_raw") << "12\n";
  test::writeStandInProximity(folder, "busy", "", 1);
  test::writeStandInProximity(folder, std::string(4096, '9'), "", 2);
  fs::create_directories(folder / "trigger0");
  std::ofstream(folder / "trigger0" / "in_proximity_raw") << "1\n";
  // Device 10 comes after device 9 although its name sorts first.
  test::writeStandInProximity(folder, "1", "", 10);
  test::writeStandInProximity(folder, "0", "100", 9);

  const std::optional<ProximityDevice> device = ProximityDevice::find(folder);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->getPath(), folder / "iio:device9");
  EXPECT_EQ(device->getNearLevel(), std::optional<double>(100));
  EXPECT_EQ(device->read(), std::optional<bool>(false));

  // Gone: a raw file grown past what an attribute holds, or none.
  test::writeStandInProximity(folder, std::string(4096, '9'), "", 9);
  EXPECT_EQ(device->read(), std::nullopt);
  fs::remove(folder / "iio:device9" / "in_proximity_raw");
  EXPECT_EQ(device->read(), std::nullopt);
  const std::optional<ProximityDevice> next = ProximityDevice::find(folder);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->getPath(), folder / "iio:device10");

  EXPECT_FALSE(ProximityDevice::find(folder / "missing"));
}

TEST(ProximitySensor, ASearchAskedToStopGivesUpAtOnce) {
  const fs::path folder = test::scratchDir();
  for (int i = 0; i < 5; ++i) fs::create_directories(folder / ("iio:device" + std::to_string(i)));
  test::writeStandInProximity(folder, "1", "", 5);
  // Asked while the folder is listed and before each device is tried: the search ends at the
  // first yes, wherever it comes.
  int asks = 0;
  EXPECT_TRUE(ProximityDevice::find(folder, [&] { return ++asks, false; }));
  EXPECT_GE(asks, 6);
  for (int stopAt = 1; stopAt <= asks; ++stopAt) {
    int asked = 0;
    EXPECT_FALSE(ProximityDevice::find(folder, [&] { return ++asked >= stopAt; })) << stopAt;
    EXPECT_EQ(asked, stopAt);
  }
}

// The reader on a stand-in folder and the test's clock; what it delivers, and the lines it logs.
class ProximityReading : public ::testing::Test {
 protected:
  void SetUp() override {
    _folder = test::scratchDir("devices");
    fs::create_directories(_folder);
    kite::setLogSink([this](const char* line) {
      std::lock_guard lock(_mutex);
      if (std::string_view(line).starts_with("Proximity")) _log.push_back(line);
    });
  }
  void TearDown() override {
    _reader.reset();
    kite::setLogSink(nullptr);
  }

  void start() {
    _reader = std::make_unique<ProximityReader>(_folder, [this](bool nearUser) {
      std::lock_guard lock(_mutex);
      _heard.push_back(nearUser);
    });
  }
  // Lets the reader look at the clock as it is now.
  void settle() {
    const uint64_t checks = _reader->getClockChecks();
    ASSERT_TRUE(test::waitUntil([&] { return _reader->getClockChecks() >= checks + 2; }));
  }
  std::vector<bool> heard() {
    std::lock_guard lock(_mutex);
    return _heard;
  }
  std::vector<std::string> log() {
    std::lock_guard lock(_mutex);
    return _log;
  }

  test::TestClock _clock;
  fs::path _folder;
  std::unique_ptr<ProximityReader> _reader;
  std::mutex _mutex;
  std::vector<bool> _heard;
  std::vector<std::string> _log;
};

TEST_F(ProximityReading, TheFirstStateAtOnceThenEachChangeAtTheInterval) {
  test::writeStandInProximity(_folder, "3", "200");
  start();
  settle();
  EXPECT_EQ(heard(), std::vector<bool>{false});

  // Covered: not read before the interval has passed on the clock.
  test::writeStandInProximity(_folder, "900", "200");
  _clock.advanceSeconds(ProximityReader::kInterval * 0.9);
  settle();
  EXPECT_EQ(heard(), std::vector<bool>{false});
  _clock.advanceSeconds(ProximityReader::kInterval * 0.1);
  settle();
  EXPECT_EQ(heard(), (std::vector<bool>{false, true}));

  // Unchanged readings are not delivered again.
  _clock.advanceSeconds(ProximityReader::kInterval * 5);
  settle();
  EXPECT_EQ(heard(), (std::vector<bool>{false, true}));

  test::writeStandInProximity(_folder, "10", "200");
  _clock.advanceSeconds(ProximityReader::kInterval);
  settle();
  EXPECT_EQ(heard(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(log().empty());
}

TEST_F(ProximityReading, WithoutASensorOneLineAndNothingDelivered) {
  start();
  ASSERT_TRUE(test::waitUntil([&] { return _reader->hasEnded(); }));
  _clock.advanceSeconds(1.0);
  EXPECT_TRUE(heard().empty());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_NE(log()[0].find(_folder.string()), std::string::npos) << log()[0];
}

TEST_F(ProximityReading, ASensorThatVanishesEndsTheReadingsWithOneLine) {
  test::writeStandInProximity(_folder, "1");
  start();
  settle();
  fs::remove_all(_folder / "iio:device0");
  _clock.advanceSeconds(ProximityReader::kInterval);
  ASSERT_TRUE(test::waitUntil([&] { return _reader->hasEnded(); }));
  EXPECT_EQ(heard(), std::vector<bool>{true});
  ASSERT_EQ(log().size(), 1u);
  EXPECT_NE(log()[0].find("iio:device0"), std::string::npos) << log()[0];
}

TEST(ProximitySensor, AChangeReadBeforeMonitoringStoppedIsNeverDelivered) {
  test::TestClock clock;
  const fs::path folder = test::scratchDir();
  test::writeStandInProximity(folder, "1");
  ProximitySensor::setSensorFolder(folder);
  ProximitySensor* sensor = ProximitySensor::shared();
  std::vector<bool> heard;
  sensor->setHandler([&](bool nearUser) { heard.push_back(nearUser); });
  sensor->setProximityMonitoringEnabled(true);
  ASSERT_TRUE(test::waitForProximityReader());  // "near" is queued for the main thread
  sensor->setProximityMonitoringEnabled(false);
  test::writeStandInProximity(folder, "0");
  sensor->setProximityMonitoringEnabled(true);
  ASSERT_TRUE(test::waitForProximityReader());
  kite::Director::getInstance()->getScheduler()->update(0);
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(sensor->proximityState());

  test::writeStandInProximity(folder, "1");
  clock.advanceSeconds(ProximityReader::kInterval);
  ASSERT_TRUE(test::waitForProximityReader());
  kite::Director::getInstance()->getScheduler()->update(0);
  EXPECT_EQ(heard, std::vector<bool>{true});

  sensor->setProximityMonitoringEnabled(false);
  sensor->setHandler(nullptr);
  ProximitySensor::setSensorFolder(ProximitySensor::kDefaultSensorFolder);
}

}  // namespace
