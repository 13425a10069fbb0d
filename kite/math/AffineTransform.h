#pragma once

#include <span>

#include "kite/math/Geometry.h"

struct kmMat4;

namespace kite {

// A 2D affine transform: (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty). A plain value.
struct AffineTransform {
  float a, b, c, d;
  float tx, ty;

  static const AffineTransform IDENTITY;

  constexpr bool operator==(const AffineTransform& other) const = default;
};

inline constexpr AffineTransform AffineTransform::IDENTITY{1, 0, 0, 1, 0, 0};

Point PointApplyAffineTransform(const Point& point, const AffineTransform& t);
// The axis-aligned bounds of the four transformed corners.
Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& t);
// The same with a matrix: points are taken as (x, y, 0), with no division by w.
Point PointApplyTransform(const Point& point, const kmMat4& transform);
Rect RectApplyTransform(const Rect& rect, const kmMat4& transform);

// t with a translation by (tx, ty) applied before it.
AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty);
// t with a rotation by `angle` radians applied before it.
AffineTransform AffineTransformRotate(const AffineTransform& t, float angle);
// t1 applied first, then t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// Callers pass invertible transforms; a singular one gives infinite or NaN components.
AffineTransform AffineTransformInvert(const AffineTransform& t);

// Fills a column-major 4x4 GL matrix with the transform; z passes through unchanged.
void CGAffineToGL(const AffineTransform& t, std::span<float, 16> m);
// Reads the 2D part of a column-major 4x4 GL matrix.
void GLToCGAffine(std::span<const float, 16> m, AffineTransform* t);

}  // namespace kite
