// The GPU texture containers: their levels kept compressed when the GPU samples the format,
// expanded in software when it does not, and refused when their headers lie.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "images/ImageFixtures.h"
#include "kite/platform/image/ImageReaders.h"

namespace {

using kite::DecodedImage;
using kite::TextureSupport;
using PixelFormat = kite::Image::PixelFormat;
using test::Bytes;
using Rgba = std::array<int, 4>;

// An empty TextureSupport, value-initialised so every flag it has is false: readers given it must
// expand compressed data in software or refuse formats only a GPU can take.
constexpr TextureSupport kNothing{};
// Every flag the initialiser lists set true, so readers keep blocks compressed wherever they can
// and refusals under it come from the header, not from missing GPU support.
constexpr TextureSupport kEverything{true, true, true, true, true};

// One level as the reader reports it, an offset into image.data and a byte length; the defaulted
// == lets a whole level table be checked in one EXPECT_EQ.
struct Level {
  size_t offset;
  int len;
  bool operator==(const Level&) const = default;
};

// Copies the first numberOfMipmaps entries of image.levels, so an image reporting zero mipmaps, as
// the PKM reader does, gives an empty vector.
std::vector<Level> levelsOf(const DecodedImage& image) {
  std::vector<Level> out;
  for (int i = 0; i < image.numberOfMipmaps; ++i) {
    out.push_back({image.levels[i].offset, image.levels[i].len});
  }
  return out;
}

// Found by gtest through argument-dependent lookup in this namespace, so a failed level-table
// comparison prints {offset, len} pairs instead of raw bytes.
void PrintTo(const Level& level, std::ostream* os) {
  *os << "{" << level.offset << ", " << level.len << "}";
}

// Reads four bytes at a byte offset into the decoded data; the caller must keep offset + 4 within
// dataLen, since nothing is checked here.
Rgba rgbaAt(const DecodedImage& image, size_t offset) {
  const unsigned char* p = image.data.get() + offset;
  return {p[0], p[1], p[2], p[3]};
}

// What the S3TC decoder makes of a level colour with both end points equal.
Rgba decodedLevelColour(int level) {
  // Red and blue are shifted up by 3 and green by 2 with its top two bits repeated below: green 63
  // gives 252 | 3 = 255, red 31 gives 248.
  const uint16_t c = test::kLevelColours[level];
  const int g = ((c >> 5) & 0x3F) << 2;
  return {(c >> 11) << 3, g | (g >> 6), (c & 0x1F) << 3, 255};
}

// Overwrites four bytes at offset, lowest byte first; operator[] is unchecked, so offset + 4 must
// not pass the end of bytes.
void putLittleEndian32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

// Runs a reader that must fail, checks it left no data buffer behind, and returns its error text
// so a caller can compare the exact message or only require one.
template <typename Reader>
std::string refusal(Reader read, const Bytes& bytes) {
  DecodedImage image;
  EXPECT_FALSE(read(bytes.data(), bytes.size(), image));
  EXPECT_FALSE(image.data);
  return image.error;
}

// Binds a copy of the GPU support into a three-argument lambda so refusal can drive the PVR, DDS
// and KTX readers alike.
auto pvr(const TextureSupport& gpu) {
  return [gpu](const unsigned char* d, size_t n, DecodedImage& o) {
    return kite::readPVRData(d, n, gpu, o);
  };
}
auto dds(const TextureSupport& gpu) {
  return [gpu](const unsigned char* d, size_t n, DecodedImage& o) {
    return kite::readDDSData(d, n, gpu, o);
  };
}
auto ktx(const TextureSupport& gpu) {
  return [gpu](const unsigned char* d, size_t n, DecodedImage& o) {
    return kite::readKTXData(d, n, gpu, o);
  };
}

// Version 2 headers are 52 bytes and dataLen covers everything after them; the three RGBA levels
// of 4 x 4, 2 x 2 and 1 x 1 sit back to back at 64, 16 and 4 bytes.
TEST(PVRContainer, Version2LevelsOfAnUncompressedFormat) {
  const Bytes file = test::readImageFixture("rgba8888_v2.pvr");
  DecodedImage image;
  ASSERT_TRUE(kite::readPVRData(file.data(), file.size(), kNothing, image)) << image.error;
  EXPECT_EQ(image.renderFormat, PixelFormat::RGBA8888);
  EXPECT_FALSE(image.hasPremultipliedAlpha);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(image.dataLen, ssize_t(file.size() - 52));
  EXPECT_EQ(levelsOf(image), (std::vector<Level>{{0, 64}, {64, 16}, {80, 4}}));
  for (int level = 0; level < 3; ++level) {
    Rgba expected = decodedLevelColour(level);
    // The fixture stores green shifted by 2 without the repeated top bits, and every level's alpha
    // is 0x80, so the widened expectation is adjusted.
    expected[1] = ((test::kLevelColours[level] >> 5) & 0x3F) << 2;  // stored, not widened
    expected[3] = 0x80;
    EXPECT_EQ(rgbaAt(image, image.levels[level].offset), expected) << level;
  }
}

TEST(PVRContainer, Version2PVRTCNeedsTheGPUAndHasTwoByTwoBlockLevels) {
  const Bytes file = test::readImageFixture("pvrtc4_v2.pvr");
  EXPECT_EQ(refusal(pvr(kNothing), file), "PVRTC data, which the GPU cannot sample");

  DecodedImage image;
  ASSERT_TRUE(kite::readPVRData(file.data(), file.size(), kEverything, image)) << image.error;
  EXPECT_EQ(image.renderFormat, PixelFormat::PVRTC4A);
  // 8 x 8 down to 1 x 1: each level holds at least 2 x 2 blocks of 8 bytes.
  EXPECT_EQ(levelsOf(image), (std::vector<Level>{{0, 32}, {32, 32}, {64, 32}, {96, 32}}));
  // The last byte of each 32-byte level holds its level number, which proves each offset points at
  // its own level and not a neighbour's.
  for (int level = 0; level < 4; ++level) {
    EXPECT_EQ(image.data.get()[image.levels[level].offset + 31], level);
  }
}

TEST(PVRContainer, Version3FlagsMetadataAndExactLevelSizes) {
  DecodedImage premultiplied;
  const Bytes file = test::readImageFixture("rgba8888_v3_premultiplied.pvr");
  ASSERT_TRUE(kite::readPVRData(file.data(), file.size(), kNothing, premultiplied));
  EXPECT_TRUE(premultiplied.preMulti);
  EXPECT_TRUE(premultiplied.hasPremultipliedAlpha);
  // 84 is 64 + 16 + 4, the three level sizes, with the metadata block left out of the data.
  EXPECT_EQ(premultiplied.dataLen, 84);  // the 12 metadata bytes are skipped
  EXPECT_EQ(levelsOf(premultiplied), (std::vector<Level>{{0, 64}, {64, 16}, {80, 4}}));
  // Offset 80 is the 1 x 1 level; its blue channel must be level colour 2's blue widened by 3
  // bits.
  EXPECT_EQ(rgbaAt(premultiplied, 80)[2], (test::kLevelColours[2] & 0x1F) << 3);

  // 4 x 2 RGB565: levels of 16, 4 and 2 bytes, each where it is stored.
  DecodedImage rgb565;
  const Bytes small = test::readImageFixture("rgb565_v3.pvr");
  ASSERT_TRUE(kite::readPVRData(small.data(), small.size(), kNothing, rgb565)) << rgb565.error;
  EXPECT_EQ(rgb565.renderFormat, PixelFormat::RGB565);
  EXPECT_FALSE(rgb565.preMulti);
  EXPECT_EQ(levelsOf(rgb565), (std::vector<Level>{{0, 16}, {16, 4}, {20, 2}}));
  for (int level = 0; level < 3; ++level) {
    const unsigned char* p = rgb565.data.get() + rgb565.levels[level].offset;
    // Each RGB565 level's first pixel, read low byte first, must equal its level colour unchanged.
    EXPECT_EQ(p[0] | (p[1] << 8), test::kLevelColours[level]) << level;
  }

  DecodedImage grey;
  const Bytes i8 = test::readImageFixture("i8_v3.pvr");
  ASSERT_TRUE(kite::readPVRData(i8.data(), i8.size(), kNothing, grey));
  EXPECT_EQ(grey.renderFormat, PixelFormat::I8);
  // One byte a pixel: a 2 x 2 level of 4 bytes, then 1 x 1 at offset 4.
  EXPECT_EQ(levelsOf(grey), (std::vector<Level>{{0, 4}, {4, 1}}));
  EXPECT_EQ(grey.data.get()[4], 0x80);
}

TEST(PVRContainer, Version3FormatsTheGPUMustSupport) {
  const Bytes pvrtc = test::readImageFixture("pvrtc2_v3.pvr");
  EXPECT_EQ(refusal(pvr(kNothing), pvrtc), "PVRTC data, which the GPU cannot sample");
  DecodedImage image;
  ASSERT_TRUE(kite::readPVRData(pvrtc.data(), pvrtc.size(), kEverything, image));
  EXPECT_EQ(image.renderFormat, PixelFormat::PVRTC2);
  EXPECT_EQ(levelsOf(image), (std::vector<Level>{{0, 64}}));

  Bytes bgra = test::readImageFixture("rgba8888_v3_premultiplied.pvr");
  // Writing bgra into the four bytes at offset 8 makes the reader take the pixels as BGRA8888,
  // refused without GPU support and accepted with it.
  std::memcpy(&bgra[8], "bgra", 4);
  EXPECT_EQ(refusal(pvr(kNothing), bgra), "BGRA8888 data, which the GPU cannot take");
  DecodedImage swapped;
  ASSERT_TRUE(kite::readPVRData(bgra.data(), bgra.size(), kEverything, swapped));
  EXPECT_EQ(swapped.renderFormat, PixelFormat::BGRA8888);
}

TEST(PVRContainer, RefusedHeaders) {
  const Bytes v2 = test::readImageFixture("rgba8888_v2.pvr");
  const Bytes v3 = test::readImageFixture("rgba8888_v3_premultiplied.pvr");
  // Takes the bytes by value so each case mutates its own copy and v2 and v3 stay intact for the
  // next case.
  const auto with32 = [](Bytes bytes, size_t offset, uint32_t value) {
    putLittleEndian32(bytes, offset, value);
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"51 bytes", Bytes(v2.begin(), v2.begin() + 51)},
      {"v2 unknown pixel type", with32(v2, 16, 0x14)},
      {"v2 without level data", with32(v2, 20, 0)},
      {"v2 data length past the end", with32(v2, 20, 400)},
      {"v2 level cut short", Bytes(v2.begin(), v2.end() - 1)},
      {"v2 huge", test::readImageFixture("huge/huge_v2.pvr")},
      {"v3 wrong version", with32(v3, 0, 0x04525650)},
      {"v3 unknown channels", with32(v3, 12, 0x07070707)},
      {"v3 no mipmaps", with32(v3, 44, 0)},
      {"v3 17 mipmaps", with32(v3, 44, 17)},
      {"v3 more mipmaps than data", with32(v3, 44, 4)},
      {"v3 metadata past the end", with32(v3, 48, 1000)},
      {"v3 zero width", with32(v3, 28, 0)},
      {"v3 huge", test::readImageFixture("huge/huge_v3.pvr")},
  };
  // Every case must fail with some message even under kEverything, so none of these refusals can
  // come from a missing GPU feature.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(refusal(pvr(kEverything), c.bytes).empty());
  }
  // Setting the 32-bit field at offset 8 to 6 gives a size that is not a power of two, refused
  // under kNothing with this exact message.
  EXPECT_EQ(refusal(pvr(kNothing), with32(v2, 8, 6)),
            "a size that is not a power of two, which the GPU needs");
}

