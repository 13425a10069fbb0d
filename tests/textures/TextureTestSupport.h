#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kite/base/Director.h"
#include "kite/math/Color.h"
#include "kite/math/Geometry.h"
#include "support/FrameReadback.h"
#include "support/RgbaImage.h"
#include "support/TestClock.h"

namespace kite {
class GLView;
class Image;
class Texture2D;
class TextureCache;
}  // namespace kite

namespace test {

using Bytes = std::vector<unsigned char>;

// Bytes of a file in tests/fixtures/images.
Bytes imageFixture(const std::string& name);

// A director with a headless GL view of width × height points, a 2D projection (one unit is
// one pixel, origin bottom left), a clock the test moves by hand, and a temporary bundle
// folder. TearDown ends the director, which releases its texture cache while the GL
// context still lives.
class TextureTest : public ::testing::Test {
 protected:
  explicit TextureTest(int width = 64, int height = 64) : _width(width), _height(height) {}

  void SetUp() override;
  void TearDown() override;

  // Restricts the renderer's GL paths before the view is set (vertex array objects,
  // buffer mapping). Call from a subclass's SetUp before TextureTest::SetUp.
  void restrictGLPaths(bool vao, bool mapBuffer) {
    _allowVAO = vao;
    _allowMapBuffer = mapBuffer;
  }

  // Moves the clock on, then runs one display-link tick (a whole frame).
  void tick(double seconds = 1.0 / 60);

  kite::TextureCache* cache() const;
  // Writes a file into the bundle folder; returns its full path.
  std::string writeBundleFile(const std::string& name, const Bytes& bytes);
  // Copies a fixture image into the bundle folder; returns its full path.
  std::string copyFixture(const std::string& name);

 public:
  // A decoded fixture image; the caller releases it.
  static kite::Image* decodeFixture(const std::string& name);

  // Fills the framebuffer with a colour.
  static void clear(const kite::Color4B& colour = kite::Color4B(0, 0, 0, 255));
  // The colour buffer as drawn so far, top row first.
  RgbaImage readFramebuffer() const;
  // Pixel (x, y) counted from the bottom left.
  static kite::Color4B pixelAt(int x, int y);
  // Draws the texture without blending, magnified by `scale`, with nearest filtering.
  static void drawUnblended(kite::Texture2D* texture, float x, float y, float scale);

 protected:
  int _width;
  int _height;
  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
  TestClock _clock;
  std::string _bundle;  // ends in "/"
  bool _allowVAO = true;
  bool _allowMapBuffer = true;
};

// Each channel within `tolerance` of the expected value.
::testing::AssertionResult near(const kite::Color4B& actual, const kite::Color4B& expected,
                                int tolerance = 1);

}  // namespace test
