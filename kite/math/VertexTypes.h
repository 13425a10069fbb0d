#pragma once

#include <cstddef>

#include "kite/math/Color.h"

// The vertex layouts handed to GL as they are: field offsets and sizes are fixed.

namespace kite {

struct Vertex2F {
  float x, y;
};

struct Vertex3F {
  float x, y, z;
};

struct Tex2F {
  float u, v;
};

struct V2F_C4B_T2F {
  Vertex2F vertices;
  Color4B colors;
  Tex2F texCoords;
};

struct V2F_C4B_T2F_Triangle {
  V2F_C4B_T2F a, b, c;
};

// The vertex of all batched drawing.
struct V3F_C4B_T2F {
  Vertex3F vertices;
  Color4B colors;
  Tex2F texCoords;
};

// Drawn as the triangles (tl, bl, tr) and (tr, bl, br).
struct V3F_C4B_T2F_Quad {
  V3F_C4B_T2F tl;
  V3F_C4B_T2F bl;
  V3F_C4B_T2F tr;
  V3F_C4B_T2F br;
};

static_assert(sizeof(Color4B) == 4);
static_assert(sizeof(V2F_C4B_T2F) == 20 && offsetof(V2F_C4B_T2F, colors) == 8 &&
              offsetof(V2F_C4B_T2F, texCoords) == 12);
static_assert(sizeof(V2F_C4B_T2F_Triangle) == 60);
static_assert(sizeof(V3F_C4B_T2F) == 24 && offsetof(V3F_C4B_T2F, vertices) == 0 &&
              offsetof(V3F_C4B_T2F, colors) == 12 && offsetof(V3F_C4B_T2F, texCoords) == 16);
static_assert(sizeof(V3F_C4B_T2F_Quad) == 96 && offsetof(V3F_C4B_T2F_Quad, bl) == 24 &&
              offsetof(V3F_C4B_T2F_Quad, tr) == 48 && offsetof(V3F_C4B_T2F_Quad, br) == 72);

}  // namespace kite
