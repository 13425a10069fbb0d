/*
 * Gives each render test a headless OpenGL ES 2.0 window of kSize × kSize pixels and shared
 * helpers for drawing and reading it back. SetUp points the writable path at a scratch directory
 * and opens the view through the director, skipping the test when no surface can be made. render
 * clears colour, depth and stencil, draws the tree and returns the framebuffer. makeTexture and
 * quadrantTexture build autoreleased textures from RGBA bytes, and rect builds a filled draw node.
 * TearDown drains the autorelease pool before ending the director, then removes the scratch
 * directory.
 */
#include "RenderTexFixture.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "kite/2d/DrawNode.h"
#include "kite/2d/DrawPrimitives.h"
#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"

namespace test {

void RenderTexTest::SetUp() {
  _writable = test::scratchDir().string() + "/";
  kite::FileUtilsLinux::setWritablePath(_writable);

  // Set before the view is created, so the view comes up without a visible window.
  kite::CCEAGLView::setHeadless(true);
  _director = kite::Director::getInstance();
  _view = kite::GLView::createWithRect("rendertex", kite::Rect(0, 0, kSize, kSize));
  // The director is already stored here, so TearDown still ends it after a skip.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _director->setOpenGLView(_view);
  _director->setProjection(kite::Director::Projection::_2D);
}

void RenderTexTest::TearDown() {
  // GL objects of this test go while their context lives.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  kite::DrawPrimitives::free();
  if (_director) {
    _director->end();
    // The mainLoop call carries out the end requested on the line before.
    _director->mainLoop();
    _director = nullptr;
  }
  kite::FileUtilsLinux::setWritablePath("");
  std::error_code error;
  // The error_code overload keeps a missing or half-removed directory from throwing.
  std::filesystem::remove_all(_writable, error);
}

kite::Renderer* RenderTexTest::renderer() const { return _director->getRenderer(); }

RgbaImage RenderTexTest::render(kite::Node* root, kite::Color4B background) {
  // A zero stencil means each frame starts with no clipping layer marked.
  glClearStencil(0);
  drawFrame(root, renderer(), background,
            GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  return readFramebuffer(kSize, kSize);
}

kite::Texture2D* RenderTexTest::makeTexture(int width, int height,
                                            const std::vector<uint8_t>& rgba) {
  // Texture rows run top first, as image files store them.
  auto* texture = new kite::Texture2D();
  texture->initWithData(rgba.data(), ssize_t(rgba.size()), kite::Texture2D::PixelFormat::RGBA8888,
                        width, height, kite::Size(float(width), float(height)));
  texture->setAliasTexParameters();
  texture->autorelease();
  return texture;
}

kite::Texture2D* RenderTexTest::quadrantTexture(int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // With h = 28, rows 0 to 13 are the top and rows 14 to 27 the bottom; columns split the same
      // way.
      const bool top = y < h / 2;
      const bool left = x < w / 2;
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      const kite::Color4B c =
          top ? (left ? kite::Color4B(255, 0, 0, 255) : kite::Color4B(0, 255, 0, 255))
              : (left ? kite::Color4B(0, 0, 255, 255) : kite::Color4B(255, 255, 0, 255));
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  return makeTexture(w, h, rgba);
}

kite::DrawNode* rect(float x0, float y0, float x1, float y1, const kite::Color4F& colour) {
  kite::DrawNode* node = kite::DrawNode::create();
  const kite::Point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  // A border width of 0 gives a plain fill with no outline.
  node->drawPolygon(corners, 4, colour, 0, kite::Color4F(0, 0, 0, 0));
  return node;
}

}  // namespace test
