/*
 * Thin wrappers over EGL and GL: one looks up entry points by name, the other reports the current
 * context's pending error.
 */
#include "kite/platform/linux/GLProcAddress.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstdio>

namespace kite {

void* getGLProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void checkGLError(const char* method, int line) {
  // glGetError returns and clears one error flag per call, so each call reports at most one error.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    std::printf("OpenGL error 0x%04X in %s %d\n", error, method, line);
    std::fflush(stdout);
  }
}

}  // namespace kite
