// The TGA reader on files written by the fixture script and by ImageMagick, and on
// damaged headers and data.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "images/ImageFixtures.h"
#include "kite/platform/image/TGA.h"
#include "support/SourcePath.h"

namespace {

using test::Bytes;

// Lets unique_ptr hand the record to tgaDestroy, so every test frees the record and any pixel
// buffer even when an ASSERT returns from the test early.
struct TgaDeleter {
  void operator()(kite::tImageTGA* info) const { kite::tgaDestroy(info); }
};
using TgaPtr = std::unique_ptr<kite::tImageTGA, TgaDeleter>;

// A null record from tgaLoadBuffer becomes an empty pointer, which the tests check with
// ASSERT_TRUE before reading any field.
TgaPtr load(const Bytes& bytes) {
  return TgaPtr(kite::tgaLoadBuffer(bytes.data(), long(bytes.size())));
}

// Expected bytes of a pattern file, rows bottom first (or top first).
Bytes patternRows(int channels, bool bottomFirst = true) {
  Bytes out;
  for (int row = 0; row < test::kPatternHeight; ++row) {
    // Bottom-first output starts at the last pattern row: with a height of 4 the rows come out as
    // y = 3, 2, 1, 0.
    const int y = bottomFirst ? test::kPatternHeight - 1 - row : row;
    for (int x = 0; x < test::kPatternWidth; ++x) {
      // Grey files hold one byte per pixel; the others take the first `channels` values of the
      // RGBA pattern, so 3 channels drop the alpha.
      if (channels == 1) {
        out.push_back(uint8_t(test::greyPattern(x, y)));
        continue;
      }
      const auto p = test::rgbaPattern(x, y);
      for (int c = 0; c < channels; ++c) out.push_back(uint8_t(p[c]));
    }
  }
  return out;
}

Bytes pixelsOf(const kite::tImageTGA& tga) {
  // The byte count is width x height x depth / 8, 3 bytes a pixel at depth 24; the size_t cast
  // makes the multiplication happen in size_t rather than int.
  return Bytes(tga.imageData, tga.imageData + size_t(tga.width) * tga.height * tga.pixelDepth / 8);
}

// Rows come out in stored order, bottom row first for files without the top-first flag,
// and reversed for files with it.
TEST(TGA, ReadsTrueColourAndGreyFiles) {
  struct Case {
    const char* file;
    int type;
    int depth;
    bool bottomFirst;
  };
  // ImageMagick stores its rows top first without setting the flag.
  for (const Case& c : {Case{"rgb24.tga", 2, 24, true}, Case{"rgba32_top.tga", 2, 32, true},
                        Case{"magick_rle.tga", 10, 32, false}, Case{"grey8.tga", 3, 8, true}}) {
    SCOPED_TRACE(c.file);
    const TgaPtr tga = load(test::readImageFixture(c.file));
    ASSERT_TRUE(tga);
    ASSERT_EQ(tga->status, kite::TGA_OK);
    EXPECT_EQ(tga->type, c.type);
    EXPECT_EQ(tga->pixelDepth, c.depth);
    EXPECT_EQ(tga->width, test::kPatternWidth);
    EXPECT_EQ(tga->height, test::kPatternHeight);
    EXPECT_EQ(tga->flipped, 0);  // the top-first file had its rows reversed
    // depth / 8 gives the channel count: 24 gives 3, 32 gives 4 and 8 gives 1.
    EXPECT_EQ(pixelsOf(*tga), patternRows(c.depth / 8, c.bottomFirst));
  }
}

TEST(TGA, SixteenBitPixelsStayAsStored) {
  const TgaPtr tga = load(test::readImageFixture("rgb16.tga"));
  ASSERT_EQ(tga->status, kite::TGA_OK);
  // Each 16-bit pixel is expected as two bytes, the row counted from the bottom and then x,
  // exactly as written in the file.
  Bytes expected;
  for (int row = 0; row < test::kPatternHeight; ++row) {
    for (int x = 0; x < test::kPatternWidth; ++x) {
      expected.push_back(uint8_t(test::kPatternHeight - 1 - row));
      expected.push_back(uint8_t(x));
    }
  }
  EXPECT_EQ(pixelsOf(*tga), expected);
}

TEST(TGA, RunLengthPacketsRepeatAndCopy) {
  const Bytes file = test::readImageFixture("rle32.tga");
  const TgaPtr tga = load(file);
  ASSERT_EQ(tga->status, kite::TGA_OK);
  Bytes expected;
  for (int row = 0; row < test::kPatternHeight; ++row) {
    const int y = test::kPatternHeight - 1 - row;
    for (int x = 0; x < test::kPatternWidth; ++x) {
      // Even rows are one repeated colour and odd rows follow the pattern, so the file needs both
      // repeating and copying packets to decode right.
      const auto p = y % 2 == 0 ? std::array<int, 4>{10, 20, 30, 40} : test::rgbaPattern(x, y);
      for (int v : p) expected.push_back(uint8_t(v));
    }
  }
  EXPECT_EQ(pixelsOf(*tga), expected);
}

// Found before the pixel buffer is made: no buffer is left in the record.
TEST(TGA, DataEndingEarlyIsAReadingError) {
  for (const char* name : {"rle32.tga", "magick_rle.tga", "rgb24.tga", "grey8.tga"}) {
    const Bytes file = test::readImageFixture(name);
    // The cuts keep the bare 18-byte header, one byte of data, half the file, and all but the last
    // byte.
    for (size_t keep : {size_t(18), size_t(19), file.size() / 2, file.size() - 1}) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
      const TgaPtr tga = load(Bytes(file.begin(), file.begin() + keep));
      ASSERT_TRUE(tga);
      EXPECT_EQ(tga->status, kite::TGA_ERROR_READING_FILE);
      EXPECT_EQ(tga->imageData, nullptr);
    }
  }
}

