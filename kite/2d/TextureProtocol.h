#pragma once

#include "kite/math/BlendFunc.h"

namespace kite {

class Texture2D;

// Implemented by nodes drawn with one texture and a blend function of their own (sprites,
// atlas nodes, particle systems, motion streaks).
// The blend functions belong to the blend protocol; until that interface is in the tree
// they are declared here with the same signatures.
class TextureProtocol {
 public:
  virtual ~TextureProtocol() = default;

  virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
  virtual const BlendFunc& getBlendFunc() const = 0;
  virtual Texture2D* getTexture() const = 0;
  virtual void setTexture(Texture2D* texture) = 0;
};

}  // namespace kite
