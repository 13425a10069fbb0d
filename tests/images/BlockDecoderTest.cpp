// The software ETC1, S3TC and ATITC decoders on blocks whose pixels are worked out by
// hand from the block layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "images/ImageFixtures.h"
#include "kite/platform/image/ATITC.h"
#include "kite/platform/image/ETC1.h"
#include "kite/platform/image/S3TC.h"

namespace {

using kite::ATITCDecodeFlag;
using kite::S3TCDecodeFlag;
using Rgba = std::array<int, 4>;

// Little-endian colour block: two end points and sixteen 2-bit indices.
test::Bytes colourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {uint8_t(c0),
          uint8_t(c0 >> 8),
          uint8_t(c1),
          uint8_t(c1 >> 8),
          uint8_t(indices),
          uint8_t(indices >> 8),
          uint8_t(indices >> 16),
          uint8_t(indices >> 24)};
}

test::Bytes littleEndian64(uint64_t v) {
  test::Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}

test::Bytes concat(test::Bytes a, const test::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Pixel indices 0, 1, 2, 3 repeated over the sixteen pixels.
constexpr uint32_t kEachIndex = 0xE4E4E4E4;

Rgba pixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> decodeS3TC(const test::Bytes& block, S3TCDecodeFlag flag) {
  std::vector<uint8_t> out(64, 0xAB);
  kite::s3tc_decode(block.data(), out.data(), 4, 4, flag);
  return out;
}

std::vector<uint8_t> decodeATITC(const test::Bytes& block, ATITCDecodeFlag flag) {
  std::vector<uint8_t> out(64, 0xAB);
  kite::atitc_decode(block.data(), out.data(), 4, 4, flag);
  return out;
}

TEST(S3TCDecode, FourColourModeInterpolatesThirds) {
  // Red 0xF800 to blue 0x001F: 5-bit 31 becomes 248; the thirds come from x 21 / 64.
  const auto out = decodeS3TC(colourBlock(0xF800, 0x001F, kEachIndex), S3TCDecodeFlag::DXT1);
  EXPECT_EQ(pixelAt(out, 4, 0, 0), (Rgba{248, 0, 0, 255}));
  EXPECT_EQ(pixelAt(out, 4, 1, 0), (Rgba{0, 0, 248, 255}));
  EXPECT_EQ(pixelAt(out, 4, 2, 0), (Rgba{162, 0, 81, 255}));
  EXPECT_EQ(pixelAt(out, 4, 3, 0), (Rgba{81, 0, 162, 255}));
  // Full green (6 bits) repeats its top bits: 63 becomes 255.
  const auto green = decodeS3TC(colourBlock(0x07E0, 0x07E0, 0), S3TCDecodeFlag::DXT1);
  EXPECT_EQ(pixelAt(green, 4, 3, 3), (Rgba{0, 255, 0, 255}));
}

TEST(S3TCDecode, EqualEndPointsGiveThreeColoursAndTransparentBlack) {
  const auto out = decodeS3TC(colourBlock(0xF800, 0xF800, kEachIndex), S3TCDecodeFlag::DXT1);
  EXPECT_EQ(pixelAt(out, 4, 0, 0), (Rgba{248, 0, 0, 255}));
  EXPECT_EQ(pixelAt(out, 4, 2, 0), pixelAt(out, 4, 0, 0));
  EXPECT_EQ(pixelAt(out, 4, 3, 0), (Rgba{0, 0, 0, 0}));
  // c0 < c1: the middle colour is the mean.
  const auto mean = decodeS3TC(colourBlock(0x001F, 0xF800, kEachIndex), S3TCDecodeFlag::DXT1);
  EXPECT_EQ(pixelAt(mean, 4, 2, 0), (Rgba{124, 0, 124, 255}));
}

TEST(S3TCDecode, ExplicitAlphaTakesOneNibblePerPixel) {
  uint64_t alpha = 0;
  for (int i = 0; i < 16; ++i) alpha |= uint64_t(i) << (4 * i);
  // DXT3 never uses the three-colour mode, even with c0 <= c1.
  const auto out = decodeS3TC(
      concat(littleEndian64(alpha), colourBlock(0x001F, 0xF800, kEachIndex)), S3TCDecodeFlag::DXT3);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pixelAt(out, 4, i % 4, i / 4)[3], i * 0x11) << i;
  EXPECT_EQ(pixelAt(out, 4, 3, 0), (Rgba{162, 0, 81, 0x33}));
}

