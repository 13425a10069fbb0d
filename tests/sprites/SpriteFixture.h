#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kite/base/Director.h"
#include "kite/math/Color.h"
#include "support/FrameReadback.h"
#include "support/RgbaImage.h"

namespace kite {
class GLView;
class Node;
class Renderer;
class SpriteFrame;
class TextureCache;
}  // namespace kite

namespace test {

// A fresh director per test with a headless GL view of kWidth × kHeight and a 2D
// projection (one unit is one pixel, origin bottom left), the sprite fixtures as the only
// search path. Nodes made in a test are released before TearDown purges the director
// (and, with it, the texture, sprite-frame and animation caches). Skipped, saying why,
// when the machine has no headless GL ES 2.0 surface.
class SpriteTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 96;
  static constexpr int kHeight = 64;

  void SetUp() override;
  void TearDown() override;

  // tests/fixtures/sprites/ (with the slash).
  static std::string fixtureDir();

  kite::Renderer* renderer() const;
  kite::TextureCache* textureCache() const;

  // Clears to `background`, visits `root` with an identity parent transform and renders
  // the frame; returns the picture, top row first.
  RgbaImage render(kite::Node* root, kite::Color4B background = kite::Color4B(0, 0, 0, 255));

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
};

}  // namespace test
