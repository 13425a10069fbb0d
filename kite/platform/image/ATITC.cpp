/*
 * Decodes ATC blocks into RGBA bytes. Each block has an 8-byte colour part with two end colours
 * and sixteen 2-bit indices, preceded in the alpha variants by an 8-byte alpha part read with the
 * shared explicit or interpolated helpers. Colours are built as 32-bit words with blue in byte 0,
 * green in byte 1, red in byte 2 and alpha in byte 3, then reordered to R, G, B, A on output.
 * atitc_decode passes each block to forEachBlock, which clips blocks that overhang the image
 * edges.
 */
#include "kite/platform/image/ATITC.h"

#include <cstddef>

#include "kite/platform/image/BlockCodec.h"

namespace kite {

namespace {

using namespace blockcodec;

// Colour words below hold the colour field of bits 0-4 in byte 0 and that of the top
// bits in byte 2. ATC stores blue in bits 0-4, so byte 0 is blue until written out.

// Colour 0: 1:5:5:5 with the mode bit on top.
uint32_t blueRed555(uint32_t c) { return ((c << 3) | (c << 9)) & 0x00F800F8; }
uint32_t green555(uint32_t c) { return (((c >> 4) & 0x3F) << 10) | (c & 0x0300); }
// Colour 1: 5:6:5.
uint32_t blueRed565(uint32_t c) { return ((c << 3) | (c << 8)) & 0x00F800F8; }

// Turns the internal word (red in byte 2, blue in byte 0) into output bytes in R, G, B, A order.
void writeRgba(uint8_t* out, uint32_t bgra) {
  out[0] = uint8_t(bgra >> 16);
  out[1] = uint8_t(bgra >> 8);
  out[2] = uint8_t(bgra);
  out[3] = uint8_t(bgra >> 24);
}

void decodeBlock(const uint8_t* block, uint8_t* out, ATITCDecodeFlag flag) {
  uint64_t alpha = 0;
  // The alpha variants put the 8-byte alpha part before the colour part, so the block pointer is
  // advanced past it.
  if (flag != ATITCDecodeFlag::ATC_RGB) {
    alpha = read64(block);
    block += 8;
  }
  const uint32_t c0 = read16(block);
  const uint32_t c1 = read16(block + 2);
  const uint32_t indices = read32(block + 4);

  // ATC_RGB pixels are opaque. The alpha variants start at 0 and add each pixel's alpha in the
  // loop below.
  const uint32_t baseAlpha = flag == ATITCDecodeFlag::ATC_RGB ? 0xFF000000u : 0;
  const uint32_t rb0 = blueRed555(c0), rb1 = blueRed565(c1);
  const uint32_t g0 = green555(c0), g1 = green565(c1);
  const uint32_t colour0 = rb0 + g0 + baseAlpha;
  const uint32_t colour1 = rb1 + g1 + baseAlpha;
  uint32_t colours[4];
  // The top bit of colour 0 selects the palette. When it is set: black, colour 0 minus a quarter
  // of colour 1, colour 0, colour 1. Otherwise: colour 0, two thirds/one third blends, colour 1.
  if (c0 & 0x8000) {
    colours[0] = baseAlpha;  // black, opaque unless an alpha block follows
    // Red and blue are subtracted together in one word, and the masks discard the borrows that
    // cross between fields.
    colours[1] = ((rb0 - (rb1 >> 2)) & 0x00FF00FE) + ((g0 - (g1 >> 2)) & 0xFF00) + baseAlpha;
    colours[2] = colour0;
    colours[3] = colour1;
  } else {
    colours[0] = colour0;
    // Multiplying by 21 and shifting by 6 approximates division by 3, e.g. 2 × 248 + 0 = 496 gives
    // 10416 >> 6 = 162. Red and blue are divided in one word, and the mask drops the fraction bits
    // that red leaves below byte 2.
    colours[1] = (((2 * rb0 + rb1) * 21 >> 6) & 0x00FF00FF) + (((2 * g0 + g1) * 21 >> 6) & 0xFF00) +
                 baseAlpha;
    colours[2] = (((rb0 + 2 * rb1) * 21 >> 6) & 0x00FF00FF) + (((g0 + 2 * g1) * 21 >> 6) & 0xFF00) +
                 baseAlpha;
    colours[3] = colour1;
  }

  // Zeroed here, and filled only for interpolated alpha.
  uint32_t alphaTable[8] = {};
  if (flag == ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA) interpolatedAlphaTable(alpha, alphaTable);

  for (int i = 0; i < 16; ++i) {
    // Two index bits per pixel, with pixel 0 (top left) in the lowest bits and pixels row by row.
    uint32_t pixel = colours[(indices >> (2 * i)) & 3];
    if (flag == ATITCDecodeFlag::ATC_EXPLICIT_ALPHA) {
      // baseAlpha is 0 here, so adding places the alpha in the top byte. 4-bit values are scaled
      // by 0x11, e.g. 0xA becomes 0xAA.
      pixel += explicitAlpha(alpha, i) << 24;
    } else if (flag == ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA) {
      pixel += alphaTable[interpolatedAlphaCode(alpha, i)] << 24;
    }
    writeRgba(out + i * 4, pixel);
  }
}

}  // namespace

void atitc_decode(const uint8_t* encodeData, uint8_t* decodeData, int pixelsWidth, int pixelsHeight,
                  ATITCDecodeFlag decodeFlag) {
  // ATC_RGB blocks have only the colour part, while both alpha variants carry an extra 8 bytes of
  // alpha.
  const size_t blockSize = decodeFlag == ATITCDecodeFlag::ATC_RGB ? 8 : 16;
  forEachBlock(encodeData, decodeData, pixelsWidth, pixelsHeight, blockSize,
               [&](const uint8_t* block, uint8_t* out) { decodeBlock(block, out, decodeFlag); });
}

}  // namespace kite
