#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kite/base/Director.h"
#include "support/FrameReadback.h"
#include "support/RgbaImage.h"

namespace kite {
class GLView;
class Node;
class Scene;
}  // namespace kite

namespace test {

// A fresh director per test with a headless GL view of kUiSize × kUiSize points (one point
// is one pixel, y upward), a 2D projection, a clock moved by hand and tests/fixtures/ui/ as
// the search path. Fingers go in through the GL view's touch entry points, so they reach
// the widgets through the event dispatcher. Skipped, saying why, when the machine has no
// headless GL ES 2.0 surface.
class UiSceneTest : public ::testing::Test {
 protected:
  static constexpr int kUiSize = 80;

  void SetUp() override;
  void TearDown() override;

  void tick(double seconds = 1.0 / 60);
  // Runs a new scene holding `root` and ticks until it is the running scene; the scene.
  kite::Scene* runWithRoot(kite::Node* root);
  // One director frame, read back (top row first).
  RgbaImage drawFrame();

  void touchBegin(float x, float y, intptr_t finger = 1);
  void touchMove(float x, float y, intptr_t finger = 1);
  void touchEnd(float x, float y, intptr_t finger = 1);
  void touchCancel(float x, float y, intptr_t finger = 1);

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
  int64_t _nowMicroseconds = 1000000000;
  std::vector<intptr_t> _fingersDown;
};

}  // namespace test
