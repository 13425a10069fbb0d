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
class Texture2D;
}  // namespace kite

namespace test {

// A fresh director per test with a headless GL view of kWidth × kHeight (one unit is one
// pixel, origin bottom left) and the font fixtures as the search path. Nodes and atlases
// made in a test are released before TearDown purges the director, which empties the font
// caches. Skipped, saying why, when the machine has no headless GL ES 2.0 surface.
class LabelTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override;
  void TearDown() override;

  static std::string fixtureDir();
  static std::string dejaVuSans();
  static std::string dejaVuSansMono();
  static std::string cjkFont();

  kite::Renderer* renderer() const;
  // Clears to `background`, visits `root` and renders; the picture, top row first.
  RgbaImage render(kite::Node* root, kite::Color4B background = kite::Color4B(40, 40, 60, 255));
  // A white texture of columns × rows cells of cellWidth × cellHeight, each cell holding a
  // solid block (one pixel in from every side), cached under `key`.
  kite::Texture2D* blockMapTexture(int cellWidth, int cellHeight, int columns, int rows,
                                   const std::string& key);

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
};

}  // namespace test
