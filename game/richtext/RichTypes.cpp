/*
 * Swaps the texture an RTexture references.
 */
#include "game/richtext/RichTypes.h"

#include "kite/renderer/Texture2D.h"

namespace kite::extension {

void RTexture::setTexture(kite::Texture2D* newTexture) {
  if (newTexture == texture) return;
  // Retaining before releasing keeps one reference.
  if (newTexture) newTexture->retain();
  if (texture) texture->release();
  texture = newTexture;
}

}  // namespace kite::extension
