// The accelerometer read from a stand-in industrial-I/O device folder: the sensor's files, the
// reader's thread on the test's clock, and the readings reaching the director's listeners.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/Device.h"
#include "kite/platform/linux/AccelerometerReader.h"
#include "kite/platform/linux/AccelerometerSensor.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "support/ScratchDir.h"
#include "support/StandInAccelerometer.h"
#include "support/TestClock.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using kite::Acceleration;
using kite::AccelerometerReader;
using kite::AccelerometerSensor;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// One device folder of the stand-in: each file name with its contents.
void writeDevice(const fs::path& device,
                 const std::vector<std::pair<std::string, std::string>>& files) {
  fs::create_directories(device);
  for (const auto& [name, text] : files) writeFile(device / name, text);
}

// A sensor whose scale turns 1000 raw units into standard gravity.
constexpr const char* kGravityScale = "0.00980665\n";

// An attribute file one byte longer than any holds, whose first bytes hold `number`.
std::string tooLongAttribute(const std::string& number) {
  std::string text = number;
  text.resize(kite::kMaxAttributeBytes, ' ');
  return text + "\n";
}

TEST(AccelerometerSensor, ParsesAttributeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"512\n", true, 512},       {"-3", true, -3},    {" 0.009576806\n", true, 0.009576806},
      {"1.5e-3\n", true, 0.0015}, {"", false, 0},      {"\n", false, 0},
      {"12abc\n", false, 0},      {"1 2\n", false, 0}, {"0x10\n", false, 0},
      {"nan\n", false, 0},        {"inf\n", false, 0}, {"1e999\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 7;
    EXPECT_EQ(kite::parseSysfsNumber(c.text, value), c.ok);
    EXPECT_DOUBLE_EQ(value, c.ok ? c.value : 7);
  }
}

TEST(AccelerometerSensor, TakesTheLowestNumberedUsableAccelerometer) {
  const fs::path folder = test::scratchDir();
  // Not accelerometers, or not usable ones: a light sensor, a trigger, one without a scale,
  // one without z, one whose raw x is no number, one whose raw z runs past what an attribute
  // file holds (its first 64 bytes would read 1000).
  writeDevice(folder / "iio:device0", {{"in_illuminance_raw", "12\n"}});
  writeDevice(folder / "trigger0", {{"in_accel_x_raw", "1\n"}});
  writeDevice(folder / "iio:device1",
              {{"in_accel_x_raw", "1\n"}, {"in_accel_y_raw", "1\n"}, {"in_accel_z_raw", "1\n"}});
  writeDevice(folder / "iio:device3",
              {{"in_accel_x_raw", "1\n"}, {"in_accel_y_raw", "1\n"}, {"in_accel_scale", "1\n"}});
  writeDevice(folder / "iio:device4", {{"in_accel_x_raw", "busy\n"},
                                       {"in_accel_y_raw", "1\n"},
                                       {"in_accel_z_raw", "1\n"},
                                       {"in_accel_scale", "1\n"}});
  writeDevice(folder / "iio:device5", {{"in_accel_x_raw", "0\n"},
                                       {"in_accel_y_raw", "0\n"},
                                       {"in_accel_z_raw", tooLongAttribute("1000")},
                                       {"in_accel_scale", kGravityScale}});
  // Two usable ones: device 10 comes after device 9 although its name sorts first.
  writeDevice(folder / "iio:device10", {{"in_accel_x_raw", "1000\n"},
                                        {"in_accel_y_raw", "0\n"},
                                        {"in_accel_z_raw", "0\n"},
                                        {"in_accel_scale", kGravityScale}});
  // Lying face up, tilted: per-axis scale and offset take the place of the shared ones.
  writeDevice(folder / "iio:device9", {{"in_accel_x_raw", "250\n"},
                                       {"in_accel_y_raw", "-40\n"},
                                       {"in_accel_z_raw", "1000\n"},
                                       {"in_accel_scale", kGravityScale},
                                       {"in_accel_y_scale", "0.0490332500\n"},
                                       {"in_accel_offset", "0\n"},
                                       {"in_accel_x_offset", "250\n"}});

  const std::optional<AccelerometerSensor> sensor = AccelerometerSensor::find(folder);
  ASSERT_TRUE(sensor);
  EXPECT_EQ(sensor->getPath(), folder / "iio:device9");
  Acceleration reading{9, 9, 9, 42};
  ASSERT_TRUE(sensor->read(reading));
  // Gravity's sign: face up reads z = -1 g; +500 units of x (after the offset) read -0.5 g;
  // y's own scale makes -40 units +0.2 g.
  EXPECT_NEAR(reading.x, -0.5, 1e-12);
  EXPECT_NEAR(reading.y, 0.2, 1e-12);
  EXPECT_NEAR(reading.z, -1.0, 1e-12);
  EXPECT_EQ(reading.timestamp, 42);

  fs::remove_all(folder / "iio:device9");
  Acceleration unchanged{1, 2, 3, 4};
  EXPECT_FALSE(sensor->read(unchanged));
  EXPECT_EQ(unchanged.x, 1);
  const std::optional<AccelerometerSensor> next = AccelerometerSensor::find(folder);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->getPath(), folder / "iio:device10");

  EXPECT_FALSE(AccelerometerSensor::find(folder / "missing"));
  EXPECT_FALSE(AccelerometerSensor::find(folder / "iio:device10" / "in_accel_x_raw"));
}

