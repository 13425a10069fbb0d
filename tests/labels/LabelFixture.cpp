/*
 * Builds the per-test environment for the label tests: a headless GL view and director, font
 * fixtures on the search path, frame rendering with readback, and a generated block texture for
 * character-map labels. SetUp must run before any helper, since the helpers use the director it
 * stores. TearDown drains the autorelease pool before ending the director, so the test's nodes and
 * atlases go first.
 */
#include "LabelFixture.h"

#include <vector>

#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/Image.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "support/SourcePath.h"

namespace test {

void LabelTest::SetUp() {
  kite::CCEAGLView::setHeadless(true);
  _director = kite::Director::getInstance();
  _view = kite::GLView::createWithRect("labels", kite::Rect(0, 0, kWidth, kHeight));
  // _director is already set when the test skips here, so TearDown still ends it.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _director->setOpenGLView(_view);
  _director->setProjection(kite::Director::Projection::_2D);
  // Relative font names in the tests, such as glyphs.fnt, are looked up in this directory.
  kite::FileUtils::getInstance()->setSearchPaths({fixtureDir()});
}

void LabelTest::TearDown() {
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    // Tests may raise the content scale factor; it goes back to 1 for the next test.
    _director->setContentScaleFactor(1);
    _director->end();
    _director->mainLoop();
    _director = nullptr;
  }
}

std::string LabelTest::fixtureDir() { return test::sourcePath("tests/fixtures/fonts/"); }

std::string LabelTest::dejaVuSans() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

std::string LabelTest::dejaVuSansMono() {
  return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
}

std::string LabelTest::cjkFont() { return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"; }

kite::Renderer* LabelTest::renderer() const { return _director->getRenderer(); }

RgbaImage LabelTest::render(kite::Node* root, kite::Color4B background) {
  drawFrame(root, renderer(), background);
  return readFramebuffer(kWidth, kHeight);
}

kite::Texture2D* LabelTest::blockMapTexture(int cellWidth, int cellHeight, int columns, int rows,
                                            const std::string& key) {
  const int width = cellWidth * columns;
  const int height = cellHeight * rows;
  // Starts fully transparent; only the cell interiors are set to opaque white.
  std::vector<unsigned char> pixels(size_t(width * height * 4), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int cx = x % cellWidth;
      const int cy = y % cellHeight;
      // Skips the outer ring of each cell: with cellWidth 10, columns 0 and 9 of every cell stay
      // clear and columns 1 to 8 form the 8-pixel block.
      if (cx == 0 || cy == 0 || cx == cellWidth - 1 || cy == cellHeight - 1) continue;
      for (int c = 0; c < 4; ++c) pixels[size_t((y * width + x) * 4 + c)] = 255;
    }
  }
  auto* image = new kite::Image();
  image->initWithRawData(pixels.data(), ssize_t(pixels.size()), width, height, 8, true);
  kite::Texture2D* texture = _director->getTextureCache()->addImage(image, key);
  // Released once the cache has made the texture from it; the caller gets the texture cached under
  // key.
  image->release();
  return texture;
}

}  // namespace test
