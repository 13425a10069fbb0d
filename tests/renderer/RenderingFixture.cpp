/*
 * Prepares and tears down each rendering test around the headless context, and supplies small
 * texture, quad and pixel helpers. SetUp forgets the cached GL state and reads the GPU
 * capabilities. It then loads an orthographic projection spanning the framebuffer in pixels, loads
 * an identity model-view, and clears. TearDown drains the autorelease pool and destroys the shader
 * cache while the context still exists, then forgets the state cache again before the base class
 * finishes.
 */
#include "RenderingFixture.h"

#include "kite/base/AutoreleasePool.h"
#include "kite/base/Configuration.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/ShaderCache.h"

namespace test {

void RenderingTest::SetUp() {
  HeadlessGLTest::SetUp();
  if (IsSkipped()) return;
  kite::GL::invalidateStateCache();
  kite::Configuration::getInstance()->gatherGPUInfo();
  kmMat4 projection;
  // A depth range of -1024..1024 keeps vertices with z inside that span from being clipped.
  kmMat4OrthographicProjection(&projection, 0, float(_width), 0, float(_height), -1024, 1024);
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLLoadMatrix(&projection);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLLoadIdentity();
  clear();
}

void RenderingTest::TearDown() {
  // Autoreleased GL objects go while their context lives.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  kite::ShaderCache::destroyInstance();
  kite::GL::invalidateStateCache();
  HeadlessGLTest::TearDown();
}

GLuint RenderingTest::makeTexture(int width, int height, const std::vector<uint8_t>& rgba) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // The texture is bound through the cache, so the cache records the binding that the calls below
  // act on.
  kite::GL::bindTexture2D(texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

GLuint RenderingTest::whiteTexture() { return makeTexture(1, 1, {255, 255, 255, 255}); }

kite::V3F_C4B_T2F_Quad RenderingTest::quad(float x, float y, float w, float h,
                                           kite::Color4B colour) {
  kite::V3F_C4B_T2F_Quad q;
  // The order tl, bl, tr, br forms a triangle strip covering the rectangle. Texture coordinate (0,
  // 0) sits at the bottom left.
  q.tl = {{x, y + h, 0}, colour, {0, 1}};
  q.bl = {{x, y, 0}, colour, {0, 0}};
  q.tr = {{x + w, y + h, 0}, colour, {1, 1}};
  q.br = {{x + w, y, 0}, colour, {1, 0}};
  return q;
}

void RenderingTest::clear() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

kite::Color4B RenderingTest::pixelAt(int x, int y) { return readPixel(x, y); }

}  // namespace test
