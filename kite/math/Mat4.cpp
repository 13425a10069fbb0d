/*
 * Implements kmMat4 operations on 16 floats stored column-major, with the translation in mat[12]
 * to mat[14], plus the vector transforms that read that layout. Functions write through pOut and
 * return it; kmMat4Inverse and kmMat4PerspectiveProjection instead return nullptr on bad input,
 * before writing anything. Multiplication and inversion work a column at a time with the Float4
 * lane helpers, while the rotation, translation and projection builders start from identity or
 * zero and set a few entries.
 */
#include "kite/math/Mat4.h"

#include <cmath>

#include "kite/math/Float4.h"

kmMat4* kmMat4Identity(kmMat4* pOut) {
  *pOut = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  return pOut;
}

kmMat4* kmMat4Assign(kmMat4* pOut, const kmMat4* pIn) {
  if (pOut != pIn) *pOut = *pIn;
  return pOut;
}

kmMat4* kmMat4Fill(kmMat4* pOut, std::span<const float, 16> pMat) {
  for (int i = 0; i < 16; ++i) pOut->mat[i] = pMat[i];
  return pOut;
}

// Computes pM1 x pM2: column j of the product mixes pM1's columns, weighted by the four entries of
// pM2's column j.
kmMat4* kite::simd::multiplyMat4(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2) {
  const Float4 a0 = load(pM1->mat), a1 = load(pM1->mat + 4), a2 = load(pM1->mat + 8),
               a3 = load(pM1->mat + 12);
  const Float4 b[4] = {load(pM2->mat), load(pM2->mat + 4), load(pM2->mat + 8), load(pM2->mat + 12)};
  // Each column of the product is a combination of the columns of pM1; all are computed
  // before the first is stored, so pOut may be either input.
  auto column = [&](Float4 c) {
    // shuffle<k,k,k,k> broadcasts entry k of c into all lanes; for an identity column (1,0,0,0)
    // the result is a0.
    return a0 * shuffle<0, 0, 0, 0>(c, c) + a1 * shuffle<1, 1, 1, 1>(c, c) +
           a2 * shuffle<2, 2, 2, 2>(c, c) + a3 * shuffle<3, 3, 3, 3>(c, c);
  };
  const Float4 product[4] = {column(b[0]), column(b[1]), column(b[2]), column(b[3])};
  for (int i = 0; i < 4; ++i) store(pOut->mat + 4 * i, product[i]);
  return pOut;
}

