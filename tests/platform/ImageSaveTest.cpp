/*
 * Tests Image::saveToFile by writing into a fresh writable folder and decoding the files with
 * libpng and libjpeg directly, then comparing against the pixels supplied. PixelImage builds
 * images in any pixel layout without going through a decoder. DecodedFile holds what the readers
 * return. isPng and isJpeg check leading bytes to see which encoder the file name chose.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>  // before jpeglib.h, which needs FILE and size_t
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "kite/platform/Image.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using kite::Image;

// An image holding given pixels in a given layout, as a decoder would leave it.
class PixelImage : public Image {
 public:
  // Fills Image's protected fields directly, copying the pixels into a malloc'd buffer. Callers
  // pass exactly width × height × bytes-per-pixel bytes for the format.
  PixelImage(PixelFormat format, int width, int height, std::vector<unsigned char> pixels,
             bool preMulti = false) {
    _renderFormat = format;
    _width = width;
    _height = height;
    _preMulti = preMulti;
    _dataLen = static_cast<ssize_t>(pixels.size());
    _data = static_cast<unsigned char*>(std::malloc(pixels.size()));
    std::memcpy(_data, pixels.data(), pixels.size());
  }
};

// Rows are tightly packed, width × channels bytes each, and channels counts as stored in the file.
struct DecodedFile {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<unsigned char> pixels;
};

// Reads a PNG file with libpng as it is stored, without conversions.
bool readPngFile(const std::string& path, DecodedFile& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this must be set before any read call. The
  // result is then false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = int(png_get_image_width(png, info));
  out.height = int(png_get_image_height(png, info));
  // No transforms are requested, so channels and rows are exactly as stored: 3 for RGB, 4 for
  // RGBA.
  out.channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // For the 3 × 2 RGBA file, rowBytes is 12 and the buffer is 24 bytes, the same size as kRgba.
  out.pixels.resize(rowBytes * size_t(out.height));
  for (int y = 0; y < out.height; ++y) png_read_row(png, &out.pixels[rowBytes * y], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  // Only 8-bit files count as readable, because the comparisons assume one byte per channel.
  return depth == 8;
}

bool readJpegFile(const std::string& path, DecodedFile& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  // libjpeg's standard error manager ends the process on a fatal error, so only a missing file
  // makes this return false.
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  out.channels = cinfo.output_components;
  const size_t rowBytes = size_t(out.width) * size_t(out.channels);
  out.pixels.resize(rowBytes * size_t(out.height));
  // Each call decodes one scanline into its own row and advances output_scanline.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out.pixels[rowBytes * cinfo.output_scanline];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return true;
}

std::vector<unsigned char> firstBytes(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
  // Trimming to the bytes actually read makes a short file compare unequal instead of matching
  // zero padding.
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

bool isPng(const std::string& path) {
  // The standard eight-byte PNG signature.
  const std::vector<unsigned char> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return firstBytes(path, 8) == signature;
}

bool isJpeg(const std::string& path) {
  const auto bytes = firstBytes(path, 3);
  // A JPEG starts with the start-of-image marker FF D8, followed by the 0xFF of the next marker.
  return bytes.size() == 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// 3 × 2 RGBA pixels with distinct colours and alphas.
const std::vector<unsigned char> kRgba = {
    255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 200, 100, 50, 255, 1, 2, 3, 4,
};

class ImageSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = test::scratchDir();
    // Images are saved inside the writable folder only.
    kite::FileUtilsLinux::setWritablePath(_dir.string());
  }
  // The path is reset so later tests do not write into this test's scratch folder.
  void TearDown() override { kite::FileUtilsLinux::setWritablePath(""); }
  std::string path(const std::string& name) const { return (_dir / name).string(); }

  fs::path _dir;
};

TEST_F(ImageSaving, RgbaToPngKeepsAlphaUnlessAskedForRgb) {
  Image image;
  // 24 bytes for 3 × 2 pixels gives 4 bytes per pixel, so the format is inferred as RGBA8888.
  ASSERT_TRUE(image.initWithRawData(kRgba.data(), ssize_t(kRgba.size()), 3, 2, 8));
  EXPECT_EQ(image.getRenderFormat(), Image::PixelFormat::RGBA8888);
  EXPECT_TRUE(image.hasAlpha());
  EXPECT_EQ(image.getBitPerPixel(), 32);

  ASSERT_TRUE(image.saveToFile(path("rgba.png"), false));
  DecodedFile rgba;
  ASSERT_TRUE(readPngFile(path("rgba.png"), rgba));
  EXPECT_EQ(rgba.width, 3);
  EXPECT_EQ(rgba.height, 2);
  EXPECT_EQ(rgba.channels, 4);
  EXPECT_EQ(rgba.pixels, kRgba);

  // true drops alpha: pixel 1 (0, 255, 0, 128) is stored as (0, 255, 0).
  ASSERT_TRUE(image.saveToFile(path("rgb.png"), true));
  DecodedFile rgb;
  ASSERT_TRUE(readPngFile(path("rgb.png"), rgb));
  EXPECT_EQ(rgb.channels, 3);
  ASSERT_EQ(rgb.pixels.size(), 18u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(0, std::memcmp(&rgb.pixels[i * 3], &kRgba[i * 4], 3)) << "pixel " << i;
  }
}

TEST_F(ImageSaving, AnRgbImageIsWrittenFromItsOwnPixels) {
  const std::vector<unsigned char> rgbPixels = {9, 8, 7, 6, 5, 4, 3, 2, 1, 250, 251, 252};
  // 2 × 2 RGB888 is 12 bytes. It has no alpha, so the file has 3 channels even though alpha is not
  // dropped.
  PixelImage image(Image::PixelFormat::RGB888, 2, 2, rgbPixels);
  EXPECT_FALSE(image.hasAlpha());
  ASSERT_TRUE(image.saveToFile(path("rgb.png"), false));
  DecodedFile read;
  ASSERT_TRUE(readPngFile(path("rgb.png"), read));
  EXPECT_EQ(read.channels, 3);
  EXPECT_EQ(read.pixels, rgbPixels);
}

TEST_F(ImageSaving, PremultipliedPixelsAreStoredWithStraightAlpha) {
  // Half-transparent white, premultiplied: 128, 128, 128, 128.
  const std::vector<unsigned char> premultiplied = {128, 128, 128, 128, 0, 0, 0, 0};
  // Un-premultiplying gives 128 × 255 / 128 = 255 per colour. A pixel with alpha 0 stays all
  // zeros.
  PixelImage image(Image::PixelFormat::RGBA8888, 2, 1, premultiplied, true);
  ASSERT_TRUE(image.saveToFile(path("straight.png"), false));
  DecodedFile read;
  ASSERT_TRUE(readPngFile(path("straight.png"), read));
  const std::vector<unsigned char> straight = {255, 255, 255, 128, 0, 0, 0, 0};
  EXPECT_EQ(read.pixels, straight);
}

TEST_F(ImageSaving, TheNameDecidesTheFormat) {
  Image image;
  ASSERT_TRUE(image.initWithRawData(kRgba.data(), ssize_t(kRgba.size()), 3, 2, 8));
  // The name match is case-sensitive and not tied to the end of the name: "upper.PNG" is written
  // as JPEG, "a.png.tmp" as PNG, and the one-argument call writes photo.jpg as JPEG.
  ASSERT_TRUE(image.saveToFile(path("upper.PNG"), false));
  EXPECT_TRUE(isJpeg(path("upper.PNG")));
  ASSERT_TRUE(image.saveToFile(path("a.png.tmp"), false));
  EXPECT_TRUE(isPng(path("a.png.tmp")));
  ASSERT_TRUE(image.saveToFile(path("photo.jpg")));
  EXPECT_TRUE(isJpeg(path("photo.jpg")));
}

TEST_F(ImageSaving, JpegRoundTripDropsAlphaAndKeepsColours) {
  // 16 × 16 in four flat quarters, so that compression barely shifts the colours.
  const int size = 16;
  // Quarter index is (y / 8) × 2 + x / 8. For example, x = 10, y = 3 gives 1, which is green.
  // Alpha 77 is dropped by JPEG, and colours may drift by up to 4.
  const unsigned char quarters[4][3] = {
      {200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};
  std::vector<unsigned char> pixels;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const unsigned char* c = quarters[(y / 8) * 2 + x / 8];
      pixels.insert(pixels.end(), {c[0], c[1], c[2], 77});
    }
  }
  Image image;
  ASSERT_TRUE(image.initWithRawData(pixels.data(), ssize_t(pixels.size()), size, size, 8));
  ASSERT_TRUE(image.saveToFile(path("quarters.jpg"), false));
  DecodedFile read;
  ASSERT_TRUE(readJpegFile(path("quarters.jpg"), read));
  ASSERT_EQ(read.width, size);
  ASSERT_EQ(read.height, size);
  ASSERT_EQ(read.channels, 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const unsigned char* want = quarters[(y / 8) * 2 + x / 8];
      const unsigned char* got = &read.pixels[(size_t(y) * size + x) * 3];
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], want[c], 4) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(ImageSaving, AFailedWriteIsReported) {
  Image image;
  ASSERT_TRUE(image.initWithRawData(kRgba.data(), ssize_t(kRgba.size()), 3, 2, 8));
  // Missing folders are not created, and the save fails for both formats.
  EXPECT_FALSE(image.saveToFile(path("missing/folder/shot.png"), false));
  EXPECT_FALSE(image.saveToFile(path("missing/folder/shot.jpg"), false));
  EXPECT_FALSE(fs::exists(_dir / "missing"));

  // A file in the way is replaced only by a complete new one.
  std::ofstream(path("old.png")) << "old";
  // The text file already at this path ends up as a valid PNG.
  ASSERT_TRUE(image.saveToFile(path("old.png"), false));
  EXPECT_TRUE(isPng(path("old.png")));
}

TEST_F(ImageSaving, ImagesWithoutPixelsOrOfOtherLayoutsAreRefused) {
  Image empty;
  // An image with no pixels writes nothing and leaves no file behind. Zero-length raw data is
  // refused at initialisation.
  EXPECT_FALSE(empty.saveToFile(path("empty.png")));
  EXPECT_FALSE(fs::exists(path("empty.png")));
  EXPECT_FALSE(empty.initWithRawData(kRgba.data(), 0, 0, 2, 8));

  // One byte per pixel cannot be read as RGB.
  PixelImage grey(Image::PixelFormat::I8, 2, 2, {1, 2, 3, 4});
  EXPECT_FALSE(grey.saveToFile(path("grey.png")));
  EXPECT_FALSE(grey.saveToFile(path("grey.jpg")));
}

}  // namespace
