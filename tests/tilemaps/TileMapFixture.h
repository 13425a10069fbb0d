#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kite/2d/tilemaps/TMXXMLParser.h"
#include "kite/base/Director.h"
#include "kite/math/Color.h"
#include "support/FrameReadback.h"
#include "support/RgbaImage.h"

namespace kite {
class GLView;
class Node;
}  // namespace kite

namespace test {

// Tile flip flags, short for the cell values written in tests.
constexpr uint32_t H = kite::kTMXTileHorizontalFlag, V = kite::kTMXTileVerticalFlag,
                   D = kite::kTMXTileDiagonalFlag;

// tests/fixtures/tmx/ (with the slash).
std::string tmxFixtureDir();

// A fresh director per test with a headless GL view of kWidth × kHeight, a 2D projection
// (one unit is one pixel, origin bottom left) and the TMX fixtures as the only search path.
// Nodes made in a test are released before TearDown purges the director and its caches.
// Skipped, saying why, when the machine has no headless GL ES 2.0 surface.
class TileMapTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;
  // Dark grey, so that black parts of tiles show against it.
  static constexpr kite::Color4B kBackground{64, 64, 64, 255};

  void SetUp() override;
  void TearDown() override;

  // Clears to kBackground, visits `root` with an identity parent transform and renders
  // the frame; returns the picture, top row first.
  RgbaImage render(kite::Node* root);

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
};

// Per-channel distance of two colours within `tolerance`.
::testing::AssertionResult near(const kite::Color4B& actual, const kite::Color4B& expected,
                                int tolerance = 2);

}  // namespace test
