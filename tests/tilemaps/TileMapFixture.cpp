/*
 * Gives each tile map test a headless GL director, renders a node into a read-back picture, and
 * compares colours channel by channel. SetUp has to run before render, which draws through the
 * director's renderer. TearDown empties the current autorelease pool before it ends the director.
 */
#include "TileMapFixture.h"

#include <cstdlib>

#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"
#include "support/SourcePath.h"

namespace test {

std::string tmxFixtureDir() { return test::sourcePath("tests/fixtures/tmx/"); }

void TileMapTest::SetUp() {
  kite::CCEAGLView::setHeadless(true);
  _director = kite::Director::getInstance();
  _view = kite::GLView::createWithRect("tilemaps", kite::Rect(0, 0, kWidth, kHeight));
  // GTEST_SKIP returns from SetUp with _director already set, so TearDown still ends the director
  // even though it never got a view.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _director->setOpenGLView(_view);
  _director->setProjection(kite::Director::Projection::_2D);
  // With this as the only search path, fixtures are found by bare name, as in
  // create("atlas_tiles.png", ...).
  kite::FileUtils::getInstance()->setSearchPaths({tmxFixtureDir()});
}

void TileMapTest::TearDown() {
  // Textures of this test go while their GL context lives.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    _director->end();
    _director->mainLoop();
    // Cleared once ended, so the null check above skips the shutdown on any later call.
    _director = nullptr;
  }
}

RgbaImage TileMapTest::render(kite::Node* root) {
  drawFrame(root, _director->getRenderer(), kBackground);
  return readFramebuffer(kWidth, kHeight);
}

::testing::AssertionResult near(const kite::Color4B& actual, const kite::Color4B& expected,
                                int tolerance) {
  // The differences are ints, so unsigned channels can go below zero; for example, actual r 10
  // against expected 13 gives -3, which fails the default tolerance of 2.
  const int d[4] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b,
                    actual.a - expected.a};
  for (int v : d) {
    // The first channel past the tolerance ends the check, and the message carries both colours.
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
