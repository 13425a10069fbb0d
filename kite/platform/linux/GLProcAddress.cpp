#include "kite/platform/linux/GLProcAddress.h"

#include <EGL/egl.h>

namespace kite {

void* getGLProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace kite