kmMat4* kmMat4Inverse(kmMat4* pOut, const kmMat4* pM) {
  using namespace kite::simd;
  const Float4 c0 = load(pM->mat), c1 = load(pM->mat + 4), c2 = load(pM->mat + 8),
               c3 = load(pM->mat + 12);

  // The 2x2 minors of the first two columns (s) and of the last two (c), one per pair of
  // rows: (0,1) (0,2) (0,3) (1,2) (1,3) (2,3) are minors 0 to 5.
  const Float4 s0123 = shuffle<0, 0, 0, 1>(c0, c0) * shuffle<1, 2, 3, 2>(c1, c1) -
                       shuffle<0, 0, 0, 1>(c1, c1) * shuffle<1, 2, 3, 2>(c0, c0);
  const Float4 c0123 = shuffle<0, 0, 0, 1>(c2, c2) * shuffle<1, 2, 3, 2>(c3, c3) -
                       shuffle<0, 0, 0, 1>(c3, c3) * shuffle<1, 2, 3, 2>(c2, c2);
  const Float4 low02 = shuffle<1, 2, 5, 6>(c0, c2);
  const Float4 low13 = shuffle<1, 2, 5, 6>(c1, c3);
  const Float4 last02 = shuffle<3, 3, 7, 7>(c0, c2);
  const Float4 last13 = shuffle<3, 3, 7, 7>(c1, c3);
  // The lanes hold minors 4 and 5 of the first two columns, then minors 4 and 5 of the last two.
  const Float4 s45c45 = low02 * last13 - low13 * last02;

  // Minor n of the last two columns in lanes 0 and 1, of the first two in lanes 2 and 3.
  const Float4 f0 = shuffle<0, 0, 4, 4>(c0123, s0123);
  const Float4 f1 = shuffle<1, 1, 5, 5>(c0123, s0123);
  const Float4 f2 = shuffle<2, 2, 6, 6>(c0123, s0123);
  const Float4 f3 = shuffle<3, 3, 7, 7>(c0123, s0123);
  const Float4 f4 = shuffle<2, 2, 0, 0>(s45c45, s45c45);
  const Float4 f5 = shuffle<3, 3, 1, 1>(s45c45, s45c45);

  // v_k = row k of columns 1, -0, 3, -2: the cofactors' alternating signs come with it.
  const Float4 n0 = -c0, n2 = -c2;
  const Float4 t10 = shuffle<0, 4, 1, 5>(c1, n0);
  const Float4 t10h = shuffle<2, 6, 3, 7>(c1, n0);
  const Float4 t32 = shuffle<0, 4, 1, 5>(c3, n2);
  const Float4 t32h = shuffle<2, 6, 3, 7>(c3, n2);
  const Float4 v0 = shuffle<0, 1, 4, 5>(t10, t32);
  const Float4 v1 = shuffle<2, 3, 6, 7>(t10, t32);
  const Float4 v2 = shuffle<0, 1, 4, 5>(t10h, t32h);
  const Float4 v3 = shuffle<2, 3, 6, 7>(t10h, t32h);

  // The columns of the adjugate, that is the cofactors of M.
  const Float4 t0 = v1 * f5 - v2 * f4 + v3 * f3;
  const Float4 t1 = v2 * f2 - v0 * f5 - v3 * f1;
  const Float4 t2 = v0 * f4 - v1 * f2 + v3 * f0;
  const Float4 t3 = v1 * f1 - v0 * f3 - v2 * f0;

  // The determinant expands along column 0 of M, pairing c0[i] with its cofactor in lane 0 of
  // adjugate column i.
  const float det = c0[0] * t0[0] + c0[1] * t1[0] + c0[2] * t2[0] + c0[3] * t3[0];
  if (det == 0.0f) return nullptr;

  // The reciprocal and each product are kept in double, so each entry is rounded to float once.
  const double scale = 1.0 / det;
  store(pOut->mat, multiplyInDouble(t0, scale));
  store(pOut->mat + 4, multiplyInDouble(t1, scale));
  store(pOut->mat + 8, multiplyInDouble(t2, scale));
  store(pOut->mat + 12, multiplyInDouble(t3, scale));
  return pOut;
}

kmMat4* kmMat4RotationX(kmMat4* pOut, float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  kmMat4Identity(pOut);
  pOut->mat[5] = c;
  // Positive angles turn y toward z: the y axis maps to (0, c, s), which is (0, 0, 1) at a quarter
  // turn.
  pOut->mat[6] = s;
  pOut->mat[9] = -s;
  pOut->mat[10] = c;
  return pOut;
}

kmMat4* kmMat4RotationY(kmMat4* pOut, float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  kmMat4Identity(pOut);
  // The z axis maps to (s, 0, c), so a quarter turn sends z onto x.
  pOut->mat[0] = c;
  pOut->mat[2] = -s;
  pOut->mat[8] = s;
  pOut->mat[10] = c;
  return pOut;
}

kmMat4* kmMat4Translation(kmMat4* pOut, float x, float y, float z) {
  kmMat4Identity(pOut);
  pOut->mat[12] = x;
  pOut->mat[13] = y;
  pOut->mat[14] = z;
  return pOut;
}

