#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kite/platform/linux/HeadlessGLContext.h"
#include "support/FrameReadback.h"
#include "support/RgbaImage.h"

namespace test {

// Fixture for drawing tests: a current headless GL ES 2.0 context of the given size.
// Skips the test, saying why, when the machine offers no such context.
class HeadlessGLTest : public ::testing::Test {
 protected:
  explicit HeadlessGLTest(int width = 64, int height = 64) : _width(width), _height(height) {}

  void SetUp() override;
  void TearDown() override;

  // The colour buffer as drawn so far, top row first.
  RgbaImage readFramebuffer() const;

  int _width;
  int _height;
  std::unique_ptr<kite::HeadlessGLContext> _gl;
};

}  // namespace test
