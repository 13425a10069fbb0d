/*
 * Component-wise arithmetic on kmVec3 and kmVec4; each function writes through pOut and returns
 * it.
 */
#include "kite/math/Vec.h"

#include <cmath>

kmVec3* kmVec3Fill(kmVec3* pOut, float x, float y, float z) {
  *pOut = {x, y, z};
  return pOut;
}

kmVec3* kmVec3Assign(kmVec3* pOut, const kmVec3* pIn) {
  if (pOut != pIn) *pOut = *pIn;
  return pOut;
}

kmVec3* kmVec3Subtract(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2) {
  *pOut = {pV1->x - pV2->x, pV1->y - pV2->y, pV1->z - pV2->z};
  return pOut;
}

kmVec3* kmVec3Cross(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2) {
  // Both inputs are copied first, so pOut may be pV1 or pV2 without a component being overwritten
  // before it is read.
  const kmVec3 a = *pV1;
  const kmVec3 b = *pV2;
  *pOut = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return pOut;
}

float kmVec3Length(const kmVec3* pIn) {
  return std::sqrt(kmSQR(pIn->x) + kmSQR(pIn->y) + kmSQR(pIn->z));
}

kmVec3* kmVec3Normalize(kmVec3* pOut, const kmVec3* pIn) {
  const float length = kmVec3Length(pIn);
  // Avoids dividing by zero; for example, (0, 0, 0) comes back as (0, 0, 0).
  if (length == 0.0f) return kmVec3Assign(pOut, pIn);
  const float scale = 1.0f / length;
  *pOut = {pIn->x * scale, pIn->y * scale, pIn->z * scale};
  return pOut;
}

kmVec4* kmVec4Fill(kmVec4* pOut, float x, float y, float z, float w) {
  *pOut = {x, y, z, w};
  return pOut;
}
