/*
 * Gives each drawing test a current headless context sized to the fixture, with the viewport
 * covering it, and drops the context after the test.
 */
#include "support/HeadlessGLTest.h"

#include <GLES2/gl2.h>

namespace test {

void HeadlessGLTest::SetUp() {
  std::string error;
  _gl = kite::HeadlessGLContext::create(_width, _height, &error);
  if (!_gl) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << error;
  glViewport(0, 0, _width, _height);
}

void HeadlessGLTest::TearDown() { _gl.reset(); }

RgbaImage HeadlessGLTest::readFramebuffer() const { return test::readFramebuffer(_width, _height); }

}  // namespace test
