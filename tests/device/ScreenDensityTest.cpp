#include <gtest/gtest.h>

#include "kite/platform/Device.h"
#include "kite/platform/linux/ScreenDensity.h"

namespace {

TEST(ScreenDensity, ComesFromTheMonitorsPhysicalWidth) {
  struct Case {
    int pixels, millimetres, dpi;
  };
  const Case cases[] = {
      {1920, 508, 96},   // a 20-inch-wide monitor
      {3840, 597, 163},  // 27-inch 4K
      {2560, 286, 227},  // a laptop panel
      {1920, 0, 0},      // no physical size reported
      {0, 300, 0},      {1920, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kite::dpiForMonitor(c.pixels, c.millimetres), c.dpi)
        << c.pixels << " px over " << c.millimetres << " mm";
  }
}

TEST(ScreenDensity, HeadlessIsTheDefault) {
  // Tests never open the window system, so no monitor answers.
  EXPECT_EQ(kite::primaryMonitorDPI(), 0);
  EXPECT_EQ(kite::Device::getDPI(), kite::kDefaultScreenDPI);
  EXPECT_EQ(kite::Device::getDPI(), 160);
}

}  // namespace
