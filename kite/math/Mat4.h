#pragma once

#include <span>

#include "kite/math/Float4.h"
#include "kite/math/Vec.h"

// The engine's 4x4 float matrix, column-major: mat[4 * column + row], the translation in
// mat[12], mat[13] and mat[14], and the products of vectors with it. Every function takes
// its output first and returns it; the output may be the same object as an input. Plain
// values, any thread.
struct kmMat4 {
  float mat[16];
};

kmMat4* kmMat4Identity(kmMat4* pOut);
kmMat4* kmMat4Assign(kmMat4* pOut, const kmMat4* pIn);
kmMat4* kmMat4Fill(kmMat4* pOut, std::span<const float, 16> pMat);

namespace kite::simd {
// The product of two matrices of any kind, for kmMat4Multiply.
kmMat4* multiplyMat4(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2);
}  // namespace kite::simd

// pOut = pM1 x pM2. Most node matrices only translate: when pM2's first three columns are
// those of the identity, the product's are pM1's and only the last one is computed, inline,
// as every node drawn after a move takes this product.
inline kmMat4* kmMat4Multiply(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2) {
  using namespace kite::simd;
  const Float4 b0 = load(pM2->mat), b1 = load(pM2->mat + 4), b2 = load(pM2->mat + 8);
  if (!allLanes((b0 == Float4{1, 0, 0, 0}) & (b1 == Float4{0, 1, 0, 0}) &
                (b2 == Float4{0, 0, 1, 0}))) {
    return multiplyMat4(pOut, pM1, pM2);
  }
  const Float4 a0 = load(pM1->mat), a1 = load(pM1->mat + 4), a2 = load(pM1->mat + 8),
               a3 = load(pM1->mat + 12);
  const Float4 t = load(pM2->mat + 12);
  // Computed before anything is stored: pOut may be either input.
  const Float4 column = a0 * shuffle<0, 0, 0, 0>(t, t) + a1 * shuffle<1, 1, 1, 1>(t, t) +
                        a2 * shuffle<2, 2, 2, 2>(t, t) + a3 * shuffle<3, 3, 3, 3>(t, t);
  store(pOut->mat, a0);
  store(pOut->mat + 4, a1);
  store(pOut->mat + 8, a2);
  store(pOut->mat + 12, column);
  return pOut;
}
// Returns null and leaves pOut untouched when pM is singular (determinant exactly 0).
kmMat4* kmMat4Inverse(kmMat4* pOut, const kmMat4* pM);

kmMat4* kmMat4RotationX(kmMat4* pOut, float radians);
kmMat4* kmMat4RotationY(kmMat4* pOut, float radians);
kmMat4* kmMat4Translation(kmMat4* pOut, float x, float y, float z);

// fovY is the vertical field of view in degrees. Returns null and leaves pOut untouched
// when aspect is 0, zNear equals zFar, or sin(fovY / 2) is 0.
kmMat4* kmMat4PerspectiveProjection(kmMat4* pOut, float fovY, float aspect, float zNear,
                                    float zFar);
kmMat4* kmMat4OrthographicProjection(kmMat4* pOut, float left, float right, float bottom, float top,
                                     float nearVal, float farVal);
// A right-handed view matrix looking from pEye towards pCenter.
kmMat4* kmMat4LookAt(kmMat4* pOut, const kmVec3* pEye, const kmVec3* pCenter, const kmVec3* pUp);

// (x, y, z, 1) times the matrix, w dropped: no perspective division. Inline: it runs once
// per vertex in places.
inline kmVec3* kmVec3Transform(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM) {
  using namespace kite::simd;
  const Float4 result = load(pM->mat) * pV->x + load(pM->mat + 4) * pV->y +
                        load(pM->mat + 8) * pV->z + load(pM->mat + 12);
  *pOut = {result[0], result[1], result[2]};
  return pOut;
}

kmVec3* kmVec3MultiplyMat4(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM);
// (x, y, z, 1) times the matrix, then x, y and z divided by the resulting w.
kmVec3* kmVec3TransformCoord(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM);

// out_i = x * m[i] + y * m[4 + i] + z * m[8 + i] + w * m[12 + i].
kmVec4* kmVec4Transform(kmVec4* pOut, const kmVec4* pV, const kmMat4* pM);
kmVec4* kmVec4MultiplyMat4(kmVec4* pOut, const kmVec4* pV, const kmMat4* pM);
