#pragma once

#include <algorithm>
#include <cstdint>

namespace kite {
class Texture2D;
}

// Value types of the rich-text classes. Coordinates are signed 16-bit layout units (pixels
// of the node's space, y up) and pass packed in machine words; layout arithmetic is done in
// 32 bits and clamped into the 16-bit range when stored, so nothing ever wraps.
namespace kite::extension {

// A 32-bit layout value cut into the 16-bit range.
inline int16_t clampToInt16(int64_t value) {
  return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}
inline bool fitsInt16(int64_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

struct RPos {
  int16_t x = 0;
  int16_t y = 0;

  // x in the low half.
  uint32_t pack() const { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16; }
  static RPos unpack(uint32_t packed) { return {int16_t(packed & 0xFFFF), int16_t(packed >> 16)}; }
  bool operator==(const RPos&) const = default;
};

struct RSize {
  int16_t w = 0;
  int16_t h = 0;

  // The packed size of the node: width in the low half, height in the high half.
  uint32_t pack() const { return uint32_t(uint16_t(w)) | uint32_t(uint16_t(h)) << 16; }
  static RSize unpack(uint32_t packed) { return {int16_t(packed & 0xFFFF), int16_t(packed >> 16)}; }
  bool operator==(const RSize&) const = default;
};

// pos.y is the TOP edge: the rectangle covers x .. x + w and y - h .. y. The zero
// rectangle is the point (0, 0).
struct RRect {
  RPos pos;
  RSize size;

  // x, y, w, h from the low end.
  uint64_t pack() const { return uint64_t(pos.pack()) | uint64_t(size.pack()) << 32; }
  static RRect unpack(uint64_t packed) {
    return {RPos::unpack(uint32_t(packed)), RSize::unpack(uint32_t(packed >> 32))};
  }
  bool operator==(const RRect&) const = default;
};

// The union of two rectangles: left and bottom the smaller, top and right the larger.
// A union that starts from the zero rectangle always contains (0, 0).
inline RRect unionRect(const RRect& a, const RRect& b) {
  const int64_t left = std::min<int64_t>(a.pos.x, b.pos.x);
  const int64_t top = std::max<int64_t>(a.pos.y, b.pos.y);
  const int64_t right = std::max<int64_t>(int64_t(a.pos.x) + a.size.w, int64_t(b.pos.x) + b.size.w);
  const int64_t bottom =
      std::min<int64_t>(int64_t(a.pos.y) - a.size.h, int64_t(b.pos.y) - b.size.h);
  return {{clampToInt16(left), clampToInt16(top)},
          {clampToInt16(right - left), clampToInt16(top - bottom)}};
}

// An element's box relative to its own origin (for a glyph: left and top edge of the drawn
// box from the pen point on the baseline) and how far the pen moves past it.
struct RMetrics {
  RRect rect;
  RPos advance;
};

// The texture rectangle an element draws (texels, x and y from the texture's top left).
// Holds one reference on the texture while set; not copyable.
class RTexture {
 public:
  RTexture() = default;
  ~RTexture() { setTexture(nullptr); }
  RTexture(const RTexture&) = delete;
  RTexture& operator=(const RTexture&) = delete;

  // Retains the new texture, releases the old one.
  void setTexture(kite::Texture2D* texture);
  kite::Texture2D* getTexture() const { return texture; }

  RRect rect;
  bool rotated = false;
  kite::Texture2D* texture = nullptr;
};

class ICompositCache;

// Where layout stands in the current frame: the frame's origin in the coordinates of the
// enclosing frames, the space available (size.w is the wrap width, 0 unlimited), the pen
// (lines go down, so pen.y decreases) and the cache that collects the frame's elements.
struct RMetricsState {
  RPos origin;
  RSize size;
  RPos pen;
  ICompositCache* cache = nullptr;  // not owned
};

// The style glyphs take: a colour word (0xAABBGGRR) and the font alias (not owned).
struct RRenderState {
  uint32_t color = 0xFFFFFFFF;
  const char* fontAlias = nullptr;
};

}  // namespace kite::extension
