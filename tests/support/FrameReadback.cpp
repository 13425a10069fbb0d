/*
 * Draws a node tree into the current GL framebuffer and reads pixels back for tests: whole frames
 * come back flipped to top-row-first order, while readPixel and pixel() keep GL's bottom-left
 * coordinates. colourNear compares two colours channel by channel and prints them through PrintTo
 * on failure.
 */
#include "support/FrameReadback.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "kite/2d/Node.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/Renderer.h"

namespace test {

RgbaImage readFramebuffer(int width, int height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * size_t(height) * 4);
  // Rows are packed with no padding, so the read fills exactly width × height × 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  // GL rows run bottom to top.
  const size_t rowBytes = size_t(width) * 4;
  // Swaps row y with row height-1-y over the top half; for height 3, rows 0 and 2 swap and row 1
  // stays.
  for (int y = 0; y < height / 2; ++y) {
    const auto top = image.pixels.begin() + ptrdiff_t(size_t(y) * rowBytes);
    const auto bottom = image.pixels.begin() + ptrdiff_t(size_t(height - 1 - y) * rowBytes);
    std::swap_ranges(top, top + ptrdiff_t(rowBytes), bottom);
  }
  return image;
}

kite::Color4B readPixel(int x, int y) {
  uint8_t rgba[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return kite::Color4B(rgba[0], rgba[1], rgba[2], rgba[3]);
}

kite::Color4B pixel(const RgbaImage& image, int x, int y) {
  // GL row y is stored as row height-1-y; y = 0 of a 4-high image reads stored row 3.
  const uint8_t* p = image.at(x, image.height - 1 - y);
  return kite::Color4B(p[0], p[1], p[2], p[3]);
}

void drawFrame(kite::Node* root, kite::Renderer* renderer, kite::Color4B background,
               GLbitfield clearMask) {
  glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f,
               background.a / 255.0f);
  // The colour bit is always added, so the colour buffer is cleared whatever clearMask names.
  glClear(GL_COLOR_BUFFER_BIT | clearMask);
  kmMat4 identity;
  kmMat4Identity(&identity);
  root->visit(renderer, identity, true);
  renderer->render();
}

::testing::AssertionResult colourNear(const kite::Color4B& actual, const kite::Color4B& expected,
                                      int tolerance) {
  const int d[4] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b,
                    actual.a - expected.a};
  for (int v : d) {
    // The first channel further than tolerance fails the check; with tolerance 2, 10 against 12
    // passes and 10 against 13 fails.
    if (std::abs(v) > tolerance) {
      std::ostringstream text;
      kite::PrintTo(actual, &text);
      text << " is not within " << tolerance << " of ";
      kite::PrintTo(expected, &text);
      return ::testing::AssertionFailure() << text.str();
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test

namespace kite {
void PrintTo(const Color4B& colour, std::ostream* os) {
  *os << "(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ", "
      << int(colour.a) << ")";
}
}  // namespace kite
