#include "ParticleFixture.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/ParticleSystem.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"

namespace test {

void ParticleTest::SetUp() {
  kite::CCEAGLView::setHeadless(true);
  _director = kite::Director::getInstance();
  _view = kite::GLView::createWithRect("particles", kite::Rect(0, 0, kSize, kSize));
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _director->setOpenGLView(_view);
  _director->setProjection(kite::Director::Projection::_2D);
  kite::FileUtils::getInstance()->setSearchPaths({fixtureDir()});
  std::srand(kSeed);
}

void ParticleTest::TearDown() {
  // Textures of this test go while their GL context lives.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    _director->end();
    _director->mainLoop();
    _director = nullptr;
  }
}

std::string ParticleTest::fixtureDir() {
  return std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/particles/";
}

kite::Renderer* ParticleTest::renderer() const { return _director->getRenderer(); }

void ParticleTest::step(kite::ParticleSystem* system, int steps, float dt) {
  for (int i = 0; i < steps; ++i) system->update(dt);
}

RgbaImage ParticleTest::render(kite::Node* root, kite::Color4B background) {
  glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f,
               background.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  kmMat4 identity;
  kmMat4Identity(&identity);
  root->visit(renderer(), identity, true);
  renderer()->render();

  RgbaImage image;
  image.width = kSize;
  image.height = kSize;
  image.pixels.resize(size_t(kSize) * kSize * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  const size_t rowBytes = size_t(kSize) * 4;
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < kSize / 2; ++y) {
    uint8_t* top = &image.pixels[y * rowBytes];
    uint8_t* bottom = &image.pixels[(kSize - 1 - y) * rowBytes];
    std::memcpy(row.data(), top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, row.data(), rowBytes);
  }
  return image;
}

}  // namespace test
