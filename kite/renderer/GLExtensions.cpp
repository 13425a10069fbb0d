/*
 * Resolves the OES vertex-array and buffer-mapping entry points by name through the platform's
 * proc-address lookup. Each group is looked up once, on first use, into a function-local static.
 * Each availability check combines what the configuration reports about the context with whether
 * every pointer in the group was found.
 */
#include "kite/renderer/GLExtensions.h"

#include "kite/base/Configuration.h"
#include "kite/platform/linux/GLProcAddress.h"

namespace kite::glext {

namespace {

template <class Function>
Function lookUp(const char* name) {
  return reinterpret_cast<Function>(getGLProcAddress(name));
}

}  // namespace

const VertexArrayFunctions& vertexArrays() {
  // Initialized once, on the first call; later calls return the same pointers and never look them
  // up again.
  static const VertexArrayFunctions functions{
      lookUp<PFNGLGENVERTEXARRAYSOESPROC>("glGenVertexArraysOES"),
      lookUp<PFNGLBINDVERTEXARRAYOESPROC>("glBindVertexArrayOES"),
      lookUp<PFNGLDELETEVERTEXARRAYSOESPROC>("glDeleteVertexArraysOES"),
  };
  return functions;
}

const MapBufferFunctions& mapBuffer() {
  static const MapBufferFunctions functions{
      lookUp<PFNGLMAPBUFFEROESPROC>("glMapBufferOES"),
      lookUp<PFNGLUNMAPBUFFEROESPROC>("glUnmapBufferOES"),
  };
  return functions;
}

bool hasVertexArrayObjects() {
  // The configuration check runs first, so the entry points are only looked up when the context
  // offers shareable vertex array objects.
  return Configuration::getInstance()->supportsShareableVAO() && vertexArrays().available();
}

bool hasMapBuffer() {
  return Configuration::getInstance()->checkForGLExtension("GL_OES_mapbuffer") &&
         mapBuffer().available();
}

}  // namespace kite::glext
