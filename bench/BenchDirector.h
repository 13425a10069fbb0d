#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"

// The CPU seconds the calling thread has used.
inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The director drawing into a headless size × size view with a 2D projection, for the life
// of the object; at its end the director is ended. `ok` is false on a machine without a
// headless GL surface.
class BenchDirector {
 public:
  explicit BenchDirector(int size) {
    kite::CCEAGLView::setHeadless(true);
    _view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, float(size), float(size)));
    if (!_view) return;
    _director = kite::Director::getInstance();
    _director->setOpenGLView(_view);
    _director->setProjection(kite::Director::Projection::_2D);
  }
  ~BenchDirector() {
    if (!_director) return;
    _director->end();
    _director->mainLoop();
  }
  BenchDirector(const BenchDirector&) = delete;
  BenchDirector& operator=(const BenchDirector&) = delete;

  bool ok() const { return _director != nullptr; }
  kite::Director* director() const { return _director; }
  kite::Renderer* renderer() const { return _director->getRenderer(); }

  // A one-pixel scissor keeps the software rasteriser's fill time out of the figures.
  static void clipToOnePixel() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
  }

 private:
  kite::GLView* _view = nullptr;
  kite::Director* _director = nullptr;
};

// A new size × size RGBA texture of one grey (the caller releases it).
inline kite::Texture2D* newGreyTexture(int size, uint8_t grey) {
  std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4, grey);
  auto* texture = new kite::Texture2D();
  texture->initWithData(pixels.data(), ssize_t(pixels.size()),
                        kite::Texture2D::PixelFormat::RGBA8888, size, size,
                        kite::Size(float(size), float(size)));
  return texture;
}
