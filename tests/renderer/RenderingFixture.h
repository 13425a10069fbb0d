#pragma once

#include <GLES2/gl2.h>

#include <vector>

#include "kite/math/Color.h"
#include "kite/math/VertexTypes.h"
#include "support/HeadlessGLTest.h"

namespace test {

// A headless context with the engine's GL state forgotten (the state cache, matrix stacks
// and shader cache are process-wide, while every test has a fresh context), the GPU
// capabilities read, and a pixel projection: one unit is one pixel, origin bottom left.
class RenderingTest : public HeadlessGLTest {
 protected:
  explicit RenderingTest(int width = 64, int height = 64) : HeadlessGLTest(width, height) {}

  void SetUp() override;
  void TearDown() override;

  // A texture of width × height RGBA pixels (bottom row first), nearest filtering; left
  // bound to unit 0 through the state cache.
  static GLuint makeTexture(int width, int height, const std::vector<uint8_t>& rgba);
  // A 1 × 1 opaque white texture: textured programs then show the vertex colours.
  static GLuint whiteTexture();

  // A quad covering [x, x + w] × [y, y + h] in one colour, texture coordinates 0..1.
  static kite::V3F_C4B_T2F_Quad quad(float x, float y, float w, float h, kite::Color4B colour);

  // Clears to opaque black.
  static void clear();
  // The colour of pixel (x, y) counted from the bottom left, as drawn.
  static kite::Color4B pixelAt(int x, int y);
};

}  // namespace test
