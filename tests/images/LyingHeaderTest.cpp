// Small files whose headers claim pictures far bigger than their data: each reader must
// refuse them from what the data can hold, before it allocates the claimed size (the
// allocation probe measures the largest allocation made during the load), and data cut
// short or corrupt must fail rather than decode as a whole picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "images/ImageFixtures.h"
#include "kite/platform/Image.h"
#include "kite/platform/image/ImageReaders.h"
#include "kite/platform/image/TGA.h"
#include "support/AllocationProbe.h"

namespace {

using kite::DecodedImage;
using test::Bytes;

// Every load here stays far below this; the headers claim 64 MiB and more.
constexpr size_t kSmallAllocation = size_t(4) << 20;

// colour.jpg (483 bytes) with its frame size patched.
Bytes jpegClaiming(uint16_t width, uint16_t height) {
  Bytes jpeg = test::readImageFixture("colour.jpg");
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = uint8_t(height >> 8);
      jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8);
      jpeg[i + 8] = uint8_t(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "colour.jpg has no baseline frame header";
  return jpeg;
}

// An 18-byte TGA header followed by `body`.
Bytes tgaClaiming(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, Bytes body) {
  Bytes tga(18, 0);
  tga[2] = type;
  tga[12] = uint8_t(width);
  tga[13] = uint8_t(width >> 8);
  tga[14] = uint8_t(height);
  tga[15] = uint8_t(height >> 8);
  tga[16] = depth;
  tga.insert(tga.end(), body.begin(), body.end());
  return tga;
}

// A "CCZ!" header declaring `length` bytes over `body`.
Bytes cczClaiming(uint32_t length, Bytes body) {
  Bytes ccz = {'C', 'C', 'Z', '!', 0, 0, 0, 2, 0, 0, 0, 0};
  for (int shift : {24, 16, 8, 0}) ccz.push_back(uint8_t(length >> shift));
  ccz.insert(ccz.end(), body.begin(), body.end());
  return ccz;
}

void appendLittle(Bytes& bytes, uint32_t value, int length) {
  for (int i = 0; i < length; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

void appendBig32(Bytes& bytes, uint32_t value) {
  for (int shift : {24, 16, 8, 0}) bytes.push_back(uint8_t(value >> shift));
}

// A lossless WebP header of 8192 x 8192 whose chunk declares `declared` bytes; 25 bytes.
Bytes webpClaiming(uint32_t declared) {
  Bytes webp = {'R', 'I', 'F', 'F'};
  appendLittle(webp, 4 + 8 + declared, 4);
  webp.insert(webp.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  appendLittle(webp, declared, 4);
  webp.push_back(0x2F);
  appendLittle(webp, 8191 | 8191u << 14, 4);  // width - 1, height - 1, no alpha, version 0
  return webp;
}

// An 8192 x 8192 RGBA PNG whose only IDAT chunk holds `idat`.
Bytes pngClaiming(const Bytes& idat) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&png](const char* type, const Bytes& body) {
    appendBig32(png, uint32_t(body.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    appendBig32(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
  };
  Bytes header;
  appendBig32(header, 8192);
  appendBig32(header, 8192);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return png;
}

// A little-endian grey TIFF of 8192 x 8192, deflated, in one strip of 8 bytes.
Bytes tiffClaiming() {
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const uint32_t entries[][3] = {
      {256, 4, 8192}, {257, 4, 8192}, {258, 3, 8},
      {259, 3, 8},    {262, 3, 1},    {273, 4, 8 + 2 + 9 * 12 + 4},
      {277, 3, 1},    {278, 4, 8192}, {279, 4, 8},
  };
  appendLittle(tiff, 9, 2);
  for (const auto& entry : entries) {
    appendLittle(tiff, entry[0], 2);
    appendLittle(tiff, entry[1], 2);
    appendLittle(tiff, 1, 4);
    appendLittle(tiff, entry[2], 4);
  }
  appendLittle(tiff, 0, 4);
  tiff.insert(tiff.end(), 8, 0x80);
  return tiff;
}

bool loadsAsImage(const Bytes& bytes) {
  auto* image = new kite::Image();
  ::testing::internal::CaptureStdout();
  const bool ok = image->initWithImageData(bytes.data(), ssize_t(bytes.size()));
  ::testing::internal::GetCapturedStdout();
  image->release();
  return ok;
}

TEST(LyingHeaders, RefusedBeforeTheClaimedSizeIsAllocated) {
  using Reader = std::function<bool(const Bytes&, std::string* error)>;
  const Reader jpeg = [](const Bytes& b, std::string* error) {
    DecodedImage out;
    const bool ok = kite::readJPEGData(b.data(), b.size(), out);
    *error = out.error;
    return ok;
  };
  const Reader tga = [](const Bytes& b, std::string* error) {
    kite::tImageTGA* info = kite::tgaLoadBuffer(b.data(), long(b.size()));
    const bool refused = info->status == kite::TGA_ERROR_READING_FILE && !info->imageData;
    *error = refused ? "pixel data missing" : "";
    kite::tgaDestroy(info);
    return !refused;
  };
  auto decoder = [](bool (*read)(const unsigned char*, size_t, DecodedImage&)) {
    return Reader([read](const Bytes& b, std::string* error) {
      DecodedImage out;
      const bool ok = read(b.data(), b.size(), out);
      *error = out.error;
      return ok;
    });
  };
  const Reader webp = decoder(kite::readWebPData);
  const Reader png = decoder(kite::readPNGData);
  const Reader tiff = decoder(kite::readTIFFData);
  const Reader image = [](const Bytes& b, std::string* error) {
    *error = "";
    return loadsAsImage(b);
  };
  struct Case {
    const char* what;
    Bytes bytes;
    Reader read;
    const char* error;  // part of the reader's reason
  };
  const Case cases[] = {
      // 243 MB of RGB, within the image limits, in 483 bytes.
      {"colour.jpg as 9000 x 9000", jpegClaiming(9000, 9000), jpeg, "cannot hold"},
      {"colour.jpg as 9000 x 9000, through Image", jpegClaiming(9000, 9000), image, ""},
      // 8192 x 8192 x 4 bytes = 256 MiB.
      {"18-byte TGA", tgaClaiming(2, 32, 8192, 8192, {}), tga, "pixel data missing"},
      {"18-byte grey TGA", tgaClaiming(3, 8, 8192, 8192, {}), tga, "pixel data missing"},
      {"run-length TGA of one packet", tgaClaiming(10, 32, 8192, 8192, {0xFF, 1, 2, 3, 4}), tga,
       "pixel data missing"},
      {"run-length TGA through Image", tgaClaiming(10, 32, 8192, 8192, {0xFF, 1, 2, 3, 4}), image,
       ""},
      {"16-byte CCZ of 256 MiB", cczClaiming(256u << 20, {}), image, ""},
      {"CCZ of 256 MiB over a tiny body", cczClaiming(256u << 20, {0x78, 0x9C, 0x03, 0x00}), image,
       ""},
      {"25-byte WebP header", webpClaiming(1000), webp, "shorter than its container"},
      {"25-byte WebP header, through Image", webpClaiming(1000), image, ""},
      // An empty zlib stream cannot inflate to 256 MiB of rows.
      {"PNG of one tiny IDAT", pngClaiming({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}), png,
       "more than its image data can hold"},
      {"TIFF of one 8-byte strip", tiffClaiming(), tiff, "less image data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    test::AllocationProbe probe;
    EXPECT_FALSE(c.read(c.bytes, &error));
    const size_t largest = probe.largest();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (test::AllocationProbe::available()) {
      EXPECT_LT(largest, kSmallAllocation);
    }
  }
  if (!test::AllocationProbe::available()) {
    GTEST_SKIP() << "allocation sizes are measured in the sanitizer build only";
  }
}

TEST(LyingHeaders, JpegDataCutShortOrCorruptFails) {
  const Bytes whole = test::readImageFixture("colour.jpg");
  // The entropy-coded data begins after the start-of-scan segment.
  size_t scan = 0;
  for (size_t i = 0; i + 3 < whole.size(); ++i) {
    if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scan = i + 2 + (whole[i + 2] << 8 | whole[i + 3]);
  }
  ASSERT_GT(scan, 0u);
  ASSERT_LT(scan + 40, whole.size());

  // Cut in the middle of the scan and closed with an end-of-image marker: the library
  // warns that the data segment ended early and pads the rest.
  Bytes cutAndClosed(whole.begin(), whole.begin() + ptrdiff_t(scan + (whole.size() - scan) / 2));
  cutAndClosed.insert(cutAndClosed.end(), {0xFF, 0xD9});
  // Cut with no end marker at all.
  const Bytes cut(whole.begin(), whole.end() - 40);
  // Bytes that are not a marker standing between the scan and the end marker.
  Bytes extraneous = whole;
  extraneous.insert(extraneous.end() - 2, {0x12, 0x34, 0x56});

  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  const Case cases[] = {
      {"cut and closed with an end marker", cutAndClosed, "premature end of data segment"},
      {"cut", cut, "Premature end of JPEG file"},
      {"extraneous bytes before the end marker", extraneous, "extraneous bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedImage out;
    EXPECT_FALSE(kite::readJPEGData(c.bytes.data(), c.bytes.size(), out));
    EXPECT_NE(out.error.find(c.error), std::string::npos) << out.error;
    EXPECT_FALSE(out.data);
    EXPECT_FALSE(loadsAsImage(c.bytes));
  }

  DecodedImage good;
  ASSERT_TRUE(kite::readJPEGData(whole.data(), whole.size(), good)) << good.error;
  EXPECT_EQ(good.width, test::kPatternWidth);
  EXPECT_EQ(good.dataLen, test::kPatternWidth * test::kPatternHeight * 3);
}

}  // namespace
