/*
 * Describes how V3F_C4B_T2F quads sit in GL buffers. Attribute pointers are byte offsets into the
 * bound buffer, and an index list draws each quad as two triangles.
 */
#include "kite/renderer/QuadVertexLayout.h"

#include "kite/renderer/GLProgram.h"

namespace kite {

void setQuadAttributePointers(size_t firstQuad) {
  constexpr GLsizei stride = sizeof(V3F_C4B_T2F);
  // Offsets are byte positions in the bound buffer, not addresses; base shifts every attribute to
  // quad firstQuad.
  const size_t base = firstQuad * kQuadBytes;
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const GLvoid*>(base + offsetof(V3F_C4B_T2F, vertices)));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const GLvoid*>(base + offsetof(V3F_C4B_T2F, colors)));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORDS, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const GLvoid*>(base + offsetof(V3F_C4B_T2F, texCoords)));
}

void fillQuadIndices(GLushort* indices, size_t quads) {
  for (size_t i = 0; i < quads; ++i) {
    GLushort* index = &indices[i * 6];
    // Quad i uses vertices 4i to 4i+3; for example, quad 1 gives 4, 5, 6, 7, 6, 5.
    const auto first = static_cast<GLushort>(i * 4);
    index[0] = first;
    index[1] = GLushort(first + 1);
    index[2] = GLushort(first + 2);
    index[3] = GLushort(first + 3);
    index[4] = GLushort(first + 2);
    index[5] = GLushort(first + 1);
  }
}

}  // namespace kite
