#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/FrameReadback.h"
#include "support/HeadlessSceneTest.h"
#include "support/RgbaImage.h"

namespace test {

// A fresh director per test with a headless GL view of kWidth × kHeight points (one point is
// one pixel, y upward), a 2D projection, a clock moved by hand and tests/fixtures/ui/ as the
// search path. Fingers go in through the GL view's touch entry points, keys through the
// surface view. Skipped, saying why, when the machine has no headless GL ES 2.0 surface.
class ExtensionSceneTest : public HeadlessSceneTest {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  // The window system's key codes and actions, as the surface view receives them.
  static constexpr int kKeyEscape = 256;
  static constexpr int kKeyEnter = 257;
  static constexpr int kKeyBackspace = 259;
  static constexpr int kKeyPress = 1;
  static constexpr int kKeyRelease = 0;

  ExtensionSceneTest() : HeadlessSceneTest(kWidth, kHeight) {}

  void SetUp() override;
  void TearDown() override;

  // A tap: begin and end at one point.
  void tap(float x, float y, intptr_t finger = 1);
  // Typing through the surface view: each code point as a character event.
  void typeText(const std::u32string& text);
  // A key press and release through the surface view (GLFW key codes).
  void pressKey(int key);
};

}  // namespace test
