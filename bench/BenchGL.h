#pragma once

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "AlternateRounds.h"
#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/linux/HeadlessGLContext.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"

// A current headless GL context of size × size pixels with a pixel projection, for the life
// of the object; the shader cache and GL state cache start and end fresh with it.
class BenchGL {
 public:
  explicit BenchGL(int size) {
    std::string error;
    _gl = kite::HeadlessGLContext::create(size, size, &error);
    if (!_gl) {
      _error = "no headless GL context: " + error;
      return;
    }
    kite::GL::invalidateStateCache();
    kite::ShaderCache::destroyInstance();
    kmMat4 projection;
    kmMat4OrthographicProjection(&projection, 0, float(size), 0, float(size), -1024, 1024);
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadMatrix(&projection);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();
  }
  ~BenchGL() {
    kite::ShaderCache::destroyInstance();
    kite::GL::invalidateStateCache();
  }
  BenchGL(const BenchGL&) = delete;
  BenchGL& operator=(const BenchGL&) = delete;

  bool ok() const { return _gl != nullptr; }
  const std::string& error() const { return _error; }

 private:
  std::unique_ptr<kite::HeadlessGLContext> _gl;
  std::string _error;
};

// Seconds per frame of each of `scenes...`, drawn by a renderer of its own through a
// one-pixel scissor, in alternate rounds as above; `scene(i)` prepares the scene's frame i
// (counted over all its rounds) and answers the node to draw.
template <class... Scenes>
std::array<double, sizeof...(Scenes)> bestSecondsPerFrame(int rounds, int framesPerRound,
                                                          Scenes&&... scenes) {
  kite::Renderer renderer;
  renderer.initGLView();
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  kmMat4 parent;
  kmMat4Identity(&parent);
  auto drawer = [&](auto& scene) {
    return [&renderer, &parent, &scene, i = 0]() mutable {
      kite::Node* root = scene(i++);
      glClear(GL_COLOR_BUFFER_BIT);
      root->visit(&renderer, parent, false);
      renderer.render();
      glFinish();
      kite::PoolManager::getInstance()->getCurrentPool()->clear();
    };
  };
  const auto best = bestSecondsOfAlternateRounds(rounds, framesPerRound, drawer(scenes)...);
  glDisable(GL_SCISSOR_TEST);
  return best;
}

// The same for one scene, the best of five rounds of 200 frames.
template <class Frame>
double bestSecondsPerFrame(Frame&& frame) {
  return bestSecondsPerFrame(5, 200, frame)[0];
}
