#pragma once

#include <cstdint>

namespace dfont {

// How a pass puts its colour onto a pixel already in the glyph bitmap. `source` is the
// pass colour with its alpha scaled by coverage, `destination` the pixel in the bitmap;
// both are pixel words (Bitmap.h). The three blenders are process-wide and stateless.
class IPixelBlender {
 public:
  virtual ~IPixelBlender() = default;
  virtual uint32_t blend(uint32_t source, uint32_t destination) const = 0;
};

// The source.
class ReplaceBlender : public IPixelBlender {
 public:
  uint32_t blend(uint32_t source, uint32_t destination) const override;
};

// Onto transparent black: the source. Otherwise each colour channel moves toward the
// source in proportion to the source alpha, and alpha adds, saturating at 255.
class AdditiveBlender : public IPixelBlender {
 public:
  uint32_t blend(uint32_t source, uint32_t destination) const override;
};

// Source over destination for the colour channels; the result takes the source alpha.
class AlphaBlender : public IPixelBlender {
 public:
  uint32_t blend(uint32_t source, uint32_t destination) const override;
};

// Blend modes, the indices of the blender table.
enum BlendMode : int { kBlendReplace = 0, kBlendAdditive = 1, kBlendAlpha = 2 };

// The blender at `index` of the table; null for an index outside 0 .. 2.
const IPixelBlender* blenderAt(int index);

}  // namespace dfont
