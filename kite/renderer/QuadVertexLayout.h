#pragma once

// The vertex layout of textured, coloured quads (V3F_C4B_T2F) shared by the renderer's quad
// batches, texture atlases and particle systems.

#include <GLES2/gl2.h>

#include <cstddef>

#include "kite/math/VertexTypes.h"

namespace kite {

constexpr size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
constexpr size_t kIndexBytesPerQuad = 6 * sizeof(GLushort);

// Points the position, colour and texture-coordinate attributes at the bound vertex buffer,
// laid out as V3F_C4B_T2F, from quad `firstQuad` on. Main thread, GL current.
void setQuadAttributePointers(size_t firstQuad = 0);

// Writes the two triangles of each of `quads` quads (6 indices a quad) into `indices`. The
// indices are 16-bit: quads past the 16384th wrap to the first vertices.
void fillQuadIndices(GLushort* indices, size_t quads);

}  // namespace kite
