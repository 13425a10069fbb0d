#pragma once

// 3- and 4-component float vectors of the engine's 3D math; their products with matrices
// are in Mat4.h. Every function takes its output first and returns it; the output may be
// the same object as an input. Plain values, any thread.

struct kmVec3 {
  float x;
  float y;
  float z;
};

struct kmVec4 {
  float x;
  float y;
  float z;
  float w;
};

constexpr float kmSQR(float x) { return x * x; }
constexpr float kmDegreesToRadians(float degrees) { return degrees * 0.017453292f; }

kmVec3* kmVec3Fill(kmVec3* pOut, float x, float y, float z);
kmVec3* kmVec3Assign(kmVec3* pOut, const kmVec3* pIn);
kmVec3* kmVec3Subtract(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2);
kmVec3* kmVec3Cross(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2);
float kmVec3Length(const kmVec3* pIn);
// A vector of length 0 is copied unchanged.
kmVec3* kmVec3Normalize(kmVec3* pOut, const kmVec3* pIn);

kmVec4* kmVec4Fill(kmVec4* pOut, float x, float y, float z, float w);
