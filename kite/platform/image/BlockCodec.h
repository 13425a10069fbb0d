#pragma once

// Pieces shared by the S3TC and ATITC block decoders: little-endian reads and the two
// alpha block kinds (4-bit explicit, 3-bit interpolated).

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kite::blockcodec {

inline uint32_t read16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

inline uint32_t read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t read64(const uint8_t* p) {
  return uint64_t(read32(p)) | (uint64_t(read32(p + 4)) << 32);
}

// Green of an RGB565 colour at byte 1 of a pixel word, its top two bits repeated below.
inline uint32_t green565(uint32_t c) {
  const uint32_t g = (c << 5) & 0xFC00;
  return g + ((g >> 6) & 0x0300);
}

// Alpha of pixel i (0-15) from a block of sixteen 4-bit values, lowest bits first.
inline uint32_t explicitAlpha(uint64_t block, int i) {
  return uint32_t((block >> (4 * i)) & 0xF) * 0x11;
}

// The eight alpha values of an interpolated alpha block (end points in bytes 0 and 1).
inline void interpolatedAlphaTable(uint64_t block, uint32_t table[8]) {
  const uint32_t a0 = block & 0xFF;
  const uint32_t a1 = (block >> 8) & 0xFF;
  table[0] = a0;
  table[1] = a1;
  if (a0 >= a1) {
    for (uint32_t i = 1; i < 7; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (uint32_t i = 1; i < 5; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
}

// The 3-bit code of pixel i, stored from bit 16 upwards.
inline uint32_t interpolatedAlphaCode(uint64_t block, int i) {
  return uint32_t(block >> (16 + 3 * i)) & 7;
}

// Walks a width × height image of 4 × 4 blocks of `blockSize` bytes each, ⌈width / 4⌉
// blocks per row and ⌈height / 4⌉ rows from the top. `decode(block, out)` writes the
// block's 16 pixels (4 bytes each, row by row) to `out`; only those inside the image are
// copied to `pixels`, so the blocks on the right and bottom edges may overhang.
template <class DecodeBlock>
void forEachBlock(const uint8_t* blocks, uint8_t* pixels, int width, int height, size_t blockSize,
                  DecodeBlock decode) {
  if (width <= 0 || height <= 0) return;
  uint8_t decoded[16 * 4];
  for (int by = 0; by < (height + 3) / 4; ++by) {
    for (int bx = 0; bx < (width + 3) / 4; ++bx) {
      decode(blocks, decoded);
      blocks += blockSize;
      const int columns = std::min(4, width - bx * 4);
      const int rows = std::min(4, height - by * 4);
      for (int row = 0; row < rows; ++row) {
        std::memcpy(pixels + ((size_t(by) * 4 + row) * width + size_t(bx) * 4) * 4,
                    decoded + row * 16, size_t(columns) * 4);
      }
    }
  }
}

}  // namespace kite::blockcodec
