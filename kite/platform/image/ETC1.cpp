/*
 * Reads PKM headers and decodes ETC1 blocks in software into RGB888 or RGB565 rows. Each block is
 * read as two big-endian words. The high word gives two sub-block base colours (individual 4:4:4,
 * or differential 5:5:5 plus delta), their modifier tables and the flip bit. The low word gives
 * each pixel's 2-bit index. etc1_decode_image walks blocks left to right and top to bottom,
 * clipping blocks that overhang the right and bottom edges.
 */
#include "kite/platform/image/ETC1.h"

#include <algorithm>
#include <cstring>

#include "kite/base/ByteOrder.h"

namespace kite {

namespace {

// The six bytes a PKM header must start with.
constexpr char kMagic[] = {'P', 'K', 'M', ' ', '1', '0'};

// Modifier pairs of the ETC1 standard; the pixel index selects +a, +b, -a or -b.
constexpr int kModifierTable[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                      {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Repeats a 4-bit value in both nibbles, e.g. 0xA becomes 0xAA.
int expand4(int c) { return (c << 4) | c; }
// Copies the top 3 bits into the low bits, e.g. 0x1F becomes 0xFF and 0x10 becomes 0x84.
int expand5(int c) { return (c << 3) | (c >> 2); }

// The 5-bit base plus the 3-bit signed delta, kept to 5 bits for invalid blocks.
int applyDelta(int base, int delta3) {
  // Codes 4 to 7 mean -4 to -1, e.g. base 1 with code 4 gives -3, which wraps to 29.
  const int delta = (delta3 & 4) ? delta3 - 8 : delta3;
  return (base + delta) & 0x1F;
}

uint8_t clampToByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

struct BlockColours {
  int rgb[2][3];  // base colour of each sub-block, 8 bits per channel
  int table[2];   // modifier table index of each sub-block
  bool flip;
};

BlockColours readBaseColours(uint32_t high) {
  BlockColours block{};
  // Bit 1 selects differential colours, and bit 0 selects horizontal halves over vertical ones.
  const bool differential = high & 2;
  block.flip = high & 1;
  // Sub-block 0's table index is in bits 5 to 7 and sub-block 1's in bits 2 to 4.
  block.table[0] = (high >> 5) & 7;
  block.table[1] = (high >> 2) & 7;
  for (int channel = 0; channel < 3; ++channel) {
    const int shift = 24 - channel * 8;  // R in bits 63-56, G in 55-48, B in 47-40
    const int bits = (high >> shift) & 0xFF;
    if (differential) {
      // In differential mode the top 5 bits are the base and the low 3 bits are the delta for
      // sub-block 1. In individual mode each nibble is a separate colour.
      const int base = bits >> 3;
      block.rgb[0][channel] = expand5(base);
      block.rgb[1][channel] = expand5(applyDelta(base, bits & 7));
    } else {
      block.rgb[0][channel] = expand4(bits >> 4);
      block.rgb[1][channel] = expand4(bits & 0xF);
    }
  }
  return block;
}

// Decodes one block into 16 RGB pixels, row-major.
void decodeBlock(const uint8_t* in, uint8_t rgb[16][3]) {
  const uint32_t high = readBigEndian32(in);
  const uint32_t low = readBigEndian32(in + 4);
  const BlockColours block = readBaseColours(high);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Flipped blocks split into top and bottom halves, the others into left and right halves.
      const int sub = block.flip ? (y >= 2) : (x >= 2);
      const int bit = x * 4 + y;  // pixel indices run down the columns
      // The index's high bit comes from the top 16 bits of `low` and its low bit from the bottom
      // 16. Indices 0, 1, 2, 3 give +a, +b, -a, -b.
      const int index = (((low >> (16 + bit)) & 1) << 1) | ((low >> bit) & 1);
      const int magnitude = kModifierTable[block.table[sub]][index & 1];
      const int modifier = (index & 2) ? -magnitude : magnitude;
      for (int channel = 0; channel < 3; ++channel) {
        // Clamped to a byte, e.g. base 250 with modifier 47 gives 297, which becomes 255.
        rgb[y * 4 + x][channel] = clampToByte(block.rgb[sub][channel] + modifier);
      }
    }
  }
}

}  // namespace

bool etc1_pkm_is_valid(const uint8_t* header) {
  if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0) return false;
  const uint32_t format = readBigEndian16(header + 6);
  const uint32_t encodedWidth = readBigEndian16(header + 8);
  const uint32_t encodedHeight = readBigEndian16(header + 10);
  const uint32_t width = etc1_pkm_get_width(header);
  const uint32_t height = etc1_pkm_get_height(header);
  // Only format 0 is accepted. The encoded size must be the real size rounded up by less than 4,
  // e.g. width 5 with encoded width 8.
  return format == 0 && encodedWidth >= width && encodedWidth - width < 4 &&
         encodedHeight >= height && encodedHeight - height < 4;
}

uint32_t etc1_pkm_get_width(const uint8_t* header) { return readBigEndian16(header + 12); }

uint32_t etc1_pkm_get_height(const uint8_t* header) { return readBigEndian16(header + 14); }

size_t etc1_get_encoded_data_size(uint32_t width, uint32_t height) {
  // Counts whole blocks, e.g. 5 × 5 needs 2 × 2 = 4 blocks.
  return ((size_t(width) + 3) / 4) * ((size_t(height) + 3) / 4) * ETC1_ENCODED_BLOCK_SIZE;
}

int etc1_decode_image(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height,
                      uint32_t pixelSize, uint32_t stride) {
  // Only 2 (RGB565) or 3 (RGB888) bytes per pixel are supported. Other sizes return -1 without
  // writing anything.
  if (pixelSize != 2 && pixelSize != 3) return -1;
  uint8_t block[16][3];
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4) {
      decodeBlock(in, block);
      in += ETC1_ENCODED_BLOCK_SIZE;
      // The last block row and column are clipped to the image.
      const uint32_t rows = std::min<uint32_t>(4, height - by);
      const uint32_t columns = std::min<uint32_t>(4, width - bx);
      for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* q = out + size_t(by + y) * stride + size_t(bx) * pixelSize;
        for (uint32_t x = 0; x < columns; ++x, q += pixelSize) {
          const uint8_t* p = block[y * 4 + x];
          if (pixelSize == 3) {
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
          } else {
            // Packs 5:6:5 and stores the low byte first.
            const uint32_t v = ((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3);
            q[0] = uint8_t(v);
            q[1] = uint8_t(v >> 8);
          }
        }
      }
    }
  }
  return 0;
}

}  // namespace kite
