/*
 * Sets up and tears down one headless director and GL view per test, and renders a node tree to a
 * readable image. SetUp has to run first, because renderer(), textureCache() and render() all go
 * through _director.
 */
#include "SpriteFixture.h"

#include <cstdlib>
#include <ostream>
#include <sstream>

#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"
#include "support/SourcePath.h"

namespace test {

void SpriteTest::SetUp() {
  kite::CCEAGLView::setHeadless(true);
  _director = kite::Director::getInstance();
  _view = kite::GLView::createWithRect("sprites", kite::Rect(0, 0, kWidth, kHeight));
  // GTEST_SKIP returns from SetUp with _director already set, so TearDown still ends the director
  // even though no view was made.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _director->setOpenGLView(_view);
  _director->setProjection(kite::Director::Projection::_2D);
  kite::FileUtils::getInstance()->setSearchPaths({fixtureDir()});
}

void SpriteTest::TearDown() {
  // Textures of this test go while their GL context lives.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    _director->end();
    // One main-loop pass follows end() within TearDown, and _director is then nulled so a repeated
    // TearDown does nothing.
    _director->mainLoop();
    _director = nullptr;
  }
}

std::string SpriteTest::fixtureDir() { return test::sourcePath("tests/fixtures/sprites/"); }

kite::Renderer* SpriteTest::renderer() const { return _director->getRenderer(); }

kite::TextureCache* SpriteTest::textureCache() const { return _director->getTextureCache(); }

// Draws exactly one frame and reads back the whole kWidth × kHeight framebuffer.
RgbaImage SpriteTest::render(kite::Node* root, kite::Color4B background) {
  drawFrame(root, renderer(), background);
  return readFramebuffer(kWidth, kHeight);
}

}  // namespace test