TEST(S3TCDecode, InterpolatedAlphaTables) {
  // Codes 0-7 on pixels 0-7 and again on 8-15.
  uint64_t codes = 0;
  for (int i = 0; i < 16; ++i) codes |= uint64_t(i % 8) << (16 + 3 * i);
  const auto alphasFor = [&](uint8_t a0, uint8_t a1) {
    const auto out =
        decodeS3TC(concat(littleEndian64(codes | a0 | (uint64_t(a1) << 8)), colourBlock(0, 0, 0)),
                   S3TCDecodeFlag::DXT5);
    std::vector<int> alphas;
    for (int i = 0; i < 8; ++i) alphas.push_back(pixelAt(out, 4, i % 4, i / 4)[3]);
    EXPECT_EQ(pixelAt(out, 4, 0, 2)[3], alphas[0]);
    return alphas;
  };
  // a0 <= a1: four steps between the ends, then 0 and 255.
  EXPECT_EQ(alphasFor(0, 255), (std::vector<int>{0, 255, 51, 102, 153, 204, 0, 255}));
  // a0 > a1: six steps between the ends.
  EXPECT_EQ(alphasFor(255, 0), (std::vector<int>{255, 0, 218, 182, 145, 109, 72, 36}));
}

TEST(S3TCDecode, EdgeBlocksWriteOnlyThePixelsInside) {
  // 2 x 2: one block, of which only the top-left corner lands in the level.
  const test::Bytes red = colourBlock(0xF800, 0xF800, 0);
  std::vector<uint8_t> small(2 * 2 * 4 + 4, 0xAB);
  kite::s3tc_decode(red.data(), small.data(), 2, 2, S3TCDecodeFlag::DXT1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixelAt(small, 2, i % 2, i / 2), (Rgba{248, 0, 0, 255}));
  EXPECT_EQ(pixelAt(small, 2, 0, 2), (Rgba{0xAB, 0xAB, 0xAB, 0xAB})) << "written past the level";

  // 6 x 6: 2 x 2 blocks (red, green / blue, white), the right and bottom ones cut to 2 pixels.
  test::Bytes blocks;
  for (uint16_t colour : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
    blocks = concat(blocks, colourBlock(colour, colour, 0));
  }
  std::vector<uint8_t> out(6 * 6 * 4 + 4, 0xAB);
  kite::s3tc_decode(blocks.data(), out.data(), 6, 6, S3TCDecodeFlag::DXT1);
  const Rgba colours[] = {
      {248, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 248, 255}, {248, 255, 248, 255}};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(pixelAt(out, 6, x, y), colours[x / 4 + 2 * (y / 4)]) << x << "," << y;
    }
  }
  EXPECT_EQ(pixelAt(out, 6, 0, 6), (Rgba{0xAB, 0xAB, 0xAB, 0xAB})) << "written past the level";
}

TEST(ATITCDecode, InterpolatedModeComesOutAsRgba) {
  // c0 red in 1:5:5:5 (mode bit clear), c1 blue in 5:6:5. ATC keeps blue in the low bits;
  // the decoder hands out R, G, B, A.
  const auto out = decodeATITC(colourBlock(0x7C00, 0x001F, kEachIndex), ATITCDecodeFlag::ATC_RGB);
  EXPECT_EQ(pixelAt(out, 4, 0, 0), (Rgba{248, 0, 0, 255}));
  EXPECT_EQ(pixelAt(out, 4, 1, 0), (Rgba{162, 0, 81, 255}));
  EXPECT_EQ(pixelAt(out, 4, 2, 0), (Rgba{81, 0, 162, 255}));
  EXPECT_EQ(pixelAt(out, 4, 3, 0), (Rgba{0, 0, 248, 255}));
  // Green: colour 0's five bits (with the blue field's top bit below them), colour 1's six.
  const auto green = decodeATITC(colourBlock(0x03E0, 0x07E0, 0xC0), ATITCDecodeFlag::ATC_RGB);
  EXPECT_EQ(pixelAt(green, 4, 0, 0), (Rgba{0, 251, 0, 255}));
  EXPECT_EQ(pixelAt(green, 4, 3, 0), (Rgba{0, 255, 0, 255}));
}