TEST(AccelerometerSensor, ParsesMountingMatrices) {
  using Matrix = AccelerometerSensor::Matrix;
  struct Case {
    const char* text;
    bool ok;
    Matrix matrix;
  };
  const Matrix unchanged = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  const Case cases[] = {
      {"0, 1, 0; -1, 0, 0; 0, 0, 1\n", true, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {"1,0,0;0,1,0;0,0,1", true, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {" 0.7071 , -0.7071, 0 ;0.7071, 0.7071, 0; 0, 0, -1e0 \n",
       true,
       {0.7071, -0.7071, 0, 0.7071, 0.7071, 0, 0, 0, -1}},
      {"", false, unchanged},
      {"1, 0, 0; 0, 1, 0", false, unchanged},
      {"1, 0, 0; 0, 1, 0; 0, 0, 1;", false, unchanged},
      {"1, 0, 0; 0, 1, 0; 0, 0, 1, 0", false, unchanged},
      {"1, 0, 0, 0, 1, 0, 0, 0, 1", false, unchanged},
      {"1; 0; 0, 0, 1, 0, 0, 0, 1", false, unchanged},
      {"1, 0, 0; 0, 1, 0; 0, , 1", false, unchanged},
      {"1, 0, 0; 0, nan, 0; 0, 0, 1", false, unchanged},
      {"x, y, z; 0, 1, 0; 0, 0, 1", false, unchanged},
      // A turn or mirror, maybe slightly scaled, has no entry beyond 2 in magnitude.
      {"0, -1.1, 0; 1.1, 0, 0; 0, 0, -0.9", true, {0, -1.1, 0, 1.1, 0, 0, 0, 0, -0.9}},
      {"2, 0, 0; 0, -2, 0; 0, 0, 2", true, {2, 0, 0, 0, -2, 0, 0, 0, 2}},
      {"2.001, 0, 0; 0, 1, 0; 0, 0, 1", false, unchanged},
      {"1, 0, 0; 0, 1, 0; 0, 0, -1000", false, unchanged},
      {"1e308, 0, 0; 0, 1e308, 0; 0, 0, 1e308", false, unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Matrix matrix = unchanged;
    EXPECT_EQ(kite::parseMountMatrix(c.text, matrix), c.ok);
    EXPECT_EQ(matrix, c.matrix);
  }
}

TEST(AccelerometerSensor, ReadingsGoThroughTheMountingMatrix) {
  // The chip is mounted turned 90° in the device's plane: the device's reading is the matrix
  // times the chip's, so the chip's x (1000 units, one standard gravity of reaction) is the
  // device's y, and the device held upright reads y = -1 g.
  const std::string turned = "0, -1, 0; 1, 0, 0; 0, 0, 1\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    double x, y;
    bool logged;
  };
  const Case cases[] = {
      {"none: the chip's axes", {}, -1, 0, false},
      {"mount_matrix", {{"mount_matrix", turned}}, 0, -1, false},
      {"in_accel_mount_matrix first",
       {{"in_accel_mount_matrix", turned}, {"mount_matrix", "-1, 0, 0; 0, -1, 0; 0, 0, 1"}},
       0,
       -1,
       false},
      {"one that does not parse", {{"in_accel_mount_matrix", "0, -1; 1, 0\n"}}, -1, 0, true},
      {"one too long", {{"mount_matrix", turned + std::string(1000, ' ')}}, -1, 0, true},
      // Every product would overflow: the readings would stop at once.
      {"one beyond any turn",
       {{"mount_matrix", "1e308, 0, 0; 0, 1e308, 0; 0, 0, 1e308\n"}},
       -1,
       0,
       true},
  };
  std::vector<std::string> lines;
  kite::setLogSink([&](const char* line) {
    if (std::string_view(line).starts_with("Accelerometer")) lines.push_back(line);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    const fs::path folder = test::scratchDir(std::to_string(&c - cases));
    test::writeStandInAccelerometer(folder, "1000", "0", "0");
    writeDevice(folder / "iio:device0", c.files);
    const std::optional<AccelerometerSensor> sensor = AccelerometerSensor::find(folder);
    ASSERT_TRUE(sensor);
    Acceleration reading;
    ASSERT_TRUE(sensor->read(reading));
    EXPECT_NEAR(reading.x, c.x, 1e-12);
    EXPECT_NEAR(reading.y, c.y, 1e-12);
    EXPECT_NEAR(reading.z, 0, 1e-12);
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find((folder / "iio:device0").string()), std::string::npos) << lines[0];
      EXPECT_EQ(sensor->getMountMatrix(), AccelerometerSensor::kIdentity);
    } else {
      EXPECT_TRUE(lines.empty()) << lines[0];
    }
  }
  kite::setLogSink(nullptr);
}

TEST(AccelerometerSensor, ASearchThatIsToldToStopEndsAtOnce) {
  const fs::path folder = test::scratchDir();
  for (int i = 0; i < 50; ++i) writeDevice(folder / ("iio:device" + std::to_string(i)), {});
  test::writeStandInAccelerometer(folder, "0", "0", "1000");
  int asked = 0;
  EXPECT_FALSE(AccelerometerSensor::find(folder, [&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
  asked = 0;
  EXPECT_TRUE(AccelerometerSensor::find(folder, [&] { return ++asked == 0; }));
  EXPECT_GT(asked, 50);
}

TEST(AccelerometerSensor, IntervalsAreKeptSensible) {
  const double cases[][2] = {
      {0, 1.0 / 60}, {-1, 1.0 / 60}, {NAN, 1.0 / 60}, {-INFINITY, 1.0 / 60}, {INFINITY, 3600},
      {0.001, 0.01}, {0.01, 0.01},   {0.25, 0.25},    {3600, 3600},          {3601, 3600},
      {1e10, 3600},  {1e30, 3600},   {DBL_MAX, 3600},
  };
  for (const auto& [set, used] : cases) {
    SCOPED_TRACE(set);
    EXPECT_DOUBLE_EQ(AccelerometerReader::effectiveInterval(set), used);
  }
}

// The device layer's reader on a stand-in folder, on the test's clock, delivering through the
// director's scheduler to a listener of the director's event dispatcher.
class AccelerometerReading : public ::testing::Test {
 protected:
  void SetUp() override {
    CCAccelerometerDispatcher::destroyInstance();
    _folder = test::scratchDir("devices");
    fs::create_directories(_folder);
    CCAccelerometerDispatcher::setSensorFolder(_folder);
    _director = kite::Director::getInstance();
    _director->getEventDispatcher()->setEnabled(true);
    _listener = kite::EventListenerAcceleration::create(
        [this](Acceleration* reading, kite::Event*) { _heard.push_back(*reading); });
    _director->getEventDispatcher()->addEventListenerWithFixedPriority(_listener, 1);
    kite::setLogSink([this](const char* line) {
      std::lock_guard lock(_logMutex);
      if (std::string_view(line).starts_with("Accelerometer")) _log.push_back(line);
    });
  }

  void TearDown() override {
    CCAccelerometerDispatcher::destroyInstance();
    kite::setLogSink(nullptr);
    _director->getEventDispatcher()->removeEventListener(_listener);
    CCAccelerometerDispatcher::setSensorFolder(CCAccelerometerDispatcher::kDefaultSensorFolder);
  }

  static CCAccelerometerDispatcher* dispatcher() {
    return CCAccelerometerDispatcher::sharedAccelerometerDispather();
  }

  void writeSensor(const std::string& x, const std::string& y, const std::string& z) {
    test::writeStandInAccelerometer(_folder, x, y, z);
  }

  // Lets the reader look at the clock as it is now, then runs one frame of the scheduler, which
  // runs what the reader queued.
  void settle() {
    ASSERT_TRUE(test::waitForAccelerometerReader());
    frame();
  }
  void frame() { _director->getScheduler()->update(0); }

  std::vector<std::string> log() {
    std::lock_guard lock(_logMutex);
    return _log;
  }

  kite::AutoreleasePool _pool;
  test::TestClock _clock;
  fs::path _folder;
  kite::Director* _director = nullptr;
  kite::EventListenerAcceleration* _listener = nullptr;
  std::vector<Acceleration> _heard;
  std::mutex _logMutex;
  std::vector<std::string> _log;
};

TEST_F(AccelerometerReading, ListenersHearTheSensorAtTheIntervalWhileEnabled) {
  writeSensor("0", "-500", "1000");
  kite::Device::setAccelerometerInterval(0.25f);
  kite::Device::setAccelerometerEnabled(true);
  settle();
  ASSERT_EQ(_heard.size(), 1u) << "a reading at once";
  EXPECT_NEAR(_heard[0].x, 0, 1e-12);
  EXPECT_NEAR(_heard[0].y, 0.5, 1e-12);
  EXPECT_NEAR(_heard[0].z, -1, 1e-12);
  EXPECT_DOUBLE_EQ(_heard[0].timestamp, _clock.seconds());

  _clock.advanceSeconds(0.125);
  settle();
  EXPECT_EQ(_heard.size(), 1u) << "half an interval";
  writeSensor("250", "0", "-1000");
  dispatcher()->setInterfaceOrientation(CCAccelerometerDispatcher::kOrientationLandscapeRight);
  _clock.advanceSeconds(0.125);
  settle();
  ASSERT_EQ(_heard.size(), 2u) << "one interval";
  // Landscape right: x := -y0, y := x0.
  EXPECT_NEAR(_heard[1].x, 0, 1e-12);
  EXPECT_NEAR(_heard[1].y, -0.25, 1e-12);
  EXPECT_NEAR(_heard[1].z, 1, 1e-12);
  EXPECT_DOUBLE_EQ(_heard[1].timestamp, _clock.seconds());

  // A clock that jumps four intervals gives one reading, and the next one interval later.
  _clock.advanceSeconds(1.0);
  settle();
  EXPECT_EQ(_heard.size(), 3u);
  kite::Device::setAccelerometerInterval(1.0f);
  _clock.advanceSeconds(0.25);
  settle();
  EXPECT_EQ(_heard.size(), 4u) << "the old interval still times the reading already due";
  _clock.advanceSeconds(0.5);
  settle();
  EXPECT_EQ(_heard.size(), 4u) << "the new interval times the next";
  _clock.advanceSeconds(0.5);
  settle();
  EXPECT_EQ(_heard.size(), 5u);

  // Disabled: the reader goes, and a reading it had queued is dropped.
  _clock.advanceSeconds(1.0);
  ASSERT_TRUE(test::waitForAccelerometerReader());
  kite::Device::setAccelerometerEnabled(false);
  EXPECT_FALSE(dispatcher()->getReader());
  frame();
  _clock.advanceSeconds(10.0);
  frame();
  EXPECT_EQ(_heard.size(), 5u);
  EXPECT_TRUE(log().empty());
}

TEST_F(AccelerometerReading, AHugeIntervalReadsOnceAnHourAndNeverSpins) {
  writeSensor("0", "0", "1000");
  for (float interval : {1e10f, 1e30f}) {
    SCOPED_TRACE(interval);
    _heard.clear();
    kite::Device::setAccelerometerInterval(interval);
    kite::Device::setAccelerometerEnabled(true);
    settle();
    ASSERT_EQ(_heard.size(), 1u) << "a reading at once";
    // The reader looks at the clock again and again; a reader whose interval overflowed the
    // clock would take a reading at each look.
    for (int i = 0; i < 6; ++i) {
      _clock.advanceSeconds(i % 2 ? 0 : 60);
      settle();
    }
    EXPECT_EQ(_heard.size(), 1u);
    _clock.advanceSeconds(3600);
    settle();
    EXPECT_EQ(_heard.size(), 2u) << "an hour on";
    kite::Device::setAccelerometerEnabled(false);
  }
}

TEST_F(AccelerometerReading, ADisableNeverWaitsForTheSearchOfACrowdedFolder) {
  // Ten thousand other devices ahead of the sensor. The test holds the search at the first
  // folder it looks at until the reader is being destroyed: a search that then goes on looks
  // at every other folder before the disable can return.
  constexpr int kCrowd = 10000;
  for (int i = 0; i < kCrowd; ++i)
    fs::create_directory(_folder / ("iio:device" + std::to_string(i)));
  writeDevice(_folder / ("iio:device" + std::to_string(kCrowd)),
              {{"in_accel_x_raw", "0\n"},
               {"in_accel_y_raw", "0\n"},
               {"in_accel_z_raw", "1000\n"},
               {"in_accel_scale", kGravityScale}});

  std::atomic<int> looked{0};
  std::atomic<bool> heldUntilStopping{false};
  AccelerometerReader::setScanObserver([&](const AccelerometerReader& reader) {
    if (looked++ == 0) heldUntilStopping = test::waitUntil([&] { return reader.isStopping(); });
  });
  kite::Device::setAccelerometerEnabled(true);
  ASSERT_TRUE(test::waitUntil([&] { return looked.load() > 0; }));
  kite::Device::setAccelerometerEnabled(false);
  AccelerometerReader::setScanObserver(nullptr);
  EXPECT_TRUE(heldUntilStopping);
  EXPECT_EQ(looked.load(), 1) << "folders looked at after the disable began";
  EXPECT_TRUE(log().empty()) << "a search given up is no missing sensor: " << log()[0];

  // Without a disable the search goes through the crowd to the sensor.
  kite::Device::setAccelerometerEnabled(true);
  settle();
  EXPECT_EQ(_heard.size(), 1u);
}

TEST_F(AccelerometerReading, AReadingOfAnEarlierSessionIsNeverDelivered) {
  writeSensor("0", "0", "1000");
  kite::Device::setAccelerometerEnabled(true);
  ASSERT_TRUE(test::waitForAccelerometerReader());
  kite::Device::setAccelerometerEnabled(false);
  writeSensor("0", "0", "-1000");
  kite::Device::setAccelerometerEnabled(true);
  settle();
  ASSERT_EQ(_heard.size(), 1u);
  EXPECT_NEAR(_heard[0].z, 1, 1e-12);
}

TEST_F(AccelerometerReading, WithoutASensorOneLineAndNoReadings) {
  kite::Device::setAccelerometerEnabled(true);
  const AccelerometerReader* reader = dispatcher()->getReader();
  ASSERT_TRUE(reader);
  ASSERT_TRUE(test::waitUntil([&] { return reader->hasEnded(); }));
  _clock.advanceSeconds(1.0);
  frame();
  EXPECT_TRUE(_heard.empty());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_NE(log()[0].find(_folder.string()), std::string::npos) << log()[0];
  // Switched off and on again: looked for again.
  kite::Device::setAccelerometerEnabled(false);
  writeSensor("0", "0", "1000");
  kite::Device::setAccelerometerEnabled(true);
  settle();
  EXPECT_EQ(_heard.size(), 1u);
}

TEST_F(AccelerometerReading, ASensorThatVanishesStopsTheReadingsWithOneLine) {
  struct Case {
    const char* how;
    std::function<void()> go;
  };
  const Case cases[] = {
      {"its folder removed", [this] { fs::remove_all(_folder / "iio:device0"); }},
      // A page of text, as long as the kernel's longest attribute, that begins with a number.
      {"a raw file grown past any attribute's length",
       [this] {
         std::string page = "1000";
         page.resize(4096, ' ');
         writeFile(_folder / "iio:device0" / "in_accel_z_raw", page);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    _heard.clear();
    {
      std::lock_guard lock(_logMutex);
      _log.clear();
    }
    writeSensor("0", "0", "1000");
    kite::Device::setAccelerometerInterval(0.5f);
    kite::Device::setAccelerometerEnabled(true);
    settle();
    ASSERT_EQ(_heard.size(), 1u);
    c.go();
    _clock.advanceSeconds(0.5);
    const AccelerometerReader* reader = dispatcher()->getReader();
    ASSERT_TRUE(test::waitUntil([&] { return reader->hasEnded(); }));
    writeSensor("0", "0", "1000");
    _clock.advanceSeconds(0.5);
    frame();
    EXPECT_EQ(_heard.size(), 1u);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_NE(log()[0].find("iio:device0 stopped answering"), std::string::npos) << log()[0];
    kite::Device::setAccelerometerEnabled(false);
  }
}

}  // namespace
