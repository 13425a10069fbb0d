#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kite/base/Director.h"
#include "support/RgbaImage.h"
#include "support/TestClock.h"

namespace kite {
class GLView;
class Node;
class Scene;
}  // namespace kite

namespace test {

// What the scene fixtures share: a director drawing headless into a view of width × height
// points (one point is one pixel, y upward), a clock the test moves by hand, and fingers
// that go in through the GL view's touch entry points, so that they reach nodes through the
// event dispatcher. A fixture's SetUp starts the director into `_view` (null: skipped), its
// frame times read from `_clock`; its TearDown lifts the fingers left down, then ends the
// director.
class HeadlessSceneTest : public ::testing::Test {
 protected:
  HeadlessSceneTest(int width, int height) : _width(width), _height(height) {}

  // Moves the clock on, then runs one display-link tick.
  void tick(double seconds = 1.0 / 60);
  // Runs a new scene holding `root` and ticks until it is the running scene; the scene.
  kite::Scene* runWithRoot(kite::Node* root);
  // One director frame, read back (top row first).
  RgbaImage drawFrame();

  // Fingers at GL points.
  void touchBegin(float x, float y, intptr_t finger = 1);
  void touchMove(float x, float y, intptr_t finger = 1);
  void touchEnd(float x, float y, intptr_t finger = 1);
  void touchCancel(float x, float y, intptr_t finger = 1);
  // Several fingers at once (a pinch).
  void touchesBegin(const std::vector<intptr_t>& fingers, const std::vector<float>& xs,
                    const std::vector<float>& ys);
  void touchesMove(const std::vector<intptr_t>& fingers, const std::vector<float>& xs,
                   const std::vector<float>& ys);
  void touchesEnd(const std::vector<intptr_t>& fingers, const std::vector<float>& xs,
                  const std::vector<float>& ys);
  void touchesCancel(const std::vector<intptr_t>& fingers, const std::vector<float>& xs,
                     const std::vector<float>& ys);

  // Cancels every finger still down.
  void liftFingers();
  // Drains the autorelease pool, ends and purges the director, and drops the frame caller.
  void endDirector();

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
  TestClock _clock;
  std::vector<intptr_t> _fingersDown;

 private:
  // The GL view's y of each GL point y (the view counts from its top edge).
  std::vector<float> viewYs(const std::vector<float>& ys) const;

  int _width;
  int _height;
};

}  // namespace test
