#pragma once

#include "kite/math/AffineTransform.h"
#include "kite/math/Mat4.h"

namespace studio {

class BaseData;

// Conversions between transform records and matrices. Every call works on its own locals,
// so the helpers may run on the loading thread and the main thread at once.
class TransformHelp {
 public:
  static void nodeToMatrix(const BaseData& node, kite::AffineTransform& matrix);
  static void nodeToMatrix(const BaseData& node, kmMat4& matrix);
  static void matrixToNode(const kite::AffineTransform& matrix, BaseData& node);
  static void matrixToNode(const kmMat4& matrix, BaseData& node);
  // Adds (subtracts) the source's position, skews and scales to (from) the target's.
  static void nodeConcat(BaseData& target, const BaseData& source);
  static void nodeSub(BaseData& target, const BaseData& source);
  // Rewrites the record as seen from the parent pose.
  static void transformFromParent(BaseData& node, const BaseData& parentNode);
};

}  // namespace studio
