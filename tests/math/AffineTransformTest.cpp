/*
 * Tests the 2D affine helpers: applying a transform to points, applying it to rectangles (which
 * gives the axis-aligned bounds of the four moved corners), the order of concatenation, translate
 * and rotate as first steps, inversion, and the round trip to a 4x4 column-major GL matrix. A
 * transform {a, b, c, d, tx, ty} maps (x, y) to (a x + c y + tx, b x + d y + ty), as the worked
 * points below show. The tests share one axis-aligned transform and one skewed transform.
 * expectNear compares all six fields.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "kite/math/AffineTransform.h"
#include "kite/math/Mat4.h"

namespace {

using kite::AffineTransform;
using kite::Point;
using kite::Rect;

void expectNear(const AffineTransform& actual, const AffineTransform& expected) {
  EXPECT_NEAR(actual.a, expected.a, 1e-6);
  EXPECT_NEAR(actual.b, expected.b, 1e-6);
  EXPECT_NEAR(actual.c, expected.c, 1e-6);
  EXPECT_NEAR(actual.d, expected.d, 1e-6);
  // The translation terms get a looser tolerance than the four linear terms, which stay near 1.
  EXPECT_NEAR(actual.tx, expected.tx, 1e-5);
  EXPECT_NEAR(actual.ty, expected.ty, 1e-5);
}

constexpr float kQuarter = std::numbers::pi_v<float> / 2;
const AffineTransform kScaleMove{2, 0, 0, 3, 5, 7};
const AffineTransform kSkewed{1.5f, 0.5f, -0.25f, 2, 3, -4};

TEST(AffineTransform, AppliesToPointsAndRects) {
  // (1, 1) goes to (2*1 + 5, 3*1 + 7) = (7, 10).
  EXPECT_EQ(kite::PointApplyAffineTransform({1, 1}, kScaleMove), Point(7, 10));
  EXPECT_EQ(kite::PointApplyAffineTransform({1, 2}, kSkewed), Point(1.5f - 0.5f + 3, 0.5f + 4 - 4));

  const AffineTransform quarter = kite::AffineTransformRotate(AffineTransform::IDENTITY, kQuarter);
  expectNear(quarter, {0, 1, -1, 0, 0, 0});
  // The corners (0,0), (2,0), (0,1) and (2,1) turn into (0,0), (0,2), (-1,0) and (-1,2), so the
  // bounds start at (-1, 0) and are 1 wide and 2 high.
  const Rect bounds = kite::RectApplyAffineTransform({0, 0, 2, 1}, quarter);
  EXPECT_NEAR(bounds.origin.x, -1, 1e-6);
  EXPECT_NEAR(bounds.origin.y, 0, 1e-6);
  EXPECT_NEAR(bounds.size.width, 1, 1e-6);
  EXPECT_NEAR(bounds.size.height, 2, 1e-6);

  EXPECT_EQ(kite::RectApplyAffineTransform({1, 1, 2, 2}, kScaleMove), Rect(7, 10, 4, 6));
}

TEST(AffineTransform, ConcatAppliesTheFirstTransformFirst) {
  const AffineTransform move{1, 0, 0, 1, 10, 0};
  const AffineTransform both = kite::AffineTransformConcat(move, kScaleMove);
  // The move runs first: (1, 1) becomes (11, 1) and then (2*11 + 5, 3*1 + 7) = (27, 10).
  EXPECT_EQ(kite::PointApplyAffineTransform({1, 1}, both), Point(27, 10));

  const Point p(-2, 5);
  const Point stepwise =
      kite::PointApplyAffineTransform(kite::PointApplyAffineTransform(p, kSkewed), kScaleMove);
  const Point combined =
      kite::PointApplyAffineTransform(p, kite::AffineTransformConcat(kSkewed, kScaleMove));
  EXPECT_FLOAT_EQ(combined.x, stepwise.x);
  EXPECT_FLOAT_EQ(combined.y, stepwise.y);

  // Translate and rotate act before the transform they are given.
  EXPECT_EQ(kite::AffineTransformTranslate(kScaleMove, 1, 1), (AffineTransform{2, 0, 0, 3, 7, 10}));
  // The translated point passes through the transform afterwards, so the new tx and ty are the old
  // ones plus the transform's linear part applied to (-3, 8).
  expectNear(kite::AffineTransformTranslate(kSkewed, -3, 8),
             kite::AffineTransformConcat({1, 0, 0, 1, -3, 8}, kSkewed));
  expectNear(kite::AffineTransformRotate(kSkewed, 0.3f),
             kite::AffineTransformConcat(
                 kite::AffineTransformRotate(AffineTransform::IDENTITY, 0.3f), kSkewed));
}

TEST(AffineTransform, Invert) {
  // The inverse scales by 1/2 and 1/4 and undoes the move with -6/2 = -3 and -8/4 = -2.
  EXPECT_EQ(kite::AffineTransformInvert({2, 0, 0, 4, 6, 8}),
            (AffineTransform{0.5f, 0, 0, 0.25f, -3, -2}));
  // Both orders are checked, because for a skewed transform the left product and the right product
  // are computed differently.
  expectNear(kite::AffineTransformConcat(kSkewed, kite::AffineTransformInvert(kSkewed)),
             AffineTransform::IDENTITY);
  expectNear(kite::AffineTransformConcat(kite::AffineTransformInvert(kSkewed), kSkewed),
             AffineTransform::IDENTITY);
}

TEST(AffineTransform, GLMatrixRoundTrip) {
  kmMat4 m;
  // Every element starts at 9, so any element the conversion does not write shows up, the zeros
  // included.
  for (float& element : m.mat) element = 9;
  kite::CGAffineToGL(kSkewed, m.mat);
  // In column-major order a and b fill the first column, c and d the second, and tx and ty the
  // fourth, with 1 on the diagonal for z and w.
  const kmMat4 expected = {{1.5f, 0.5f, 0, 0, -0.25f, 2, 0, 0, 0, 0, 1, 0, 3, -4, 0, 1}};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.mat[i], expected.mat[i]) << i;

  AffineTransform back{};
  kite::GLToCGAffine(m.mat, &back);
  EXPECT_EQ(back, kSkewed);

  // The matrix form transforms points as the affine form does.
  const Point p(3, -7);
  EXPECT_EQ(kite::PointApplyTransform(p, m), kite::PointApplyAffineTransform(p, kSkewed));
  const Rect r(-1, 2, 3, 4);
  EXPECT_TRUE(kite::RectApplyTransform(r, m).equals(kite::RectApplyAffineTransform(r, kSkewed)));

  // z plays no part and w is not divided by.
  kmMat4 projective;
  kmMat4Translation(&projective, 1, 2, 3);
  // mat[8] would add 100 times z to x, and mat[15] is w; the result (1 + 1, 1 + 2) = (2, 3) shows
  // that neither is used.
  projective.mat[8] = 100;
  projective.mat[15] = 4;
  EXPECT_EQ(kite::PointApplyTransform({1, 1}, projective), Point(2, 3));
}

}  // namespace
