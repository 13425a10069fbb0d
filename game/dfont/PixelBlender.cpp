/*
 * Implements the three stateless blenders a pass uses to lay coverage-scaled colour onto a glyph
 * bitmap pixel, plus the lookup from blend mode index to blender.
 */
#include "game/dfont/PixelBlender.h"

#include <algorithm>

#include "game/dfont/Bitmap.h"

namespace dfont {

uint32_t ReplaceBlender::blend(uint32_t source, uint32_t) const { return source; }

uint32_t AdditiveBlender::blend(uint32_t source, uint32_t destination) const {
  // Onto transparent black the source is kept whole, so the first pass onto an empty pixel keeps
  // its own alpha.
  if (destination == 0) return source;
  const float sourceAlpha = float(pixelChannel(source, 3));
  uint32_t channels[3];
  for (int c = 0; c < 3; ++c) {
    const int s = pixelChannel(source, c);
    const int d = pixelChannel(destination, c);
    // Example: destination 100, source 200, source alpha 128 gives 100 + int(100 × 128 / 255) =
    // 150.
    channels[c] = uint32_t(d + int(float(s - d) * sourceAlpha / 255.0f));
  }
  const uint32_t alpha =
      std::min<uint32_t>(uint32_t(pixelChannel(destination, 3)) + pixelChannel(source, 3), 255);
  return makePixel(channels[0], channels[1], channels[2], alpha);
}

uint32_t AlphaBlender::blend(uint32_t source, uint32_t destination) const {
  const int sourceAlpha = pixelChannel(source, 3);
  uint32_t channels[3];
  for (int c = 0; c < 3; ++c) {
    const int s = pixelChannel(source, c);
    const int d = pixelChannel(destination, c);
    // Same numbers: (200 × 128 + 127 × 100) / 255 = 150.19, truncated to 150; the destination
    // alpha is dropped.
    channels[c] = uint32_t(float(s * sourceAlpha + (255 - sourceAlpha) * d) / 255.0f);
  }
  return makePixel(channels[0], channels[1], channels[2], uint32_t(sourceAlpha));
}

const IPixelBlender* blenderAt(int index) {
  static const ReplaceBlender replace;
  static const AdditiveBlender additive;
  static const AlphaBlender alpha;
  // Built once on first use; the order matches BlendMode.
  static const IPixelBlender* const table[] = {&replace, &additive, &alpha};
  return index >= 0 && index < 3 ? table[index] : nullptr;
}

}  // namespace dfont
