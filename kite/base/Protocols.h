#pragma once

#include "kite/math/BlendFunc.h"

namespace kite {

// Implemented by nodes whose drawing blends with what is below them: the blend function
// they hand to GL.
class BlendProtocol {
 public:
  virtual ~BlendProtocol() = default;

  virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
  virtual const BlendFunc& getBlendFunc() const = 0;
};

}  // namespace kite
