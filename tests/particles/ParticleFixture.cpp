/*
 * Implements the setup shared by the particle tests. SetUp creates a headless kSize-square view,
 * sets a 2D projection, makes the particle fixture folder the search path and seeds the C
 * generator. The helpers step a system at a fixed time step and draw a node tree into an image.
 * TearDown drains the autorelease pool before ending the director.
 */
#include "ParticleFixture.h"

#include <cstdlib>

#include "kite/2d/Node.h"
#include "kite/2d/particles/ParticleSystem.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"
#include "support/SourcePath.h"

namespace test {

void ParticleTest::SetUp() {
  kite::CCEAGLView::setHeadless(true);
  _director = kite::Director::getInstance();
  _view = kite::GLView::createWithRect("particles", kite::Rect(0, 0, kSize, kSize));
  // GTEST_SKIP returns from SetUp and leaves _director set but no view installed. A subclass's
  // SetUp must check IsSkipped before using the view.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _director->setOpenGLView(_view);
  _director->setProjection(kite::Director::Projection::_2D);
  kite::FileUtils::getInstance()->setSearchPaths({fixtureDir()});
  // Seeding last means every test's random draws start from the same point, which the reference
  // pictures depend on.
  std::srand(kSeed);
}

void ParticleTest::TearDown() {
  // Textures of this test go while their GL context lives.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    // end followed by one mainLoop lets the director carry out the purge it was asked for.
    // Clearing _director makes a second TearDown do nothing.
    _director->end();
    _director->mainLoop();
    _director = nullptr;
  }
}

std::string ParticleTest::fixtureDir() { return test::sourcePath("tests/fixtures/particles/"); }

kite::Renderer* ParticleTest::renderer() const { return _director->getRenderer(); }

void ParticleTest::step(kite::ParticleSystem* system, int steps, float dt) {
  for (int i = 0; i < steps; ++i) system->update(dt);
}

RgbaImage ParticleTest::render(kite::Node* root, kite::Color4B background) {
  drawFrame(root, renderer(), background);
  return readFramebuffer(kSize, kSize);
}

}  // namespace test
