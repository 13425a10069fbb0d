// kite::Image decoding every file format into the pixels the fixture script encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "images/ImageFixtures.h"
#include "kite/base/Configuration.h"
#include "kite/platform/Image.h"
#include "support/HeadlessGLTest.h"
#include "support/SourcePath.h"

namespace {

using kite::Image;
using Format = Image::Format;
using PixelFormat = Image::PixelFormat;
using test::Bytes;

// An image released at the end of the test.
struct ImageRef {
  // Each ImageRef makes a fresh image and hands it back through release() in its destructor. The
  // release still happens when an ASSERT leaves the test early.
  Image* image = new Image();
  ~ImageRef() { image->release(); }
  Image* operator->() const { return image; }
};

// The file-layer test compares getFilePath() with a second call to this function, so the path
// passed in and the one expected are built the same way.
std::string fixturePath(const std::string& name) {
  return test::sourcePath("tests/fixtures/images/") + name;
}

// The vector size is cast to the signed length that initWithImageData takes. The returned bool is
// the only success signal; after a failure the tests also check that getData() is null.
bool load(Image* image, const Bytes& bytes) {
  return image->initWithImageData(bytes.data(), ssize_t(bytes.size()));
}

// The expected value of channel c at (x, y), for pictures stored top row first.
using Expected = std::function<int(int x, int y, int c)>;

int straight(int x, int y, int c) { return test::rgbaPattern(x, y)[c]; }
// Colour channels are scaled by alpha and rounded to nearest. For pixel (10, 0), red is 190 and
// alpha is 165, so (190 * 165 + 127) / 255 = 31477 / 255 = 123.
int premultiplied(int x, int y, int c) {
  const auto p = test::rgbaPattern(x, y);
  return c == 3 ? p[3] : (p[c] * p[3] + 127) / 255;
}
// Alpha is fixed at 255, for a TIFF without alpha that still comes back as premultiplied RGBA8888.
int opaque(int x, int y, int c) { return c == 3 ? 255 : straight(x, y, c); }
int grey(int x, int y, int) { return test::greyPattern(x, y); }
// Channel 0 is the grey pattern and channel 1 is the RGBA pattern's alpha: the two bytes of AI88.
int greyAlpha(int x, int y, int c) { return c == 0 ? grey(x, y, 0) : straight(x, y, 3); }
// TGA rows come out bottom first.
Expected bottomFirst(Expected e) {
  // Flips the row index. With 9 rows, data row 0 is checked against pattern row 8.
  return [e](int x, int y, int c) { return e(x, test::kPatternHeight - 1 - y, c); };
}

// channels is the number of bytes per pixel in getData(). tolerance is the largest allowed
// absolute difference of any single channel from expected.
struct Case {
  const char* file;
  Format format;
  PixelFormat renderFormat;
  int channels;
  bool preMulti;
  Expected expected;
  int tolerance;
};

TEST(ImageDecoding, EveryFormatGivesTheEncodedPixels) {
  const Case cases[] = {
      {"rgba.png", Format::PNG, PixelFormat::RGBA8888, 4, false, straight, 0},
      {"interlaced.png", Format::PNG, PixelFormat::RGBA8888, 4, false, straight, 0},
      {"rgb.png", Format::PNG, PixelFormat::RGB888, 3, false, straight, 0},
      {"palette_trns.png", Format::PNG, PixelFormat::RGBA8888, 4, false, straight, 0},
      {"grey16.png", Format::PNG, PixelFormat::I8, 1, false, grey, 0},
      {"grey_alpha.png", Format::PNG, PixelFormat::AI88, 2, false, greyAlpha, 0},
      {"grey2.png", Format::PNG, PixelFormat::I8, 1, false,
       [](int x, int y, int) { return (x + y) % 4 * 85; }, 0},
      {"rgba.png.gz", Format::PNG, PixelFormat::RGBA8888, 4, false, straight, 0},
      {"rgba.png.ccz", Format::PNG, PixelFormat::RGBA8888, 4, false, straight, 0},
      // Quality 100 without chroma subsampling: within a few steps.
      {"colour.jpg", Format::JPG, PixelFormat::RGB888, 3, false, straight, 4},
      {"progressive.jpg", Format::JPG, PixelFormat::RGB888, 3, false, straight, 4},
      {"grey.jpg", Format::JPG, PixelFormat::I8, 1, false, grey, 4},
      // The TIFF library premultiplies alpha.
      {"rgba.tif", Format::TIFF, PixelFormat::RGBA8888, 4, true, premultiplied, 1},
      {"rgb_msb.tif", Format::TIFF, PixelFormat::RGBA8888, 4, true, opaque, 0},
      {"lossless.webp", Format::WEBP, PixelFormat::RGBA8888, 4, false, straight, 0},
      {"lossy.webp", Format::WEBP, PixelFormat::RGBA8888, 4, false, straight, 20},
      {"rgb24.tga", Format::TGA, PixelFormat::RGB888, 3, false, bottomFirst(straight), 0},
      {"rgba32_top.tga", Format::TGA, PixelFormat::RGBA8888, 4, false, bottomFirst(straight), 0},
      {"grey8.tga", Format::TGA, PixelFormat::I8, 1, false, bottomFirst(grey), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ImageRef image;
    ASSERT_TRUE(load(image.image, test::readImageFixture(c.file)));
    EXPECT_EQ(image->getFileType(), c.format);
    EXPECT_EQ(image->getRenderFormat(), c.renderFormat);
    EXPECT_EQ(image->isPremultipliedAlpha(), c.preMulti);
    // Every format here must answer true, even those whose isPremultipliedAlpha is false.
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    EXPECT_EQ(image->getNumberOfMipmaps(), 0);
    ASSERT_EQ(image->getWidth(), test::kPatternWidth);
    ASSERT_EQ(image->getHeight(), test::kPatternHeight);
    // Rows must be tightly packed with no padding: 13 * 9 * 3 = 351 bytes for RGB888.
    ASSERT_EQ(image->getDataLen(),
              ssize_t(test::kPatternWidth * test::kPatternHeight * c.channels));
    int worst = 0;
    for (int y = 0; y < test::kPatternHeight; ++y) {
      for (int x = 0; x < test::kPatternWidth; ++x) {
        // The offset has no row stride beyond width * channels. For RGBA, pixel (2, 1) starts at
        // (1 * 13 + 2) * 4 = 60.
        const unsigned char* p = image->getData() + (y * test::kPatternWidth + x) * c.channels;
        for (int ch = 0; ch < c.channels; ++ch) {
          // Only the worst channel over the whole image is kept, and one comparison against the
          // tolerance follows the loop.
          worst = std::max(worst, std::abs(p[ch] - c.expected(x, y, ch)));
        }
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(ImageDecoding, PixelFormatTableAnswers) {
  ImageRef rgba, grey, tga16;
  ASSERT_TRUE(load(rgba.image, test::readImageFixture("rgba.png")));
  ASSERT_TRUE(load(grey.image, test::readImageFixture("grey_alpha.png")));
  ASSERT_TRUE(load(tga16.image, test::readImageFixture("rgb16.tga")));
  EXPECT_TRUE(rgba->hasAlpha());
  EXPECT_EQ(rgba->getBitPerPixel(), 32);
  EXPECT_FALSE(rgba->isCompressed());
  EXPECT_TRUE(grey->hasAlpha());
  EXPECT_EQ(grey->getBitPerPixel(), 16);
  // A 16-bit TGA is reported as RGB5A1 and occupies 2 bytes per pixel: 13 * 9 * 2 = 234.
  EXPECT_EQ(tga16->getRenderFormat(), PixelFormat::RGB5A1);
  EXPECT_EQ(tga16->getDataLen(), test::kPatternWidth * test::kPatternHeight * 2);
  EXPECT_EQ(Image::getBitsPerPixelForFormat(PixelFormat::PVRTC4A), 4);
  // The table gives 0 bits per pixel for DXT1. That is why the CorruptImages length checks
  // multiply by bits per pixel only when it is above 0.
  EXPECT_EQ(Image::getBitsPerPixelForFormat(PixelFormat::S3TC_DXT1), 0);
}

TEST(ImageDecoding, FormatDetectionNeedsEnoughBytes) {
  const Bytes png = test::readImageFixture("rgba.png");
  struct Case {
    const char* what;
    Bytes bytes;
    Format detected;
  };
  const Case cases[] = {
      // The PNG test needs 9 bytes; 8 bytes of signature fall through to TGA.
      {"PNG signature alone", Bytes(png.begin(), png.begin() + 8), Format::UNKNOWN},
      {"5 bytes from FF D8", {0xFF, 0xD8, 0, 0, 0}, Format::JPG},
      {"4 bytes from FF D8", {0xFF, 0xD8, 0, 0}, Format::UNKNOWN},
      {"TIFF, big-endian", {'M', 'M', 0, 0x2A, 0, 0, 0, 8}, Format::TIFF},
      {"RIFF without WEBP",
       {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0},
       Format::UNKNOWN},
      {"DDS, 3 bytes", {'D', 'D', 'S'}, Format::S3TC},
      {"KTX, 4 bytes", {0xAB, 'K', 'T', 'X'}, Format::ATITC},
      {"PKM magic, 15 bytes",
       {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 8, 0, 8, 0, 8, 0},
       Format::UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageRef image;
    // Every case must fail to load, but the detected format is still recorded. The last two
    // assertions check that detection without pixels.
    EXPECT_FALSE(load(image.image, c.bytes));
    EXPECT_EQ(image->getFileType(), c.detected);
    EXPECT_EQ(image->getData(), nullptr);
  }
}

TEST(ImageDecoding, FailuresLogOneLineNamingTheFile) {
  struct Case {
    const char* file;
    size_t keep;  // bytes kept from the start of the file
    const char* reason;
  };
  const Case cases[] = {
      {"colour.jpg", 400, "Premature end of JPEG file"},
      {"rgba.png", 200, "pngReaderCallback failed"},
      {"rgba.tif", 300, ""},
      {"rle32.tga", 200, "TGA pixel data cut short"},
      {"lossless.webp", 40, "WebP data shorter than its container declares"},
      {"huge/huge.png", 0, "above the image limits"},
      {"huge/huge.jpg", 0, "above the image limits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes bytes = test::readImageFixture(c.file);
    // keep 0 means the whole file. It is used for the oversized fixtures, which are refused from
    // their headers.
    if (c.keep) bytes.resize(c.keep);
    // Each case's index in the array makes its temporary file name unique.
    const std::string path = ::testing::TempDir() + "image_fixture_" + std::to_string(&c - cases);
    {
      FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_TRUE(file);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
    ImageRef image;
    ::testing::internal::CaptureStdout();
    // This goes through the file path, unlike load(), because the log line must name the file.
    EXPECT_FALSE(image->initWithImageFile(path));
    const std::string output = ::testing::internal::GetCapturedStdout();
    // Exactly one newline: a failure writes a single line and nothing more.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("cannot load image " + path + ": "), std::string::npos) << output;
    // An empty reason is found at position 0. For the TIFF case, only the line count and the
    // prefix are checked.
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    EXPECT_EQ(image->getData(), nullptr);
    std::remove(path.c_str());
  }
}

TEST(ImageDecoding, FilesAreReadThroughTheFileLayer) {
  ImageRef image;
  ASSERT_TRUE(image->initWithImageFile(fixturePath("rgb.png")));
  EXPECT_EQ(image->getFilePath(), fixturePath("rgb.png"));
  EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGB888);

  ImageRef loader;
  // The thread-safe entry point must also record the path and decode the JPEG to I8.
  ASSERT_TRUE(loader->initWithImageFileThreadSafe(fixturePath("grey.jpg")));
  EXPECT_EQ(loader->getFilePath(), fixturePath("grey.jpg"));
  EXPECT_EQ(loader->getRenderFormat(), PixelFormat::I8);

  ImageRef missing;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(missing->initWithImageFile(fixturePath("missing.png")));
  // The log names a missing file by its path, followed by "the file is missing".
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("missing.png: the file is missing"),
            std::string::npos);
}

// The stream opens, the directory reads, but the strip lies past the end of the data.
TEST(ImageDecoding, ATiffWhoseRasterCannotBeReadFails) {
  Bytes tiff = test::readImageFixture("rgba.tif");
  // Byte 200 holds the low byte of the first directory's strip offset, which is 8.
  ASSERT_EQ(tiff[200], 8);  // the strip offset of the first directory
  // The two bytes become 0x10 and 0x27. Read low byte first, as the check of byte 200 implies, the
  // offset becomes 10000.
  tiff[200] = 0x10;
  tiff[201] = 0x27;
  ImageRef image;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(load(image.image, tiff));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("a strip or tile beyond the end"),
            std::string::npos);
  EXPECT_EQ(image->getData(), nullptr);
  // The type is still TIFF after the failure, because detection happened before the raster read.
  EXPECT_EQ(image->getFileType(), Format::TIFF);
}

TEST(ImageDecoding, BrokenWrappersFail) {
  Bytes gz = test::readImageFixture("rgba.png.gz");
  // Inverts one byte in the middle of the compressed stream.
  gz[gz.size() / 2] ^= 0xFF;
  Bytes ccz = test::readImageFixture("rgba.png.ccz");
  ccz[15] += 1;  // declared length one byte longer than the stream
  for (const Bytes& bytes : {gz, ccz}) {
    ImageRef image;
    EXPECT_FALSE(load(image.image, bytes));
    EXPECT_EQ(image->getData(), nullptr);
  }
}

TEST(ImageDecoding, LoadingAgainReplacesOrDropsThePixels) {
  ImageRef image;
  ASSERT_TRUE(load(image.image, test::readImageFixture("dxt5_mips.dds")));
  // A second load on the same image must replace the DDS and its 5 mipmap levels completely.
  ASSERT_TRUE(load(image.image, test::readImageFixture("rgb.png")));
  EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGB888);
  EXPECT_EQ(image->getNumberOfMipmaps(), 0);
  ::testing::internal::CaptureStdout();
  // Twenty zero bytes fail to load, and the failure also drops the PNG pixels from before: data
  // becomes null and length 0.
  EXPECT_FALSE(load(image.image, Bytes(20, 0)));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(image->getData(), nullptr);
  EXPECT_EQ(image->getDataLen(), 0);
}

TEST(ImageDecoding, RawDataIsCopied) {
  const unsigned char pixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ImageRef image;
  EXPECT_FALSE(image->initWithRawData(pixels, sizeof pixels, 0, 2, 8, false));
  // The length given is 1, yet 16 bytes are stored and byte 15 reads back as 16. The stored length
  // follows 2 * 2 pixels at 4 bytes each.
  ASSERT_TRUE(image->initWithRawData(pixels, 1, 2, 2, 8, true));
  EXPECT_EQ(image->getDataLen(), 16);
  EXPECT_EQ(image->getData()[15], 16);
  EXPECT_TRUE(image->isPremultipliedAlpha());
  EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
}

// Without gathered GPU flags nothing compressed is sampled: every container is expanded.
TEST(ImageContainers, WithoutGPUFlagsEverythingIsExpanded) {
  // Dropping the configuration means no GPU flags have been gathered.
  kite::Configuration::destroyInstance();
  struct Case {
    const char* file;
    Format format;
    PixelFormat renderFormat;
    int levels;
  };
  // levels is 0 for the PKM, whose pixels are a single level with no mipmap list.
  const Case cases[] = {
      {"dxt5_mips.dds", Format::S3TC, PixelFormat::RGBA8888, 5},
      {"atc_interpolated.ktx", Format::ATITC, PixelFormat::RGBA8888, 4},
      {"etc1.pkm", Format::ETC, PixelFormat::RGB888, 0},
      {"rgba8888_v3_premultiplied.pvr", Format::PVR, PixelFormat::RGBA8888, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ImageRef image;
    ASSERT_TRUE(load(image.image, test::readImageFixture(c.file)));
    EXPECT_EQ(image->getFileType(), c.format);
    EXPECT_EQ(image->getRenderFormat(), c.renderFormat);
    ASSERT_EQ(image->getNumberOfMipmaps(), c.levels);
    // Each expanded level must lie inside the single pixel buffer.
    const unsigned char* end = image->getData() + image->getDataLen();
    for (int i = 0; i < c.levels; ++i) {
      const Image::MipmapInfo& level = image->getMipmaps()[i];
      EXPECT_GE(level.address, image->getData());
      EXPECT_LE(level.address + level.len, end);
    }
  }
  ImageRef pvrtc;
  // PVRTC is not expanded, so without the flags the load fails outright.
  EXPECT_FALSE(load(pvrtc.image, test::readImageFixture("pvrtc4_v2.pvr")));
}

class ImageContainersOnTheGPU : public test::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    if (IsSkipped()) return;
    // The configuration is recreated and then filled from this test's GL context, so no flags
    // carry over from earlier tests.
    kite::Configuration::destroyInstance();
    kite::Configuration::getInstance()->gatherGPUInfo();
  }
  void TearDown() override {
    // The flags are dropped before the context goes away, so tests that follow start with no GPU
    // flags.
    kite::Configuration::destroyInstance();
    HeadlessGLTest::TearDown();
  }
};

// The readers follow the flags read from the context: Mesa's software GPU samples S3TC but
// not ATITC or PVRTC.
TEST_F(ImageContainersOnTheGPU, CompressedLevelsStayCompressedWhereTheGPUSamplesThem) {
  kite::Configuration* configuration = kite::Configuration::getInstance();
  if (!configuration->supportsS3TC()) GTEST_SKIP() << "this GL samples no S3TC";

  const Bytes dds = test::readImageFixture("dxt5_mips.dds");
  ImageRef s3tc;
  ASSERT_TRUE(load(s3tc.image, dds));
  EXPECT_EQ(s3tc->getRenderFormat(), PixelFormat::S3TC_DXT5);
  ASSERT_EQ(s3tc->getNumberOfMipmaps(), 5);
  // DXT5 uses 16 bytes per 4 x 4 block. The 256 bytes of level 0 are 16 blocks, a 16 x 16 level,
  // so level 1 is 8 x 8: 4 blocks, 64 bytes.
  EXPECT_EQ(s3tc->getMipmaps()[1].address, s3tc->getData() + 256);
  EXPECT_EQ(s3tc->getMipmaps()[1].len, 64);
  // Level 1 is the file's bytes unchanged: the file's level 1 sits after the 128-byte header and
  // the 256 bytes of level 0.
  EXPECT_EQ(0, std::memcmp(s3tc->getMipmaps()[1].address, dds.data() + 128 + 256, 64));

  ImageRef atc;
  ASSERT_TRUE(load(atc.image, test::readImageFixture("atc_rgb.ktx")));
  EXPECT_EQ(atc->getRenderFormat(),
            configuration->supportsATITC() ? PixelFormat::ATC_RGB : PixelFormat::RGBA8888);

  ImageRef pvrtc;
  // A PVRTC file loads exactly when the context samples PVRTC.
  EXPECT_EQ(configuration->supportsPVRTC(),
            load(pvrtc.image, test::readImageFixture("pvrtc4_v2.pvr")));

  ImageRef v2;
  ASSERT_TRUE(load(v2.image, test::readImageFixture("rgba8888_v2.pvr")));
  // The v2 PVR is not premultiplied, and it keeps its 3 levels.
  EXPECT_FALSE(v2->hasPremultipliedAlpha());
  EXPECT_EQ(v2->getNumberOfMipmaps(), 3);
}

}  // namespace
