#include "TileMapFixture.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"

namespace test {

std::string tmxFixtureDir() { return std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/tmx/"; }

void TileMapTest::SetUp() {
  kite::CCEAGLView::setHeadless(true);
  _director = kite::Director::getInstance();
  _view = kite::GLView::createWithRect("tilemaps", kite::Rect(0, 0, kWidth, kHeight));
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _director->setOpenGLView(_view);
  _director->setProjection(kite::Director::Projection::_2D);
  kite::FileUtils::getInstance()->setSearchPaths({tmxFixtureDir()});
}

void TileMapTest::TearDown() {
  // Textures of this test go while their GL context lives.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    _director->end();
    _director->mainLoop();
    _director = nullptr;
  }
}

RgbaImage TileMapTest::render(kite::Node* root) {
  glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  kmMat4 identity;
  kmMat4Identity(&identity);
  kite::Renderer* renderer = _director->getRenderer();
  root->visit(renderer, identity, true);
  renderer->render();

  RgbaImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels.resize(size_t(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  // GL reads bottom row first; pictures are kept top row first.
  const size_t rowBytes = size_t(kWidth) * 4;
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < kHeight / 2; ++y) {
    uint8_t* top = &image.pixels[y * rowBytes];
    uint8_t* bottom = &image.pixels[(kHeight - 1 - y) * rowBytes];
    std::memcpy(row.data(), top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, row.data(), rowBytes);
  }
  return image;
}

kite::Color4B TileMapTest::pixel(const RgbaImage& image, int x, int y) {
  const uint8_t* p = image.at(x, image.height - 1 - y);
  return kite::Color4B(p[0], p[1], p[2], p[3]);
}

::testing::AssertionResult near(const kite::Color4B& actual, const kite::Color4B& expected,
                                int tolerance) {
  const int d[4] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b,
                    actual.a - expected.a};
  for (int v : d) {
    if (std::abs(v) > tolerance) {
      return ::testing::AssertionFailure()
             << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
             << int(actual.a) << ") is not within " << tolerance << " of (" << int(expected.r)
             << ", " << int(expected.g) << ", " << int(expected.b) << ", " << int(expected.a)
             << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test
