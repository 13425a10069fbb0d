/*
 * Tests the 4x4 column-major matrix and vector routines. It covers multiplication, including a
 * right side that only translates and outputs that share storage with inputs. It also covers
 * inversion and its refusal of singular input, rotations about an axis, the orthographic and
 * perspective projections, look-at, and vector transforms with and without the divide by w.
 * Element i of mat sits in column i / 4 and row i % 4, so mat[12] to mat[14] hold the translation.
 * Small helpers build identity, scale and translation matrices, and kA and kB have a product
 * worked by hand. expectMatrixNear compares all sixteen elements, exactly when the tolerance is 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kite/math/Mat4.h"

namespace {

void expectMatrixNear(const kmMat4& actual, const kmMat4& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(actual.mat[i], expected.mat[i], tolerance) << "element " << i;
  }
}

kmMat4 identity() {
  kmMat4 m;
  return *kmMat4Identity(&m);
}

kmMat4 scale(float x, float y, float z) {
  kmMat4 m = identity();
  // Only the diagonal changes, so the 1 at the bottom right of the identity stays.
  m.mat[0] = x;
  m.mat[5] = y;
  m.mat[10] = z;
  return m;
}

kmMat4 translation(float x, float y, float z) {
  kmMat4 m;
  return *kmMat4Translation(&m, x, y, z);
}

const kmMat4 kA = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const kmMat4 kB = {{17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}};
// The first element is 1*17 + 5*18 + 9*19 + 13*20 = 538: row 0 of kA times column 0 of kB, read in
// column-major order.
const kmMat4 kAB = {
    {538, 612, 686, 760, 650, 740, 830, 920, 762, 868, 974, 1080, 874, 996, 1118, 1240}};
// An invertible matrix with every kind of element: rotation-like, skew, translation.
const kmMat4 kGeneral = {{2, 0, 1, 0, 1, 3, 0, 0.5f, 0, 1, 4, 0, 5, 6, 7, 1}};

TEST(Mat4, MultiplyIsColumnMajorProduct) {
  kmMat4 out;
  // The routine returns the output pointer, which lets the inverse test dereference a product in
  // the same expression.
  EXPECT_EQ(kmMat4Multiply(&out, &kA, &kB), &out);
  expectMatrixNear(out, kAB, 0);

  // The translation is applied after the scale in T x S, before it in S x T.
  const kmMat4 t = translation(1, 2, 3);
  const kmMat4 s = scale(2, 3, 4);
  kmMat4Multiply(&out, &t, &s);
  // T x S keeps (1, 2, 3) as its translation because the scale acts first.
  expectMatrixNear(out, {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}}, 0);
  kmMat4Multiply(&out, &s, &t);
  // S x T scales the translation as well: (2*1, 3*2, 4*3) = (2, 6, 12).
  expectMatrixNear(out, {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1}}, 0);
}

// The product written to a third matrix, over its left side and over its right side.
void expectProductAllWays(const kmMat4& a, const kmMat4& b, const kmMat4& expected) {
  kmMat4 out;
  EXPECT_EQ(kmMat4Multiply(&out, &a, &b), &out);
  expectMatrixNear(out, expected, 0);
  kmMat4 left = a;
  // left is both the output and the first input, so any element written before it is read again
  // would spoil the product.
  EXPECT_EQ(kmMat4Multiply(&left, &left, &b), &left);
  expectMatrixNear(left, expected, 0);
  kmMat4 right = b;
  EXPECT_EQ(kmMat4Multiply(&right, &a, &right), &right);
  expectMatrixNear(right, expected, 0);
}

// A right side that only translates is the common node case and is computed apart; a
// single non-identity element elsewhere in it must bring the full product back.
TEST(Mat4, MultiplyByTranslationOnTheRight) {
  // The last column is 1*(1,2,3,4) + 2*(5,6,7,8) + 3*(9,10,11,12) + (13,14,15,16) = (51, 58, 65,
  // 72), and the first three columns of kA are kept.
  const kmMat4 kAT = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 51, 58, 65, 72}};
  const kmMat4 t = translation(1, 2, 3);
  expectProductAllWays(kA, t, kAT);

  struct Case {
    int element;
    float value;
    kmMat4 expected;
  };
  const Case cases[] = {
      {3, 1, {{14, 16, 18, 20, 5, 6, 7, 8, 9, 10, 11, 12, 51, 58, 65, 72}}},
      {6, 2, {{1, 2, 3, 4, 23, 26, 29, 32, 9, 10, 11, 12, 51, 58, 65, 72}}},
      {10, 0, {{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 51, 58, 65, 72}}},
  };
  for (const Case& c : cases) {
    kmMat4 almost = t;
    // Setting mat[3] to 1 makes column 0 of the right side (1, 0, 0, 1), so column 0 of the
    // product is column 0 plus column 3 of kA, which is (14, 16, 18, 20).
    almost.mat[c.element] = c.value;
    kmMat4 out;
    kmMat4Multiply(&out, &kA, &almost);
    // The trace names the altered element in any failure reported by the comparison below.
    SCOPED_TRACE(c.element);
    expectMatrixNear(out, c.expected, 0);
  }
}

TEST(Mat4, OutputMayBeAnInput) {
  expectProductAllWays(kA, kB, kAB);

  kmMat4 square = kA;
  // All three operands are the same matrix here.
  kmMat4Multiply(&square, &square, &square);
  expectMatrixNear(
      square, {{90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600}}, 0);

  kmMat4 inverted = kGeneral;
  kmMat4 expected;
  ASSERT_NE(kmMat4Inverse(&expected, &kGeneral), nullptr);
  // The inverse done in place must match, exactly, the inverse written to a separate matrix.
  ASSERT_EQ(kmMat4Inverse(&inverted, &inverted), &inverted);
  expectMatrixNear(inverted, expected, 0);

  kmVec3 v = {1, 2, 3};
  kmVec3 expectedV;
  kmVec3Transform(&expectedV, &v, &kGeneral);
  kmVec3Transform(&v, &v, &kGeneral);
  EXPECT_EQ(v.x, expectedV.x);
  EXPECT_EQ(v.y, expectedV.y);
  EXPECT_EQ(v.z, expectedV.z);

  kmVec3 x = {1, 0, 0};
  const kmVec3 y = {0, 1, 0};
  // x cross y must still be z when the output is also the first input.
  kmVec3Cross(&x, &x, &y);
  EXPECT_EQ(x.x, 0);
  EXPECT_EQ(x.y, 0);
  EXPECT_EQ(x.z, 1);
}

TEST(Mat4, InverseTimesMatrixIsIdentity) {
  kmMat4 inverse;
  ASSERT_EQ(kmMat4Inverse(&inverse, &kGeneral), &inverse);
  kmMat4 product;
  expectMatrixNear(*kmMat4Multiply(&product, &inverse, &kGeneral), identity());
  expectMatrixNear(*kmMat4Multiply(&product, &kGeneral, &inverse), identity());

  const kmMat4 t = translation(1, 2, 3);
  kmMat4Inverse(&inverse, &t);
  // Inverting a pure translation negates it, with no rounding.
  expectMatrixNear(inverse, translation(-1, -2, -3), 0);

  kmMat4 rotation, back;
  kmMat4RotationX(&rotation, 0.7f);
  kmMat4RotationX(&back, -0.7f);
  // A rotation about x by the negative angle is the inverse of the rotation by the positive one.
  expectMatrixNear(*kmMat4Inverse(&inverse, &rotation), back);
}

TEST(Mat4, InverseOfSingularMatrixLeavesOutputAlone) {
  for (int column = 0; column < 4; ++column) {
    kmMat4 singular = kGeneral;
    // mat[4 * column + row] walks down one column, so a whole column becomes zero and the
    // determinant is 0.
    for (int row = 0; row < 4; ++row) singular.mat[4 * column + row] = 0;
    kmMat4 out = kB;
    EXPECT_EQ(kmMat4Inverse(&out, &singular), nullptr) << "zero column " << column;
    // A refused inverse returns nullptr and leaves the output holding kB.
    expectMatrixNear(out, kB, 0);
  }
  // Rank 2 without a zero column.
  kmMat4 out = kB;
  // Each column of kA is the first column plus a multiple of (4, 4, 4, 4), so all four columns lie
  // in one plane.
  EXPECT_EQ(kmMat4Inverse(&out, &kA), nullptr);
}

TEST(Mat4, RotationsTurnAxesAnticlockwise) {
  const float quarter = std::numbers::pi_v<float> / 2;
  kmMat4 m;
  kmVec3 v = {0, 1, 0};
  kmMat4RotationX(&m, quarter);
  kmVec3Transform(&v, &v, &m);  // y turns into z about x
  EXPECT_NEAR(v.x, 0, 1e-6);
  EXPECT_NEAR(v.y, 0, 1e-6);
  EXPECT_NEAR(v.z, 1, 1e-6);

  v = {0, 0, 1};
  kmMat4RotationY(&m, quarter);
  kmVec3Transform(&v, &v, &m);  // z turns into x about y
  EXPECT_NEAR(v.x, 1, 1e-6);
  EXPECT_NEAR(v.y, 0, 1e-6);
  EXPECT_NEAR(v.z, 0, 1e-6);
}

TEST(Mat4, OrthographicProjectionMapsBoxToUnitCube) {
  kmMat4 m;
  // With left 0, right 480, bottom 0, top 320, near -1024 and far 1024, x and y are scaled by 2
  // over the width and the height and shifted by -1, and z is scaled by -2 / 2048.
  kmMat4OrthographicProjection(&m, 0, 480, 0, 320, -1024, 1024);
  expectMatrixNear(
      m, {{2.0f / 480, 0, 0, 0, 0, 2.0f / 320, 0, 0, 0, 0, -1.0f / 1024, 0, -1, -1, 0, 1}});
  kmVec3 corner = {480, 320, 1024};
  kmVec3Transform(&corner, &corner, &m);
  // z = 1024 maps to -1 because the z scale is negative.
  EXPECT_NEAR(corner.x, 1, 1e-6);
  EXPECT_NEAR(corner.y, 1, 1e-6);
  EXPECT_NEAR(corner.z, -1, 1e-6);
}

TEST(Mat4, PerspectiveProjection) {
  kmMat4 m;
  ASSERT_EQ(kmMat4PerspectiveProjection(&m, 60, 1.5f, 0.5f, 1500), &m);
  // The field of view is given in degrees: half of 60 is 30, and cot 30 = sqrt(3).
  const float cot = std::sqrt(3.0f);
  // m[10] is -(far + near) / (far - near). m[11] = -1 copies -z into w. m[14] is -2 far near /
  // (far - near) = -1500 / 1499.5.
  expectMatrixNear(m, {{cot / 1.5f, 0, 0, 0, 0, cot, 0, 0, 0, 0, -1500.5f / 1499.5f, -1, 0, 0,
                        -1500.0f / 1499.5f, 0}});
  // The near plane maps to depth -1, the far plane to +1.
  kmVec3 v = {0, 0, -0.5f};
  // kmVec3TransformCoord divides by w, so the near plane at z = -0.5 lands on -1.
  EXPECT_NEAR(kmVec3TransformCoord(&v, &v, &m)->z, -1, 1e-5);
  v = {0, 0, -1500};
  EXPECT_NEAR(kmVec3TransformCoord(&v, &v, &m)->z, 1, 1e-5);

  for (auto [fov, aspect, zNear, zFar] :
       {std::tuple{60.f, 1.5f, 10.f, 10.f}, std::tuple{60.f, 0.f, 1.f, 10.f},
        std::tuple{0.f, 1.5f, 1.f, 10.f}}) {
    kmMat4 out = kA;
    // Equal near and far, an aspect of zero and a field of view of zero are each refused with
    // nullptr, and the output keeps kA.
    EXPECT_EQ(kmMat4PerspectiveProjection(&out, fov, aspect, zNear, zFar), nullptr);
    expectMatrixNear(out, kA, 0);
  }
}

TEST(Mat4, LookAtPutsEyeAtOriginLookingDownMinusZ) {
  const kmVec3 eye = {5, 0, 0};
  const kmVec3 center = {0, 0, 0};
  const kmVec3 up = {0, 2, 0};  // need not be unit length
  kmMat4 m;
  ASSERT_EQ(kmMat4LookAt(&m, &eye, &center, &up), &m);
  // Looking from (5, 0, 0) toward the origin sends world x to view z and world z to view -x, and
  // the eye's distance gives the -5 in mat[14].
  expectMatrixNear(m, {{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -5, 1}});

  const kmVec3 eye2 = {1, 2, 3};
  const kmVec3 center2 = {4, -2, 3};
  const kmVec3 up2 = {0, 0, 1};
  kmMat4LookAt(&m, &eye2, &center2, &up2);
  kmVec3 v;
  kmVec3Transform(&v, &eye2, &m);
  EXPECT_NEAR(v.x, 0, 1e-5);
  EXPECT_NEAR(v.y, 0, 1e-5);
  EXPECT_NEAR(v.z, 0, 1e-5);
  kmVec3Transform(&v, &center2, &m);  // distance 5 straight ahead
  EXPECT_NEAR(v.x, 0, 1e-5);
  EXPECT_NEAR(v.y, 0, 1e-5);
  EXPECT_NEAR(v.z, -5, 1e-5);
  const kmVec3 above = {1, 2, 4};
  kmVec3Transform(&v, &above, &m);  // up stays up
  EXPECT_NEAR(v.x, 0, 1e-5);
  EXPECT_NEAR(v.y, 1, 1e-5);
  EXPECT_NEAR(v.z, 0, 1e-5);
}

TEST(Vec, TransformsAndHelpers) {
  const kmMat4 m = kGeneral;
  kmVec3 v = {1, 2, 3};
  kmVec3Transform(&v, &v, &m);  // w ignored: m[3], m[7], m[11], m[15] play no part
  EXPECT_FLOAT_EQ(v.x, 1 * 2 + 2 * 1 + 3 * 0 + 5);
  EXPECT_FLOAT_EQ(v.y, 1 * 0 + 2 * 3 + 3 * 1 + 6);
  EXPECT_FLOAT_EQ(v.z, 1 * 1 + 2 * 0 + 3 * 4 + 7);

  kmVec4 v4;
  kmVec4Fill(&v4, 1, 2, 3, 2);
  // The 4-vector keeps w, taken from the bottom row of m: 1*0 + 2*0.5 + 3*0 + 2*1 = 3.
  kmVec4MultiplyMat4(&v4, &v4, &m);
  EXPECT_FLOAT_EQ(v4.x, 2 + 2 + 0 + 10);
  EXPECT_FLOAT_EQ(v4.y, 0 + 6 + 3 + 12);
  EXPECT_FLOAT_EQ(v4.z, 1 + 0 + 12 + 14);
  EXPECT_FLOAT_EQ(v4.w, 0 + 1 + 0 + 2);

  // Bottom row giving w = 2 for (1, 1, 1, 1).
  kmMat4 homogeneous = translation(1, 2, 3);
  homogeneous.mat[15] = 2;
  kmVec3 one = {1, 1, 1};
  // (1, 1, 1) becomes (2, 3, 4) with w = 2, and the divide by w gives (1, 1.5, 2).
  kmVec3TransformCoord(&one, &one, &homogeneous);
  EXPECT_FLOAT_EQ(one.x, 1);
  EXPECT_FLOAT_EQ(one.y, 1.5f);
  EXPECT_FLOAT_EQ(one.z, 2);

  kmVec3 zero = {0, 0, 0};
  kmVec3 out = {7, 7, 7};
  // A zero vector normalizes to zero, not to NaN, and the 7s are overwritten.
  kmVec3Normalize(&out, &zero);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(out.z, 0);
  kmVec3 v3 = {3, 0, 4};
  EXPECT_FLOAT_EQ(kmVec3Length(&v3), 5);
  kmVec3Normalize(&v3, &v3);
  EXPECT_FLOAT_EQ(v3.x, 0.6f);
  EXPECT_FLOAT_EQ(v3.z, 0.8f);

  EXPECT_FLOAT_EQ(kmDegreesToRadians(180), std::numbers::pi_v<float>);
  EXPECT_EQ(kmSQR(-3), 9);
}

}  // namespace
