#pragma once

#include "kite/base/Protocols.h"

namespace kite {

class Texture2D;

// Implemented by nodes drawn with one texture and a blend function of their own (sprites,
// atlas nodes, particle systems, motion streaks).
class TextureProtocol : public BlendProtocol {
 public:
  virtual Texture2D* getTexture() const = 0;
  virtual void setTexture(Texture2D* texture) = 0;
};

}  // namespace kite