TEST(ATITCDecode, ModeBitGivesBlackAndAReducedColour) {
  // c0 white with the mode bit, c1 blue: colours black, c0 - c1 / 4, c0, c1.
  const auto out = decodeATITC(colourBlock(0xFFFF, 0x001F, kEachIndex), ATITCDecodeFlag::ATC_RGB);
  EXPECT_EQ(pixelAt(out, 4, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(out, 4, 1, 0), (Rgba{248, 255, 248 - 62, 255}));
  EXPECT_EQ(pixelAt(out, 4, 2, 0), (Rgba{248, 255, 248, 255}));
  EXPECT_EQ(pixelAt(out, 4, 3, 0), (Rgba{0, 0, 248, 255}));
}

TEST(ATITCDecode, AlphaBlocksReadLikeS3TC) {
  const test::Bytes colour = colourBlock(0x7C00, 0x7C00, 0);
  const auto explicitAlpha = decodeATITC(concat(littleEndian64(0x8888888888888888ull), colour),
                                         ATITCDecodeFlag::ATC_EXPLICIT_ALPHA);
  EXPECT_EQ(pixelAt(explicitAlpha, 4, 2, 2), (Rgba{248, 0, 0, 0x88}));
  // a0 = 0, a1 = 255, pixel 1 with code 2: 51.
  const auto interpolated = decodeATITC(concat(littleEndian64(0xFF00 | (2ull << 19)), colour),
                                        ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA);
  EXPECT_EQ(pixelAt(interpolated, 4, 1, 0), (Rgba{248, 0, 0, 51}));
  EXPECT_EQ(pixelAt(interpolated, 4, 0, 0), (Rgba{248, 0, 0, 0}));
}

// The two blocks of etc1.pkm (see tools/fixtures/make_image_fixtures.py).
const test::Bytes kIndividualBlock = {0x82, 0x44, 0x28, 0x00, 0, 0, 0, 0};
const test::Bytes kDifferentialBlock = {0x83, 0x40, 0x24, 0x3F, 0xCC, 0xCC, 0xFF, 0xFF};

TEST(ETC1Decode, IndividualAndDifferentialBlocks) {
  // 8 x 4: the individual block, then the differential one.
  const test::Bytes blocks = concat(kIndividualBlock, kDifferentialBlock);
  std::vector<uint8_t> out(8 * 4 * 3);
  ASSERT_EQ(kite::etc1_decode_image(blocks.data(), out.data(), 8, 4, 3, 8 * 3), 0);
  const auto rgb = [&](int x, int y) {
    const uint8_t* p = &out[(size_t(y) * 8 + x) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Individual: 4-bit halves 8,4,2 (left) and 2,4,8 (right) doubled to 8 bits, index 0 adds 2.
  EXPECT_EQ(rgb(0, 0), (std::array<int, 3>{0x8A, 0x46, 0x24}));
  EXPECT_EQ(rgb(1, 3), (std::array<int, 3>{0x8A, 0x46, 0x24}));
  EXPECT_EQ(rgb(2, 0), (std::array<int, 3>{0x24, 0x46, 0x8A}));
  // Differential, flipped: top base 5-bit (16, 8, 4) = (132, 66, 33) with +17 (table 1,
  // index 1); bottom base (19, 8, 0) with -183 (table 7, index 3), clamped to 0.
  EXPECT_EQ(rgb(4, 0), (std::array<int, 3>{149, 83, 50}));
  EXPECT_EQ(rgb(7, 1), (std::array<int, 3>{149, 83, 50}));
  EXPECT_EQ(rgb(5, 2), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(7, 3), (std::array<int, 3>{0, 0, 0}));
}

TEST(ETC1Decode, WritesOnlyInsideTheImageAndPacks565) {
  // 6 x 6 pixels take 2 x 2 blocks; rows are 20 bytes apart, 2 of them padding.
  const test::Bytes blocks = concat(concat(kIndividualBlock, kDifferentialBlock),
                                    concat(kIndividualBlock, kDifferentialBlock));
  std::vector<uint8_t> out(6 * 20, 0xAB);
  ASSERT_EQ(kite::etc1_decode_image(blocks.data(), out.data(), 6, 6, 3, 20), 0);
  int written = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i % 20 >= 18) {
      EXPECT_EQ(out[i], 0xAB) << i;
    } else {
      written += out[i] != 0xAB;
    }
  }
  EXPECT_EQ(written, 6 * 6 * 3);
  EXPECT_EQ(out[5 * 20 + 3], 0x8A);  // (1, 5): block 2, individual, left half

  std::vector<uint8_t> packed(4 * 4 * 2);
  ASSERT_EQ(kite::etc1_decode_image(kIndividualBlock.data(), packed.data(), 4, 4, 2, 8), 0);
  // (0x8A, 0x46, 0x24) -> 17 << 11 | 17 << 5 | 4, low byte first.
  EXPECT_EQ(packed[0], 0x24);
  EXPECT_EQ(packed[1], 0x8A);
  EXPECT_EQ(kite::etc1_decode_image(kIndividualBlock.data(), packed.data(), 4, 4, 4, 16), -1);
}

TEST(ETC1Decode, PkmHeaders) {
  const auto header = [](uint16_t format, uint16_t encodedWidth, uint16_t width) {
    test::Bytes h = {'P', 'K', 'M', ' ', '1', '0'};
    for (uint16_t v : {format, encodedWidth, uint16_t(8), width, uint16_t(8)}) {
      h.push_back(uint8_t(v >> 8));
      h.push_back(uint8_t(v));
    }
    return h;
  };
  EXPECT_TRUE(kite::etc1_pkm_is_valid(header(0, 64, 61).data()));
  EXPECT_FALSE(kite::etc1_pkm_is_valid(header(0, 64, 60).data()));
  EXPECT_FALSE(kite::etc1_pkm_is_valid(header(0, 60, 61).data()));
  EXPECT_FALSE(kite::etc1_pkm_is_valid(header(1, 64, 64).data()));
  test::Bytes wrongMagic = header(0, 64, 64);
  wrongMagic[5] = '2';
  EXPECT_FALSE(kite::etc1_pkm_is_valid(wrongMagic.data()));
  EXPECT_EQ(kite::etc1_pkm_get_width(header(0, 64, 61).data()), 61u);
  EXPECT_EQ(kite::etc1_pkm_get_height(header(0, 64, 61).data()), 8u);
  EXPECT_EQ(kite::etc1_get_encoded_data_size(6, 6), 32u);
}

}  // namespace
