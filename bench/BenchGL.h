#pragma once

#include <memory>
#include <string>

#include "kite/math/GLMatrix.h"
#include "kite/platform/linux/HeadlessGLContext.h"
#include "kite/renderer/GLStateCache.h"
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
