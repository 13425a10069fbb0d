#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Entry points of the optional GL ES 2.0 extensions the renderer uses: vertex array
// objects (GL_OES_vertex_array_object) and buffer mapping (GL_OES_mapbuffer). Looked up
// once by name; a pointer is null when the GL library lacks the function. Callers also
// check the context's extension string. Main thread only.

namespace kite::glext {

struct VertexArrayFunctions {
  PFNGLGENVERTEXARRAYSOESPROC genVertexArrays = nullptr;
  PFNGLBINDVERTEXARRAYOESPROC bindVertexArray = nullptr;
  PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays = nullptr;

  bool available() const { return genVertexArrays && bindVertexArray && deleteVertexArrays; }
};

struct MapBufferFunctions {
  PFNGLMAPBUFFEROESPROC mapBuffer = nullptr;
  PFNGLUNMAPBUFFEROESPROC unmapBuffer = nullptr;

  bool available() const { return mapBuffer && unmapBuffer; }
};

const VertexArrayFunctions& vertexArrays();
const MapBufferFunctions& mapBuffer();

// True when the current context offers vertex array objects (configuration gathered)
// and their functions were found.
bool hasVertexArrayObjects();
// True when the current context lists GL_OES_mapbuffer and its functions were found.
bool hasMapBuffer();

}  // namespace kite::glext
