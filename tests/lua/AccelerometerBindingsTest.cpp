// A layer's script handler hears a stand-in accelerometer at the interval the script set, and
// nothing once the script switches it off.
#include <gtest/gtest.h>

#include <filesystem>

#include "LuaBindingsFixture.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "support/ScratchDir.h"
#include "support/StandInAccelerometer.h"

namespace {

class AccelerometerBindingsTest : public test::LuaBindingsFixture {
 protected:
  void SetUp() override {
    LuaBindingsFixture::SetUp();
    CCAccelerometerDispatcher::destroyInstance();
    _folder = test::scratchDir("devices");
    CCAccelerometerDispatcher::setSensorFolder(_folder);
  }
  void TearDown() override {
    CCAccelerometerDispatcher::destroyInstance();
    CCAccelerometerDispatcher::setSensorFolder(CCAccelerometerDispatcher::kDefaultSensorFolder);
    LuaBindingsFixture::TearDown();
  }

  // Lets the reader look at the clock as it is now, then draws a frame a microsecond later
  // (a frame with no time step draws nothing).
  void frame() {
    ASSERT_TRUE(test::waitForAccelerometerReader());
    tick(1e-6);
  }

  std::filesystem::path _folder;
};

TEST_F(AccelerometerBindingsTest, TheLayersHandlerHearsReadingsAtTheScriptsInterval) {
  test::writeStandInAccelerometer(_folder, "0", "-500", "1000");
  ASSERT_EQ(runScript("accelerometer_layer.lua"), "");
  tick();
  tick();
  frame();
  // The first reading is taken at once, maybe before the scene ran: count from here.
  ASSERT_EQ(runCode("BEFORE = #HEARD"), "");

  test::writeStandInAccelerometer(_folder, "-250", "0", "-1000");
  advance(0.5 - 2.0 / 60);
  frame();
  ASSERT_EQ(runCode(R"(
    assert(#HEARD == BEFORE + 1, #HEARD)
    local reading = HEARD[#HEARD]
    assert(reading.x == 0.25 and reading.y == 0 and reading.z == 1,
           reading.x .. ' ' .. reading.y .. ' ' .. reading.z)
  )"),
            "");
  advance(0.25);
  frame();
  EXPECT_EQ(runCode("assert(#HEARD == BEFORE + 1, #HEARD)"), "");
  advance(0.25);
  frame();
  EXPECT_EQ(runCode("assert(#HEARD == BEFORE + 2, #HEARD)"), "");

  ASSERT_EQ(runCode("LAYER:setAccelerometerEnabled(false)"), "");
  EXPECT_FALSE(CCAccelerometerDispatcher::sharedAccelerometerDispather()->getReader());
  tick(1.0);
  EXPECT_EQ(runCode("assert(#HEARD == BEFORE + 2, #HEARD)"), "");
}

}  // namespace
