#include "support/HeadlessGLTest.h"

#include <GLES2/gl2.h>

#include <cstring>

namespace test {

void HeadlessGLTest::SetUp() {
  std::string error;
  _gl = kite::HeadlessGLContext::create(_width, _height, &error);
  if (!_gl) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << error;
  glViewport(0, 0, _width, _height);
}

void HeadlessGLTest::TearDown() { _gl.reset(); }

RgbaImage HeadlessGLTest::readFramebuffer() const {
  RgbaImage image;
  image.width = _width;
  image.height = _height;
  image.pixels.resize(size_t(_width) * _height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  // GL rows run bottom to top.
  const size_t rowBytes = size_t(_width) * 4;
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < _height / 2; ++y) {
    uint8_t* top = &image.pixels[y * rowBytes];
    uint8_t* bottom = &image.pixels[(_height - 1 - y) * rowBytes];
    std::memcpy(row.data(), top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, row.data(), rowBytes);
  }
  return image;
}

}  // namespace test
