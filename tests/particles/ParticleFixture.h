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
class ParticleSystem;
class Renderer;
}  // namespace kite

namespace test {

// A fresh director per test with a headless GL view of kSize × kSize and a 2D projection
// (one unit is one pixel, origin bottom left), tests/fixtures/particles/ as the only search
// path and the C random generator seeded with kSeed. Nodes made in a test are released
// before TearDown purges the director and its caches. Skipped, saying why, when the machine
// has no headless GL ES 2.0 surface.
class ParticleTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 128;
  static constexpr unsigned kSeed = 12345;

  void SetUp() override;
  void TearDown() override;

  // tests/fixtures/particles/ (with the slash).
  static std::string fixtureDir();

  kite::Renderer* renderer() const;

  // `steps` updates of `dt` seconds each.
  static void step(kite::ParticleSystem* system, int steps, float dt = 1.0f / 30);

  // Clears to `background`, visits `root` with an identity parent transform and renders the
  // frame; returns the picture, top row first.
  RgbaImage render(kite::Node* root, kite::Color4B background = kite::Color4B(0, 0, 0, 255));

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
};

}  // namespace test
