/*
 * Maps points and rectangles through 2D affine transforms or 4x4 matrices, builds transforms by
 * prepending a translation or rotation, composing or inverting, and converts to and from
 * column-major 4x4 GL matrices. Both rectangle functions hand a point map to boundsOfCorners, so
 * they differ only in how each corner moves.
 */
#include "kite/math/AffineTransform.h"

#include <algorithm>
#include <cmath>

#include "kite/math/Mat4.h"

namespace kite {

namespace {

// Takes the smallest axis-aligned rectangle holding all four mapped corners, so its size is never
// negative. Example: (0,0,2,1) turned a quarter anticlockwise sends its corners to (0,0), (0,2),
// (-1,0) and (-1,2), giving (-1,0,1,2).
template <typename Apply>
Rect boundsOfCorners(const Rect& rect, Apply apply) {
  const Point corners[] = {
      apply(Point(rect.getMinX(), rect.getMinY())), apply(Point(rect.getMaxX(), rect.getMinY())),
      apply(Point(rect.getMinX(), rect.getMaxY())), apply(Point(rect.getMaxX(), rect.getMaxY()))};
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Point& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace

Point PointApplyAffineTransform(const Point& point, const AffineTransform& t) {
  // Products and sums run in double and are rounded to float once, at the end.
  const double x = point.x;
  const double y = point.y;
  return {static_cast<float>(double(t.a) * x + double(t.c) * y + t.tx),
          static_cast<float>(double(t.b) * x + double(t.d) * y + t.ty)};
}

Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& t) {
  return boundsOfCorners(rect, [&t](const Point& p) { return PointApplyAffineTransform(p, t); });
}

Point PointApplyTransform(const Point& point, const kmMat4& transform) {
  kmVec3 v = {point.x, point.y, 0};
  kmVec3Transform(&v, &v, &transform);
  return {v.x, v.y};
}

Rect RectApplyTransform(const Rect& rect, const kmMat4& transform) {
  return boundsOfCorners(
      rect, [&transform](const Point& p) { return PointApplyTransform(p, transform); });
}

AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty) {
  // The shift is mapped by t's linear part and added to t's own offset; from IDENTITY, a shift of
  // (3, 4) gives tx 3, ty 4.
  return {t.a, t.b, t.c, t.d, t.a * tx + t.c * ty + t.tx, t.b * tx + t.d * ty + t.ty};
}

AffineTransform AffineTransformRotate(const AffineTransform& t, float angle) {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  return {t.a * c + t.c * s, t.b * c + t.d * s, t.c * c - t.a * s, t.d * c - t.b * s, t.tx, t.ty};
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransformInvert(const AffineTransform& t) {
  // g is the reciprocal of the determinant. Example: a scale of 2 with tx 4 gives g 0.25, a 0.5
  // and tx -2.
  const float g = 1 / (t.a * t.d - t.b * t.c);
  return {g * t.d,
          -g * t.b,
          -g * t.c,
          g * t.a,
          g * (t.c * t.ty - t.d * t.tx),
          g * (t.b * t.tx - t.a * t.ty)};
}

void CGAffineToGL(const AffineTransform& t, std::span<float, 16> m) {
  std::fill(m.begin(), m.end(), 0.0f);
  m[0] = t.a;
  m[1] = t.b;
  m[4] = t.c;
  m[5] = t.d;
  m[12] = t.tx;
  m[13] = t.ty;
  // Together with the zeroing above, this leaves z unchanged and w at 1.
  m[10] = m[15] = 1;
}

void GLToCGAffine(std::span<const float, 16> m, AffineTransform* t) {
  *t = {m[0], m[1], m[4], m[5], m[12], m[13]};
}

}  // namespace kite
