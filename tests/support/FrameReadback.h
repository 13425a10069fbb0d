#pragma once

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <ostream>

#include "kite/math/Color.h"
#include "support/RgbaImage.h"

namespace kite {
class Node;
class Renderer;
}  // namespace kite

// Drawing a frame and reading it back from the current GL context's framebuffer, for
// drawing tests. GL thread only.
namespace test {

// The width × height pixels from the bottom-left corner, top row first.
RgbaImage readFramebuffer(int width, int height);
// The colour of pixel (x, y) counted from the bottom left, as drawn.
kite::Color4B readPixel(int x, int y);
// Pixel (x, y) of a picture kept top row first, counted from the bottom left as GL
// coordinates run.
kite::Color4B pixel(const RgbaImage& image, int x, int y);

// Clears to `background` (and whatever other buffers `clearMask` names), visits `root`
// with an identity parent transform and renders the frame.
void drawFrame(kite::Node* root, kite::Renderer* renderer, kite::Color4B background,
               GLbitfield clearMask = GL_COLOR_BUFFER_BIT);

// Per-channel distance of two colours within `tolerance`.
::testing::AssertionResult colourNear(const kite::Color4B& actual, const kite::Color4B& expected,
                                      int tolerance = 2);

}  // namespace test

namespace kite {
// For readable failure messages.
void PrintTo(const Color4B& colour, std::ostream* os);
}  // namespace kite
