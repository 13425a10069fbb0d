#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kite/base/Director.h"
#include "kite/platform/Application.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/DisplayLink.h"
#include "support/TestClock.h"

namespace test {

// An application that counts its handlers' calls; launching answers `launches`.
class RecordingApplication : public kite::Application {
 public:
  bool applicationDidFinishLaunching() override {
    ++launched;
    return launches;
  }
  void applicationDidEnterBackground() override { ++backgrounded; }
  void applicationWillEnterForeground() override { ++foregrounded; }

  bool launches = true;
  int launched = 0;
  int backgrounded = 0;
  int foregrounded = 0;
};

// A headless surface view of `width` × `height` points wrapped in a GL view that the
// director holds; the director is torn down (with the view) after each test.
class DirectorWithView : public ::testing::Test {
 protected:
  DirectorWithView(int width = 64, int height = 96) : _width(width), _height(height) {}
  void SetUp() override;
  void TearDown() override;

  kite::Director* director() { return kite::Director::getInstance(); }
  kite::CCEAGLView* eaglView() { return _view->getEAGLView(); }

  int _width;
  int _height;
  kite::GLView* _view = nullptr;
};

// Fingers as the GL view's touch entry points take them.
struct Fingers {
  std::vector<intptr_t> ids;
  std::vector<float> xs;
  std::vector<float> ys;
  void add(intptr_t id, float x, float y) {
    ids.push_back(id);
    xs.push_back(x);
    ys.push_back(y);
  }
  int count() const { return static_cast<int>(ids.size()); }
};

}  // namespace test
