/*
 * Converts transform records (position, two skews in radians, two scales) to 2D affine or 4x4
 * matrices and back. It also adds or subtracts records field by field and rewrites a record
 * relative to a parent pose. Both matrix kinds share one computation of the linear part,
 * `nodeMatrixOf`, and one decomposition, `nodeFromMatrixValues`, so either kind decodes a record
 * the same way.
 */
#include "kite/editor-data/TransformHelp.h"

#include <cmath>

#include "kite/editor-data/ArmatureDatas.h"

namespace studio {

namespace {

constexpr float kQuarterTurnFloat = 1.5707964f;

struct NodeMatrix {
  float a, b, c, d;
};

NodeMatrix nodeMatrixOf(const BaseData& node) {
  // Equal and opposite skews are a pure rotation, computed with a single sine and cosine. The
  // result matches the general branch: for skewX = 0.5 and skewY = -0.5, b = -scaleX·sin 0.5 both
  // ways.
  if (node.skewX == -node.skewY) {
    const float sine = sinf(node.skewX);
    const float cosine = cosf(node.skewX);
    return {node.scaleX * cosine, -node.scaleX * sine, node.scaleY * sine, node.scaleY * cosine};
  }
  return {node.scaleX * cosf(node.skewY), node.scaleX * sinf(node.skewY),
          node.scaleY * sinf(node.skewX), node.scaleY * cosf(node.skewX)};
}

void nodeFromMatrixValues(float a, float b, float c, float d, float tx, float ty, BaseData& node) {
  // The images of (0, 1) and (1, 0) without the translation.
  const float upX = c;
  const float upY = d;
  const float rightX = a;
  const float rightY = b;
  // skewX is the angle of the transformed up vector measured from the y axis, with the sign
  // flipped; skewY is the angle of the transformed right vector from the x axis. For example, a =
  // d = 1 and b = c = 0 give both skews 0 and both scales 1.
  node.skewX = -(atan2f(upY, upX) - kQuarterTurnFloat);
  node.skewY = atan2f(rightY, rightX);
  // Scales are column lengths and never negative, so a mirrored record decodes with its flip moved
  // into the skews: scaleX = -1 comes back as scaleX 1 and skewY π.
  node.scaleX = sqrtf(a * a + b * b);
  node.scaleY = sqrtf(c * c + d * d);
  node.x = tx;
  node.y = ty;
}

}  // namespace

void TransformHelp::nodeToMatrix(const BaseData& node, kite::AffineTransform& matrix) {
  const NodeMatrix m = nodeMatrixOf(node);
  matrix = {m.a, m.b, m.c, m.d, node.x, node.y};
}

void TransformHelp::nodeToMatrix(const BaseData& node, kmMat4& matrix) {
  const NodeMatrix m = nodeMatrixOf(node);
  kmMat4Identity(&matrix);
  matrix.mat[0] = m.a;
  matrix.mat[1] = m.b;
  // The 4x4 matrix holds the 2D linear part in elements 0, 1, 4 and 5 and the translation in 12
  // and 13; the rest stays identity, so z passes through unchanged.
  matrix.mat[4] = m.c;
  matrix.mat[5] = m.d;
  matrix.mat[12] = node.x;
  matrix.mat[13] = node.y;
}

void TransformHelp::matrixToNode(const kite::AffineTransform& matrix, BaseData& node) {
  nodeFromMatrixValues(matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty, node);
}

void TransformHelp::matrixToNode(const kmMat4& matrix, BaseData& node) {
  nodeFromMatrixValues(matrix.mat[0], matrix.mat[1], matrix.mat[4], matrix.mat[5], matrix.mat[12],
                       matrix.mat[13], node);
}

void TransformHelp::nodeConcat(BaseData& target, const BaseData& source) {
  target.x += source.x;
  target.y += source.y;
  target.skewX += source.skewX;
  target.skewY += source.skewY;
  target.scaleX += source.scaleX;
  target.scaleY += source.scaleY;
}

void TransformHelp::nodeSub(BaseData& target, const BaseData& source) {
  target.x -= source.x;
  target.y -= source.y;
  target.skewX -= source.skewX;
  target.skewY -= source.skewY;
  target.scaleX -= source.scaleX;
  target.scaleY -= source.scaleY;
}

void TransformHelp::transformFromParent(BaseData& node, const BaseData& parentNode) {
  kite::AffineTransform matrix;
  kite::AffineTransform parentMatrix;
  nodeToMatrix(node, matrix);
  nodeToMatrix(parentNode, parentMatrix);
  // The node's matrix is concatenated with the inverse of the parent's, which undoes the parent
  // pose. For example, a node at (15, 0) under a parent translated by (10, 0) becomes (5, 0).
  matrixToNode(kite::AffineTransformConcat(matrix, kite::AffineTransformInvert(parentMatrix)),
               node);
}

}  // namespace studio
