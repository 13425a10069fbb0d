#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kite/base/Director.h"
#include "kite/math/Color.h"
#include "support/RgbaImage.h"
#include "support/TestClock.h"

namespace kite {
class GLView;
class Node;
}  // namespace kite

namespace test {

// A fresh director per test with a clock the test moves by hand, a headless GL view of
// kWidth × kHeight with a 2D projection (one unit is one pixel, origin bottom left), and the
// run-time armature fixtures (tests/fixtures/armature/rig.json with its sheet) loaded into the
// data manager. Skipped, saying why, when the machine has no headless GL ES 2.0 surface.
class ArmatureTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 96;
  static constexpr int kHeight = 64;
  static constexpr double kFrame = 1.0 / 60;

  void SetUp() override;
  void TearDown() override;

  static std::string armatureFixtureDir();

  // Runs a scene holding `content`; it has entered but not been updated yet.
  void runScene(kite::Node* content);
  // Moves the clock on by `frames` display frames, one tick each.
  void step(int frames = 1);
  // Clears to `background`, visits `root` and renders; the picture, top row first.
  RgbaImage render(kite::Node* root, kite::Color4B background = kite::Color4B(0, 0, 0, 255));

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
  TestClock _clock;
};

}  // namespace test