TEST(TGA, RefusedHeaders) {
  const Bytes good = test::readImageFixture("rgb24.tga");
  // Copies the good file with one header byte changed: offset 2 is the image type, 13 the high
  // byte of the width, 14 the low byte of the height and 16 the depth.
  const auto withByte = [&](size_t offset, uint8_t value) {
    Bytes b = good;
    b[offset] = value;
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    int status;
  };
  const Case cases[] = {
      {"17 bytes", Bytes(good.begin(), good.begin() + 17), kite::TGA_ERROR_MEMORY},
      {"colour-mapped", withByte(2, 1), kite::TGA_ERROR_INDEXED_COLOR},
      {"run-length grey", withByte(2, 11), kite::TGA_ERROR_COMPRESSED_FILE},
      {"depth 15", withByte(16, 15), kite::TGA_ERROR_COMPRESSED_FILE},
      {"depth 0", withByte(16, 0), kite::TGA_ERROR_COMPRESSED_FILE},
      {"negative width", withByte(13, 0x80), kite::TGA_ERROR_MEMORY},
      {"zero height", withByte(14, 0), kite::TGA_ERROR_MEMORY},
      {"32767 x 32767", test::readImageFixture("huge/huge.tga"), kite::TGA_ERROR_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TgaPtr tga = load(c.bytes);
    ASSERT_TRUE(tga);
    EXPECT_EQ(tga->status, c.status);
    EXPECT_EQ(tga->imageData, nullptr);
  }
  // A null buffer gives no record at all, whereas each refusal above still returns a record that
  // carries a status.
  EXPECT_EQ(kite::tgaLoadBuffer(nullptr, 100), nullptr);
}

TEST(TGA, LoadsFilesThroughTheFileLayer) {
  const TgaPtr tga(kite::tgaLoad(test::sourcePath("tests/fixtures/images/grey8.tga").c_str()));
  ASSERT_TRUE(tga);
  EXPECT_EQ(tga->status, kite::TGA_OK);
  EXPECT_EQ(pixelsOf(*tga), patternRows(1));
  // A missing file yields no record, and passing null to tgaDestroy must not crash.
  EXPECT_EQ(kite::tgaLoad(test::sourcePath("tests/fixtures/images/missing.tga").c_str()), nullptr);
  kite::tgaDestroy(nullptr);
}

}  // namespace
