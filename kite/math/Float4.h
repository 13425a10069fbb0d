#pragma once

#include <cstring>

// Four packed floats for the matrix code, through the compiler's vector extension, so that
// the same source gives SSE on x86-64 and NEON on ARM. Used by the kite/math code only.

namespace kite::simd {

using Float4 = float __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));
using Double2 = double __attribute__((vector_size(16)));
// A lane-wise comparison's result: -1 where it holds, 0 where not.
using Int4 = int __attribute__((vector_size(16)));

inline Float4 load(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// Whether a comparison held in all four lanes; two 64-bit halves test cheaper than four
// lanes on SSE2.
inline bool allLanes(Int4 mask) {
  using Long2 = long long __attribute__((vector_size(16)));
  Long2 halves;
  std::memcpy(&halves, &mask, sizeof halves);
  return (halves[0] & halves[1]) == -1;
}

// v x factor with the products in double precision, rounded back to float. Two lanes at a
// time: wider double vectors are split through memory on SSE2.
inline Float4 multiplyInDouble(Float4 v, double factor) {
  const Double2 f = {factor, factor};
  const Float2 low = __builtin_convertvector(
      __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), Double2) * f, Float2);
  const Float2 high = __builtin_convertvector(
      __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), Double2) * f, Float2);
  return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}

// Lanes picked from a (indices 0 to 3) and b (indices 4 to 7).
template <int i, int j, int k, int l>
inline Float4 shuffle(Float4 a, Float4 b) {
  return __builtin_shufflevector(a, b, i, j, k, l);
}

}  // namespace kite::simd
