/*
 * Implements the 32-bit bitmap. create validates the stride and padding and allocates a zeroed
 * pixel buffer that the bitmap owns. Pixel access maps drawable coordinates into the stride by
 * adding the padding and drops anything outside it.
 */
#include "game/dfont/Bitmap.h"

#include <cstddef>
#include <new>

namespace dfont {

Bitmap_32bits* Bitmap_32bits::create(int strideWidth, int strideHeight, int padding) {
  // Example: a 20 by 20 stride with padding 10 leaves a 0 by 0 drawable area and is accepted,
  // while padding 11 is refused. The cap keeps the buffer at most 4096 × 4096 words, 64 MiB.
  if (strideWidth < 1 || strideHeight < 1 || strideWidth > kMaxStride ||
      strideHeight > kMaxStride || padding < 0 || 2 * padding > strideWidth ||
      2 * padding > strideHeight) {
    return nullptr;
  }
  // The trailing () zero-fills, and nothrow turns a failed allocation into a null result.
  auto* buffer = new (std::nothrow) uint32_t[size_t(strideWidth) * size_t(strideHeight)]();
  if (!buffer) return nullptr;
  return new Bitmap_32bits(buffer, strideWidth, strideHeight, padding);
}

Bitmap_32bits::Bitmap_32bits(uint32_t* buffer, int strideWidth, int strideHeight, int padding)
    : _buffer(buffer), _strideWidth(strideWidth), _strideHeight(strideHeight), _padding(padding) {}

Bitmap_32bits::~Bitmap_32bits() {
  if (_ownsBuffer) delete[] _buffer;
}

bool Bitmap_32bits::contains(int x, int y) const {
  // Widened to long so that adding the padding cannot overflow for x or y near INT_MAX.
  const long sx = long(x) + _padding;
  const long sy = long(y) + _padding;
  return sx >= 0 && sx < _strideWidth && sy >= 0 && sy < _strideHeight;
}

uint32_t Bitmap_32bits::getPixel(int x, int y) const {
  if (!contains(x, y)) return 0;
  // Example: with stride width 10 and padding 2, (0, 0) is word 2·10+2 = 22 and (-2, -2) is word
  // 0.
  return _buffer[size_t(y + _padding) * size_t(_strideWidth) + size_t(x + _padding)];
}

void Bitmap_32bits::setPixel(uint32_t value, int x, int y) {
  if (!contains(x, y)) return;
  _buffer[size_t(y + _padding) * size_t(_strideWidth) + size_t(x + _padding)] = value;
}

}  // namespace dfont