TEST(PKMContainer, DecodesETC1ToRGB888) {
  const Bytes file = test::readImageFixture("etc1.pkm");
  DecodedImage image;
  ASSERT_TRUE(kite::readPKMData(file.data(), file.size(), image)) << image.error;
  EXPECT_EQ(image.renderFormat, PixelFormat::RGB888);
  EXPECT_EQ(image.width, 6);
  EXPECT_EQ(image.height, 6);
  EXPECT_EQ(image.dataLen, 6 * 6 * 3);
  // PKM images report no mipmaps, so levelsOf is empty and pixels are read straight from data at 3
  // bytes each, 18 bytes a row.
  EXPECT_EQ(image.numberOfMipmaps, 0);
  const auto rgb = [&](int x, int y) {
    const unsigned char* p = image.data.get() + (y * 6 + x) * 3;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(rgb(0, 0), (std::array<int, 3>{0x8A, 0x46, 0x24}));
  // Pixel (3, 5) lies in the third block, another copy of the individual block, in its right half.
  EXPECT_EQ(rgb(3, 5), (std::array<int, 3>{0x24, 0x46, 0x8A}));
  EXPECT_EQ(rgb(5, 1), (std::array<int, 3>{149, 83, 50}));
  EXPECT_EQ(rgb(4, 2), (std::array<int, 3>{0, 0, 0}));

  const auto read = [](const unsigned char* d, size_t n, DecodedImage& o) {
    return kite::readPKMData(d, n, o);
  };
  Bytes zeroWidth = file;
  // Bytes 8-9 and 12-13 hold the encoded width and the width, big-endian; zeroing both must be
  // refused.
  zeroWidth[8] = zeroWidth[9] = zeroWidth[12] = zeroWidth[13] = 0;
  EXPECT_FALSE(refusal(read, zeroWidth).empty());
  EXPECT_EQ(refusal(read, Bytes(file.begin(), file.end() - 1)), "ETC1 blocks cut short");
  EXPECT_FALSE(refusal(read, test::readImageFixture("huge/huge.pkm")).empty());
}

TEST(DDSContainer, KeepsTheBlocksWhenTheGPUSamplesS3TC) {
  const Bytes file = test::readImageFixture("dxt5_mips.dds");
  DecodedImage image;
  ASSERT_TRUE(kite::readDDSData(file.data(), file.size(), kEverything, image)) << image.error;
  EXPECT_EQ(image.renderFormat, PixelFormat::S3TC_DXT5);
  EXPECT_EQ(image.width, 16);
  // DDS headers are 128 bytes; with S3TC sampled the blocks are handed over untouched, as the
  // memcmp below checks.
  EXPECT_EQ(image.dataLen, ssize_t(file.size() - 128));
  // 16, 8, 4, 2, 1 pixels: 16, 4, 1, 1, 1 blocks of 16 bytes.
  EXPECT_EQ(levelsOf(image),
            (std::vector<Level>{{0, 256}, {256, 64}, {320, 16}, {336, 16}, {352, 16}}));
  EXPECT_EQ(0, std::memcmp(image.data.get(), file.data() + 128, file.size() - 128));
}

TEST(DDSContainer, DecodesEveryLevelWithoutS3TC) {
  const Bytes file = test::readImageFixture("dxt5_mips.dds");
  DecodedImage image;
  ASSERT_TRUE(kite::readDDSData(file.data(), file.size(), kNothing, image)) << image.error;
  EXPECT_EQ(image.renderFormat, PixelFormat::RGBA8888);
  // Decoded RGBA8888 levels take width x height x 4 bytes: 1024 for 16 x 16 down to 4 for 1 x 1.
  EXPECT_EQ(image.dataLen, 1024 + 256 + 64 + 16 + 4);
  EXPECT_EQ(levelsOf(image),
            (std::vector<Level>{{0, 1024}, {1024, 256}, {1280, 64}, {1344, 16}, {1360, 4}}));
  // Levels smaller than a block (2 x 2 and 1 x 1) take the corner of their one block.
  for (int level = 0; level < 5; ++level) {
    const DecodedImage::Level& l = image.levels[level];
    EXPECT_EQ(rgbaAt(image, l.offset), decodedLevelColour(level)) << level;
    EXPECT_EQ(rgbaAt(image, l.offset + l.len - 4), decodedLevelColour(level)) << level;
  }
}

TEST(DDSContainer, DXT1AndDXT3Levels) {
  // Mipmap count 0 still means one level.
  const Bytes dxt1 = test::readImageFixture("dxt1.dds");
  DecodedImage image;
  ASSERT_TRUE(kite::readDDSData(dxt1.data(), dxt1.size(), kNothing, image));
  EXPECT_EQ(levelsOf(image), (std::vector<Level>{{0, 256}}));
  // Block (x, y) uses pixel index (x + 2y) % 4 between red and blue.
  EXPECT_EQ(rgbaAt(image, 0), (Rgba{248, 0, 0, 255}));
  // Pixel (4, 0) lies in block (1, 0), index 1, so it shows the second end point.
  EXPECT_EQ(rgbaAt(image, (0 * 8 + 4) * 4), (Rgba{0, 0, 248, 255}));
  EXPECT_EQ(rgbaAt(image, (4 * 8 + 0) * 4), (Rgba{162, 0, 81, 255}));
  EXPECT_EQ(rgbaAt(image, (7 * 8 + 7) * 4), (Rgba{81, 0, 162, 255}));

  const Bytes dxt3 = test::readImageFixture("dxt3.dds");
  DecodedImage alpha;
  ASSERT_TRUE(kite::readDDSData(dxt3.data(), dxt3.size(), kNothing, alpha));
  // Pixel i of each block has alpha nibble i.
  EXPECT_EQ(rgbaAt(alpha, (1 * 8 + 2) * 4), (Rgba{0, 255, 0, 6 * 0x11}));
  EXPECT_EQ(rgbaAt(alpha, (7 * 8 + 7) * 4), (Rgba{0, 255, 0, 0xFF}));
}

// Cuts the fixture to its header, then sets width and height to 256 at offsets 12 and 16 and nine
// mipmaps at offset 28; the zero-filled block data still decodes.
TEST(DDSContainer, NineLevelsOfA256SquareDecodeToTheirSummedSizes) {
  Bytes file = test::readImageFixture("dxt5_mips.dds");
  file.resize(128);
  putLittleEndian32(file, 12, 256);
  putLittleEndian32(file, 16, 256);
  putLittleEndian32(file, 28, 9);
  size_t encoded = 0;
  // Per level, whole 4 x 4 blocks of 16 bytes, rounding up: 256 gives 64 x 64 blocks, 65536 bytes,
  // and 2 and 1 give one block each.
  for (int side = 256; side >= 1; side /= 2)
    encoded += size_t((side + 3) / 4) * ((side + 3) / 4) * 16;
  file.resize(128 + encoded);
  DecodedImage image;
  ASSERT_TRUE(kite::readDDSData(file.data(), file.size(), kNothing, image)) << image.error;
  EXPECT_EQ(image.numberOfMipmaps, 9);
  EXPECT_EQ(image.dataLen, 262144 + 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4);

  // One byte fewer and the last level is cut short.
  file.pop_back();
  // Refused the same way with and without S3TC support, so the size check comes before the choice
  // between keeping and decoding.
  EXPECT_EQ(refusal(dds(kNothing), file), "a mipmap level is cut short");
  EXPECT_EQ(refusal(dds(kEverything), file), "a mipmap level is cut short");
}

TEST(DDSContainer, RefusedHeaders) {
  const Bytes file = test::readImageFixture("dxt1.dds");
  Bytes otherCode = file;
  // Offset 84 holds the four-character compression code; DXT2 is not accepted.
  std::memcpy(&otherCode[84], "DXT2", 4);
  Bytes manyLevels = file;
  putLittleEndian32(manyLevels, 28, 17);
  for (const TextureSupport& gpu : {kNothing, kEverything}) {
    // 127 bytes is one short of the 128-byte DDS header.
    EXPECT_EQ(refusal(dds(gpu), Bytes(file.begin(), file.begin() + 127)), "a DDS header cut short");
    EXPECT_FALSE(refusal(dds(gpu), otherCode).empty());
    EXPECT_FALSE(refusal(dds(gpu), manyLevels).empty());
    EXPECT_FALSE(refusal(dds(gpu), test::readImageFixture("huge/huge.dds")).empty());
  }
}

TEST(KTXContainer, LevelsSitFourBytesApart) {
  const Bytes file = test::readImageFixture("atc_rgb.ktx");
  DecodedImage image;
  ASSERT_TRUE(kite::readKTXData(file.data(), file.size(), kEverything, image)) << image.error;
  EXPECT_EQ(image.renderFormat, PixelFormat::ATC_RGB);
  // Level data starts after the header, 28 bytes of key/value data and a size field; each
  // later level after the previous one and its own size field.
  const size_t start = 64 + 28 + 4;
  EXPECT_EQ(image.dataLen, ssize_t(file.size() - start));
  // Each later offset adds the previous length plus 4: 0 + 32 + 4 = 36, 36 + 8 + 4 = 48, 48 + 8 +
  // 4 = 60.
  EXPECT_EQ(levelsOf(image), (std::vector<Level>{{0, 32}, {36, 8}, {48, 8}, {60, 8}}));
  for (int level = 1; level < 4; ++level) {
    // The four bytes just before each later level hold its size, least significant byte first,
    // here 8.
    const size_t sizeField = start + image.levels[level].offset - 4;
    EXPECT_EQ(file[sizeField], 8) << level;
  }
}

TEST(KTXContainer, DecodesTheThreeATCFormatsWithoutTheGPU) {
  struct Case {
    const char* file;
    int alpha;
  };
  for (const Case& c : {Case{"atc_rgb.ktx", 255}, Case{"atc_explicit.ktx", 0x88},
                        Case{"atc_interpolated.ktx", 0x80}}) {
    SCOPED_TRACE(c.file);
    const Bytes file = test::readImageFixture(c.file);
    DecodedImage image;
    ASSERT_TRUE(kite::readKTXData(file.data(), file.size(), kNothing, image)) << image.error;
    EXPECT_EQ(image.renderFormat, PixelFormat::RGBA8888);
    // Expanded levels of 8 x 8 down to 1 x 1 at 4 bytes a pixel, now packed with no size fields
    // between them.
    EXPECT_EQ(levelsOf(image), (std::vector<Level>{{0, 256}, {256, 64}, {320, 16}, {336, 4}}));
    // Level colours: red, green (5 bits in colour 0: 31 << 3 | 3), blue.
    EXPECT_EQ(rgbaAt(image, 0), (Rgba{248, 0, 0, c.alpha}));
    // Offset 256 + 60 is the last pixel of the 4 x 4 level, which must show the green level
    // colour.
    EXPECT_EQ(rgbaAt(image, 256 + 60), (Rgba{0, 251, 0, c.alpha}));
    // Offset 252 is the last pixel of the 8 x 8 level.
    EXPECT_EQ(rgbaAt(image, 0 + 252), (Rgba{248, 0, 0, c.alpha}));
  }
}

// dxt1_6x8.dds and atc_rgb_6x8.ktx: 6 x 8 pixels in 2 x 2 blocks, block b with the end
// points of make_image_fixtures.py's ODD_WIDTH_COLOURS[b].
constexpr uint16_t kOddWidthColours[4][2] = {
    {0xF800, 0x001F}, {0xFFE0, 0x07E0}, {0xF81F, 0x8410}, {0xFFFF, 0x07FF}};

// A 5:6:5 colour widened to 8 bits a channel: red and blue shifted, green's top bits
// repeated below.
Rgba rgbaOf565(uint16_t c) {
  // Same widening as decodedLevelColour, but taking the 5:6:5 colour directly rather than a level
  // number.
  const int g = ((c >> 5) & 0x3F) << 2;
  return {(c >> 11) << 3, g | (g >> 6), (c & 0x1F) << 3, 255};
}

TEST(BlockContainers, WidthsThatAreNoMultipleOfFourDecodeEveryBlock) {
  struct Case {
    const char* file;
    // Matches readDDSData and readKTXData, so each case names the reader to use for its file.
    bool (*read)(const unsigned char*, size_t, const TextureSupport&, DecodedImage&);
    // The end point pixel (x, y) of block b shows.
    int (*endPoint)(int x, int y);
  };
  const Case cases[] = {
      // DXT1: pixel (x, y) of a block takes colour (x + y) % 2.
      {"dxt1_6x8.dds", kite::readDDSData, [](int x, int y) { return (x + y) % 2; }},
      // ATC: every pixel takes the 5:6:5 end point, the first of the pair.
      {"atc_rgb_6x8.ktx", kite::readKTXData, [](int, int) { return 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes file = test::readImageFixture(c.file);
    DecodedImage image;
    ASSERT_TRUE(c.read(file.data(), file.size(), kNothing, image)) << image.error;
    // 192 bytes means exactly 6 x 8 RGBA pixels, with no padding for the columns the right-hand
    // blocks cut off.
    ASSERT_EQ(image.dataLen, 6 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 6; ++x) {
        // Two blocks across and two down: pixel (5, 6) is in block 1 + 2 = 3, whose first two
        // columns are the only ones shown.
        const int block = x / 4 + 2 * (y / 4);
        // The pixel's position within its block selects which end point of the pair it shows.
        const uint16_t colour = kOddWidthColours[block][c.endPoint(x % 4, y % 4)];
        EXPECT_EQ(rgbaAt(image, size_t(y * 6 + x) * 4), rgbaOf565(colour)) << x << "," << y;
      }
    }
  }
}

TEST(KTXContainer, RefusedHeaders) {
  const Bytes file = test::readImageFixture("atc_explicit.ktx");
  // Copies the fixture each call, so every refused variant differs from it in one field only.
  const auto with32 = [&](size_t offset, uint32_t value) {
    Bytes bytes = file;
    putLittleEndian32(bytes, offset, value);
    return bytes;
  };
  for (const TextureSupport& gpu : {kNothing, kEverything}) {
    // 63 bytes is one short of the 64-byte KTX header.
    EXPECT_EQ(refusal(ktx(gpu), Bytes(file.begin(), file.begin() + 63)), "a KTX header cut short");
    EXPECT_FALSE(refusal(ktx(gpu), with32(28, 0x8D64)).empty());  // ETC1
    EXPECT_EQ(refusal(ktx(gpu), with32(60, 0xFFFFFFF0)), "KTX key/value data past the end");
    // Raising the field at offset 36 to 16 gives the same refusal as a file one byte short.
    EXPECT_EQ(refusal(ktx(gpu), with32(36, 16)), "a mipmap level is cut short");
    EXPECT_EQ(refusal(ktx(gpu), Bytes(file.begin(), file.end() - 1)),
              "a mipmap level is cut short");
    EXPECT_FALSE(refusal(ktx(gpu), test::readImageFixture("huge/huge.ktx")).empty());
  }
}

}  // namespace
