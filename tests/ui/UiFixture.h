#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/FrameReadback.h"
#include "support/HeadlessSceneTest.h"
#include "support/RgbaImage.h"

namespace test {

// A fresh director per test with a headless GL view of kUiSize × kUiSize points (one point
// is one pixel, y upward), a 2D projection, a clock moved by hand and tests/fixtures/ui/ as
// the search path. Fingers go in through the GL view's touch entry points, so they reach
// the widgets through the event dispatcher. Skipped, saying why, when the machine has no
// headless GL ES 2.0 surface.
class UiSceneTest : public HeadlessSceneTest {
 protected:
  static constexpr int kUiSize = 80;

  UiSceneTest() : HeadlessSceneTest(kUiSize, kUiSize) {}

  void SetUp() override;
  void TearDown() override;
};

}  // namespace test
