#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kite/base/ScriptSupport.h"
#include "support/FrameReadback.h"
#include "support/HeadlessSceneTest.h"
#include "support/RgbaImage.h"

namespace kite {
class GLView;
class Node;
class Renderer;
class Scene;
}  // namespace kite

namespace test {

// A fresh director per test with a headless GL view of kWidth × kHeight points (one
// point is one pixel, y upward in GL space), a 2D projection, a clock moved by hand and
// tests/fixtures/images/ as the search path. Fingers go in through the GL view's touch
// entry points; TearDown lifts any finger a test left down, then purges the director.
// Skipped, saying why, when the machine has no headless GL ES 2.0 surface.
class MenuSceneTest : public HeadlessSceneTest {
 protected:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 80;

  MenuSceneTest() : HeadlessSceneTest(kWidth, kHeight) {}

  void SetUp() override;
  void TearDown() override;

  // Runs the scene and ticks until it is the running scene.
  void runScene(kite::Scene* scene);
  // One finger (`finger` is the platform's identity) at GL point (x, y).
  void touchBegin(intptr_t finger, float x, float y) {
    HeadlessSceneTest::touchBegin(x, y, finger);
  }
  void touchMove(intptr_t finger, float x, float y) { HeadlessSceneTest::touchMove(x, y, finger); }
  void touchEnd(intptr_t finger, float x, float y) { HeadlessSceneTest::touchEnd(x, y, finger); }
  void touchCancel(intptr_t finger, float x, float y) {
    HeadlessSceneTest::touchCancel(x, y, finger);
  }
  // Clears to `background`, visits `root` with an identity parent transform and renders
  // the frame; returns the picture, top row first.
  RgbaImage render(kite::Node* root, uint32_t background = 0x000000ff);
  kite::Renderer* renderer() const;
};

// A Lua-type script engine that keeps the menu-clicked events it is sent (the item of
// each). Installed through the engine manager, which owns it.
class MenuScriptRecorder : public kite::ScriptEngineProtocol {
 public:
  static MenuScriptRecorder* install();
  static void remove();

  int getScriptType() override { return kite::kScriptTypeLua; }
  void removeScriptObjectByObject(kite::Ref*) override {}
  void removeScriptHandler(int) override {}
  int reallocateScriptHandler(int handler) override { return handler; }
  int executeString(const char*) override { return 0; }
  int executeScriptFile(const char*) override { return 0; }
  int executeGlobalFunction(const char*) override { return 0; }
  int sendEvent(kite::ScriptEvent* event) override;
  bool handleAssert(const char*) override { return false; }
  bool parseConfig(ConfigType, const char*) override { return false; }

  std::vector<void*> clicked;
};

}  // namespace test