kmMat4* kmMat4PerspectiveProjection(kmMat4* pOut, float fovY, float aspect, float zNear,
                                    float zFar) {
  const float r = kmDegreesToRadians(fovY / 2);
  const float deltaZ = zFar - zNear;
  const float s = std::sin(r);
  // A zero aspect, equal near and far planes, or a zero sine of the half angle returns nullptr
  // with pOut unchanged.
  if (aspect == 0.0f || deltaZ == 0.0f || s == 0.0f) return nullptr;

  const float cotangent = std::cos(r) / s;
  *pOut = {};
  pOut->mat[0] = cotangent / aspect;
  pOut->mat[5] = cotangent;
  pOut->mat[10] = -(zFar + zNear) / deltaZ;
  // With mat[15] left at 0, this makes the output w equal -z. Example: near 1 and far 3 give
  // mat[10] -2 and mat[14] -3, so z -1 maps to -1 / 1 = -1 and z -3 to 3 / 3 = 1.
  pOut->mat[11] = -1;
  pOut->mat[14] = -2 * zNear * zFar / deltaZ;
  return pOut;
}

kmMat4* kmMat4OrthographicProjection(kmMat4* pOut, float left, float right, float bottom, float top,
                                     float nearVal, float farVal) {
  *pOut = {};
  pOut->mat[0] = 2 / (right - left);
  pOut->mat[5] = 2 / (top - bottom);
  pOut->mat[10] = -2 / (farVal - nearVal);
  // Example: left 0 and right 480 give mat[0] 2/480 and mat[12] -1, so x 0 maps to -1 and x 480 to
  // 1.
  pOut->mat[12] = -(right + left) / (right - left);
  pOut->mat[13] = -(top + bottom) / (top - bottom);
  pOut->mat[14] = -(farVal + nearVal) / (farVal - nearVal);
  pOut->mat[15] = 1;
  return pOut;
}

kmMat4* kmMat4LookAt(kmMat4* pOut, const kmVec3* pEye, const kmVec3* pCenter, const kmVec3* pUp) {
  kmVec3 f, up, s, u;
  kmVec3Normalize(&f, kmVec3Subtract(&f, pCenter, pEye));
  kmVec3Normalize(&up, pUp);
  // s is normalized because f and up need not be perpendicular; u, the cross product of two
  // perpendicular unit vectors, is already unit length.
  kmVec3Normalize(&s, kmVec3Cross(&s, &f, &up));
  kmVec3Cross(&u, &s, &f);

  kmMat4 translation;
  kmMat4Translation(&translation, -pEye->x, -pEye->y, -pEye->z);

  kmMat4Identity(pOut);
  // The rotation's rows are s, u and -f, so the forward direction maps to negative z and u maps to
  // y.
  pOut->mat[0] = s.x;
  pOut->mat[4] = s.y;
  pOut->mat[8] = s.z;
  pOut->mat[1] = u.x;
  pOut->mat[5] = u.y;
  pOut->mat[9] = u.z;
  pOut->mat[2] = -f.x;
  pOut->mat[6] = -f.y;
  pOut->mat[10] = -f.z;
  // Rotation x translation: the eye is subtracted from a point first, which puts the eye at the
  // origin.
  return kmMat4Multiply(pOut, pOut, &translation);
}

kmVec3* kmVec3MultiplyMat4(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM) {
  return kmVec3Transform(pOut, pV, pM);
}

kmVec3* kmVec3TransformCoord(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM) {
  kmVec4 v;
  // w is 1, so the translation applies; the division by w then gives the projected point.
  kmVec4Fill(&v, pV->x, pV->y, pV->z, 1.0f);
  kmVec4Transform(&v, &v, pM);
  *pOut = {v.x / v.w, v.y / v.w, v.z / v.w};
  return pOut;
}

kmVec4* kmVec4Transform(kmVec4* pOut, const kmVec4* pV, const kmMat4* pM) {
  // Copying v first lets pOut be pV, as kmVec3TransformCoord does.
  const kmVec4 v = *pV;
  const float* m = pM->mat;
  *pOut = {v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12],
           v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
           v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
           v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]};
  return pOut;
}

kmVec4* kmVec4MultiplyMat4(kmVec4* pOut, const kmVec4* pV, const kmMat4* pM) {
  return kmVec4Transform(pOut, pV, pM);
}
