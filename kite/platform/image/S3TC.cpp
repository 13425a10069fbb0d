/*
 * Decodes S3TC blocks (DXT1, DXT3 and DXT5) into four bytes per pixel: red, green, blue and alpha
 * in memory order. s3tc_decode hands forEachBlock blocks of 8 bytes for DXT1 and 16 otherwise. Its
 * callback, decodeBlock, builds the block's four colours as 32-bit words with red in the low byte
 * and writes the block's 16 pixels one after another.
 */
#include "kite/platform/image/S3TC.h"

#include <cstddef>

#include "kite/platform/image/BlockCodec.h"

namespace kite {

namespace {

using namespace blockcodec;

// Red and blue of an RGB565 colour at bytes 0 and 2 of a pixel word.
uint32_t redBlue(uint32_t c) { return ((c >> 8) | (c << 19)) & 0x00F800F8; }

void writePixel(uint8_t* out, uint32_t pixel) {
  out[0] = uint8_t(pixel);
  out[1] = uint8_t(pixel >> 8);
  out[2] = uint8_t(pixel >> 16);
  out[3] = uint8_t(pixel >> 24);
}

void decodeBlock(const uint8_t* block, uint8_t* out, S3TCDecodeFlag flag) {
  uint64_t alpha = 0;
  // DXT3 and DXT5 blocks begin with 8 bytes of alpha before the colour half.
  if (flag != S3TCDecodeFlag::DXT1) {
    alpha = read64(block);
    block += 8;
  }
  const uint32_t c0 = read16(block);
  const uint32_t c1 = read16(block + 2);
  const uint32_t indices = read32(block + 4);

  // DXT1 pixels are opaque unless colour 3 of the three-colour mode is chosen; the other flags add
  // alpha per pixel below.
  const uint32_t baseAlpha = flag == S3TCDecodeFlag::DXT1 ? 0xFF000000u : 0;
  const uint32_t rb0 = redBlue(c0), rb1 = redBlue(c1);
  const uint32_t g0 = green565(c0), g1 = green565(c1);
  uint32_t colours[4];
  colours[0] = rb0 + g0 + baseAlpha;
  colours[1] = rb1 + g1 + baseAlpha;
  if (c0 > c1 || flag != S3TCDecodeFlag::DXT1) {
    // Red and blue are weighted together in one word, and × 21 >> 6 approximates ÷ 3. For example,
    // red 248 with 0 gives 496 × 21 >> 6 = 162, and the mask drops bits that spill between the
    // lanes.
    colours[2] = (((2 * rb0 + rb1) * 21 >> 6) & 0x00FF00FF) + (((2 * g0 + g1) * 21 >> 6) & 0xFF00) +
                 baseAlpha;
    colours[3] = (((rb0 + 2 * rb1) * 21 >> 6) & 0x00FF00FF) + (((g0 + 2 * g1) * 21 >> 6) & 0xFF00) +
                 baseAlpha;
  } else {
    // When c0 ≤ c1, DXT1 uses three colours: the midpoint and, as colour 3, transparent black.
    colours[2] = ((rb0 + rb1) >> 1) + (((g0 + g1) >> 1) & 0xFF00) + baseAlpha;
    colours[3] = 0;
  }

  uint32_t alphaTable[8] = {};
  if (flag == S3TCDecodeFlag::DXT5) interpolatedAlphaTable(alpha, alphaTable);

  for (int i = 0; i < 16; ++i) {
    // Two bits per pixel pick the colour, with pixel 0 in the lowest bits.
    uint32_t pixel = colours[(indices >> (2 * i)) & 3];
    if (flag == S3TCDecodeFlag::DXT3) {
      pixel += explicitAlpha(alpha, i) << 24;
    } else if (flag == S3TCDecodeFlag::DXT5) {
      pixel += alphaTable[interpolatedAlphaCode(alpha, i)] << 24;
    }
    writePixel(out + i * 4, pixel);
  }
}

}  // namespace

void s3tc_decode(const uint8_t* encodeData, uint8_t* decodeData, int pixelsWidth, int pixelsHeight,
                 S3TCDecodeFlag decodeFlag) {
  const size_t blockSize = decodeFlag == S3TCDecodeFlag::DXT1 ? 8 : 16;
  forEachBlock(encodeData, decodeData, pixelsWidth, pixelsHeight, blockSize,
               [&](const uint8_t* block, uint8_t* out) { decodeBlock(block, out, decodeFlag); });
}

}  // namespace kite
