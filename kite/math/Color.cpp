#include "kite/math/Color.h"

#include <algorithm>

namespace kite {

namespace {

uint8_t toByte(float channel) {
  // Written so that NaN lands on 0; the product is truncated toward zero.
  const float clamped = channel > 0 ? std::min(channel, 1.0f) : 0.0f;
  return static_cast<uint8_t>(clamped * 255);
}

}  // namespace

Color4B::Color4B(const Color4F& color)
    : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)), a(toByte(color.a)) {}

}  // namespace kite
