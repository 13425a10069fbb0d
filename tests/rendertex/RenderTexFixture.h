#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kite/base/Director.h"
#include "kite/math/Color.h"
#include "support/FrameReadback.h"
#include "support/RgbaImage.h"

namespace kite {
class DrawNode;
class GLView;
class Node;
class Renderer;
class Texture2D;
}  // namespace kite

namespace test {

// A fresh director per test with a headless GL view of kSize × kSize (RGBA8, depth 24,
// stencil 8) and a 2D projection: one unit is one pixel, origin bottom left. The writable
// folder is a fresh temporary folder. Nodes made in a test are released before TearDown
// purges the director. Skipped, saying why, without a headless GL ES 2.0 surface.
class RenderTexTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 128;

  void SetUp() override;
  void TearDown() override;

  kite::Renderer* renderer() const;

  // Clears colour, depth and stencil (colour to `background`), visits `root` with an identity
  // parent transform and renders the frame; returns the picture, top row first.
  RgbaImage render(kite::Node* root, kite::Color4B background = kite::Color4B(0, 0, 0, 255));

  // An autoreleased texture of width × height RGBA pixels, top row first, nearest
  // filtering, premultiplied alpha.
  static kite::Texture2D* makeTexture(int width, int height, const std::vector<uint8_t>& rgba);
  // A w × h texture in four quadrants: top-left red, top-right green, bottom-left blue,
  // bottom-right yellow.
  static kite::Texture2D* quadrantTexture(int w, int h);

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
  std::string _writable;
};

inline const kite::Color4B kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255), kLime(0, 255, 0, 255),
    kBlue(0, 0, 255, 255), kNavy(0, 0, 128, 255), kWhite(255, 255, 255, 255);

// An autoreleased draw node holding one filled axis-aligned rectangle.
kite::DrawNode* rect(float x0, float y0, float x1, float y1, const kite::Color4F& colour);

}  // namespace test
