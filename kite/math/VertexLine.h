#pragma once

#include <span>

#include "kite/math/Geometry.h"
#include "kite/math/VertexTypes.h"

namespace kite {

// Outlines the polyline points[offset .. offset + count - 1] as a triangle strip of width
// `stroke`: vertices 2i and 2i + 1 are the two sides at point i. Earlier points are only
// read as neighbours. Does nothing when the whole line has fewer than two points, and logs
// and does nothing when `points` or `vertices` is too short.
void ccVertexLineToPolygon(std::span<const Point> points, float stroke,
                           std::span<Vertex2F> vertices, unsigned int offset, unsigned int count);

// Intersects the infinite lines AB and CD. False when A equals B, C equals D, or the lines
// are parallel; otherwise *T is the hit's position along AB, 0 at A and 1 at B.
bool ccVertexLineIntersect(float Ax, float Ay, float Bx, float By, float Cx, float Cy, float Dx,
                           float Dy, float* T);

}  // namespace kite
