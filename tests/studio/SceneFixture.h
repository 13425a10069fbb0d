#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kite/base/Director.h"
#include "kite/editor-data/SceneReader.h"
#include "kite/math/Color.h"
#include "support/RgbaImage.h"
#include "support/TestClock.h"

namespace kite {
class GLView;
class Node;
}  // namespace kite

namespace test {

// A fresh director per test with a hand-moved clock and a headless GL view of
// kWidth × kHeight (2D projection, one unit one pixel); the file layer searches the scene
// fixtures and the armature, layout, tile-map, particle and sound fixtures they name.
// Sound plays through OpenAL's loopback device when this OpenAL has one (`_audio`).
// TearDown destroys the scene reader (with the trigger manager and the audio facade) and the
// editor-data singletons. Skipped, saying why, without a headless GL ES 2.0 surface.
class SceneTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override;
  void TearDown() override;

  static std::string sceneFixture(const std::string& name);
  kite::Node* loadScene(const std::string& file, studio::SceneReader::AttachComponentType type =
                                                     studio::SceneReader::NEW_NODE);
  // Runs a scene holding `content` until it is the running scene.
  void runScene(kite::Node* content);
  // Moves the clock on by `frames` display frames, one tick each.
  void step(int frames = 1);
  RgbaImage render(kite::Node* root, kite::Color4B background = kite::Color4B(0, 0, 0, 255));

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
  TestClock _clock;
  bool _audio = false;
};

}  // namespace test
