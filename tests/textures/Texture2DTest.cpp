// Texture2D: pixel conversions, uploads in every uncompressed format drawn and read back,
// text textures, premultiplied alpha and the upload's failures.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "TextureTestSupport.h"
#include "kite/base/Configuration.h"
#include "kite/platform/Image.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Texture2D.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color4B;
using kite::Image;
using kite::Texture2D;
using PixelFormat = Texture2D::PixelFormat;

// Released at the end of the test.
template <class T>
struct Owned {
  T* object;
  // With no argument it makes a fresh object, so `Owned<Texture2D> t;` both creates the object and
  // releases it when the scope ends; given an object, it takes over one reference to it.
  explicit Owned(T* o = new T()) : object(o) {}
  ~Owned() { object->release(); }
  T* operator->() const { return object; }
  T* get() const { return object; }
};

// Two lowercase hex digits per byte in memory order, so the little-endian word 0xCB26 reads
// "26cb"; the buffer holds the two digits and the terminator.
std::string hex(const unsigned char* data, size_t length) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    text += byte;
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// Conversions, on the CPU.

struct ConversionCase {
  // The format the single pixel is given in.
  PixelFormat from;
  std::vector<unsigned char> pixel;
  // The format asked for.
  PixelFormat to;
  // What convertDataToFormat must report, which differs from `to` for the pairs it does not serve.
  PixelFormat reached;
  std::string expected;  // hex bytes; 16-bit words little-endian
};

TEST(TextureConversion, EveryServedPairAndTheUnservedOnes) {
  // RGBA (200, 100, 50, 128): grey (299·200 + 587·100 + 114·50 + 500) / 1000 = 124.
  const std::vector<unsigned char> rgba = {200, 100, 50, 128};
  const std::vector<unsigned char> rgb = {200, 100, 50};
  const std::vector<unsigned char> grey = {77};
  const std::vector<unsigned char> greyAlpha = {77, 200};
  // The 16-bit results keep the top bits of each channel. For RGBA4444, 200 >> 4 = 12, 100 >> 4 =
  // 6, 50 >> 4 = 3 and 128 >> 4 = 8 give 0xC638, and from RGB888 the alpha is 15, giving 0xC63F.
  // Grey 77 is 0x4D, which is 4 in each colour nibble, so I8 gives 0x444F and AI88, whose alpha
  // 200 >> 4 is 12, gives 0x444C. In RGB5A1, both 128 and 200 set the alpha bit.
  const ConversionCase cases[] = {
      {PixelFormat::RGBA8888, rgba, PixelFormat::RGB888, PixelFormat::RGB888, "c86432"},
      // (25 << 11) | (25 << 5) | 6 = 0xCB26
      {PixelFormat::RGBA8888, rgba, PixelFormat::RGB565, PixelFormat::RGB565, "26cb"},
      {PixelFormat::RGBA8888, rgba, PixelFormat::A8, PixelFormat::A8, "80"},
      {PixelFormat::RGBA8888, rgba, PixelFormat::I8, PixelFormat::I8, "7c"},
      {PixelFormat::RGBA8888, rgba, PixelFormat::AI88, PixelFormat::AI88, "7c80"},
      // 0xC638
      {PixelFormat::RGBA8888, rgba, PixelFormat::RGBA4444, PixelFormat::RGBA4444, "38c6"},
      // (25 << 11) | (12 << 6) | (6 << 1) | 1 = 0xCB0D
      {PixelFormat::RGBA8888, rgba, PixelFormat::RGB5A1, PixelFormat::RGB5A1, "0dcb"},
      {PixelFormat::RGB888, rgb, PixelFormat::RGBA8888, PixelFormat::RGBA8888, "c86432ff"},
      {PixelFormat::RGB888, rgb, PixelFormat::RGB565, PixelFormat::RGB565, "26cb"},
      {PixelFormat::RGB888, rgb, PixelFormat::I8, PixelFormat::I8, "7c"},
      {PixelFormat::RGB888, rgb, PixelFormat::AI88, PixelFormat::AI88, "7cff"},
      {PixelFormat::RGB888, rgb, PixelFormat::RGBA4444, PixelFormat::RGBA4444, "3fc6"},
      {PixelFormat::RGB888, rgb, PixelFormat::RGB5A1, PixelFormat::RGB5A1, "0dcb"},
      {PixelFormat::I8, grey, PixelFormat::RGBA8888, PixelFormat::RGBA8888, "4d4d4dff"},
      {PixelFormat::I8, grey, PixelFormat::RGB888, PixelFormat::RGB888, "4d4d4d"},
      // (9 << 11) | (19 << 5) | 9 = 0x4A69
      {PixelFormat::I8, grey, PixelFormat::RGB565, PixelFormat::RGB565, "694a"},
      {PixelFormat::I8, grey, PixelFormat::AI88, PixelFormat::AI88, "4dff"},
      {PixelFormat::I8, grey, PixelFormat::RGBA4444, PixelFormat::RGBA4444, "4f44"},
      // (9 << 11) | (9 << 6) | (9 << 1) | 1 = 0x4A53
      {PixelFormat::I8, grey, PixelFormat::RGB5A1, PixelFormat::RGB5A1, "534a"},
      {PixelFormat::AI88, greyAlpha, PixelFormat::RGBA8888, PixelFormat::RGBA8888, "4d4d4dc8"},
      {PixelFormat::AI88, greyAlpha, PixelFormat::RGB888, PixelFormat::RGB888, "4d4d4d"},
      {PixelFormat::AI88, greyAlpha, PixelFormat::RGB565, PixelFormat::RGB565, "694a"},
      {PixelFormat::AI88, greyAlpha, PixelFormat::A8, PixelFormat::A8, "c8"},
      {PixelFormat::AI88, greyAlpha, PixelFormat::I8, PixelFormat::I8, "4d"},
      {PixelFormat::AI88, greyAlpha, PixelFormat::RGBA4444, PixelFormat::RGBA4444, "4c44"},
      {PixelFormat::AI88, greyAlpha, PixelFormat::RGB5A1, PixelFormat::RGB5A1, "534a"},
      // Not served: the source comes back as it is.
      {PixelFormat::RGB888, rgb, PixelFormat::A8, PixelFormat::RGB888, "c86432"},
      {PixelFormat::I8, grey, PixelFormat::A8, PixelFormat::I8, "4d"},
      {PixelFormat::RGBA8888, rgba, PixelFormat::AUTO, PixelFormat::RGBA8888, "c8643280"},
      {PixelFormat::RGBA8888, rgba, PixelFormat::BGRA8888, PixelFormat::RGBA8888, "c8643280"},
      {PixelFormat::RGB565, {0x26, 0xcb}, PixelFormat::RGBA8888, PixelFormat::RGB565, "26cb"},
  };
  for (const ConversionCase& c : cases) {
    // Both formats as numbers, to label a failing case.
    SCOPED_TRACE(int(c.from));
    SCOPED_TRACE(int(c.to));
    // Three equal pixels: every output pixel comes from its own input pixel.
    std::vector<unsigned char> input;
    for (int i = 0; i < 3; ++i) input.insert(input.end(), c.pixel.begin(), c.pixel.end());
    unsigned char* out = nullptr;
    ssize_t outLen = 0;
    const PixelFormat reached = Texture2D::convertDataToFormat(input.data(), ssize_t(input.size()),
                                                               c.from, c.to, &out, &outLen);
    EXPECT_EQ(reached, c.reached);
    // Three pixels of expected.size() / 2 bytes each: "26cb" gives 3 × 2 = 6 bytes.
    ASSERT_EQ(size_t(outLen), 3 * c.expected.size() / 2);
    EXPECT_EQ(hex(out, size_t(outLen)), c.expected + c.expected + c.expected);
    // When the format did not change, out points back into input and must not be freed; otherwise
    // it is a new buffer, which the test releases with free.
    if (reached == c.from) {
      EXPECT_EQ(out, input.data()) << "unconverted data is handed back, not copied";
    } else {
      std::free(out);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Uploads drawn and read back.

class Texture2DTest : public test::TextureTest {
 protected:
  Texture2DTest() : TextureTest(224, 80) {}
};

// A source pixel as (r, g, b, a), and whether the source was grey.
struct Source {
  // Each channel runs from 0 to 255.
  int r, g, b, a;
  // True when the image held a single intensity, which sampled then uses as it is instead of
  // working out a luminance.
  bool grey;
};

// Indexes the image's tightly packed rows by its render format, so pixel (4, 2) of an 8-wide
// RGB888 image starts at byte (2 × 8 + 4) × 3 = 60. The grey formats copy their one intensity into
// r, g and b, and any other format is read as four bytes per pixel.
Source sourcePixel(Image* image, int x, int y) {
  const unsigned char* data = image->getData();
  const int index = y * image->getWidth() + x;
  switch (image->getRenderFormat()) {
    case PixelFormat::I8:
      return {data[index], data[index], data[index], 255, true};
    case PixelFormat::AI88:
      return {data[index * 2], data[index * 2], data[index * 2], data[index * 2 + 1], true};
    case PixelFormat::RGB888:
      return {data[index * 3], data[index * 3 + 1], data[index * 3 + 2], 255, false};
    default:
      return {data[index * 4], data[index * 4 + 1], data[index * 4 + 2], data[index * 4 + 3],
              false};
  }
}

// What a shader samples from a texel of `format` made from the source pixel.
Color4B sampled(PixelFormat format, const Source& s) {
  // Grey sources keep their intensity, and colour sources get the same rounded integer luminance
  // as the conversions, so (200, 100, 50) gives 124.
  const int y = s.grey ? s.r : (299 * s.r + 587 * s.g + 114 * s.b + 500) / 1000;
  // Keeps the top n bits, then widens them back to 0 to 255, rounding to nearest. For n = 5, 200
  // keeps 25, and 25 × 255 / 31 is 205 remainder 20; since 40 ≥ 31, it rounds up to 206.
  auto bits = [](int value, int n) {
    const int max = (1 << n) - 1;
    return (value >> (8 - n)) * 255 / max + (((value >> (8 - n)) * 255 % max) * 2 >= max);
  };
  auto c = [](int v) { return static_cast<uint8_t>(v); };
  switch (format) {
    case PixelFormat::RGBA8888:
      return Color4B(c(s.r), c(s.g), c(s.b), c(s.a));
    case PixelFormat::RGB888:
      return Color4B(c(s.r), c(s.g), c(s.b), 255);
    case PixelFormat::RGB565:
      return Color4B(c(bits(s.r, 5)), c(bits(s.g, 6)), c(bits(s.b, 5)), 255);
    case PixelFormat::RGBA4444:
      return Color4B(c(bits(s.r, 4)), c(bits(s.g, 4)), c(bits(s.b, 4)), c(bits(s.a, 4)));
    case PixelFormat::RGB5A1:
      // The single alpha bit samples as fully opaque from 128 upward, and fully transparent below.
      return Color4B(c(bits(s.r, 5)), c(bits(s.g, 5)), c(bits(s.b, 5)), s.a >= 128 ? 255 : 0);
    case PixelFormat::A8:
      // An alpha-only texture carries no colour, so the sample is black with the stored alpha.
      return Color4B(0, 0, 0, c(s.a));
    case PixelFormat::I8:
      return Color4B(c(y), c(y), c(y), 255);
    case PixelFormat::AI88:
      return Color4B(c(y), c(y), c(y), c(s.a));
    default:
      return Color4B();
  }
}

// The format a source reaches when asked for `wanted`.
PixelFormat reachedFormat(PixelFormat source, PixelFormat wanted) {
  // Mirrors the pairs the conversion does not serve: RGB888 and I8 cannot become A8, and only
  // colour sources and AI88 can become I8; every other pair reaches what was asked for.
  const bool colourSource = source == PixelFormat::RGB888 || source == PixelFormat::RGBA8888;
  if (wanted == PixelFormat::A8 && (source == PixelFormat::RGB888 || source == PixelFormat::I8)) {
    return source;
  }
  if (wanted == PixelFormat::I8 && !colourSource && source != PixelFormat::AI88) return source;
  return wanted;
}

// The eight uncompressed formats under test; PixelFormatsSideBySide lays them out four to a row.
constexpr PixelFormat kUploadFormats[] = {
    PixelFormat::RGBA8888, PixelFormat::RGB888, PixelFormat::RGB565, PixelFormat::RGBA4444,
    PixelFormat::RGB5A1,   PixelFormat::A8,     PixelFormat::I8,     PixelFormat::AI88,
};

TEST_F(Texture2DTest, EveryFixtureInEveryFormatSamplesAsConverted) {
  for (const char* file : {"rgba.png", "rgb.png", "grey16.png", "grey_alpha.png"}) {
    Owned<Image> image(decodeFixture(file));
    for (PixelFormat format : kUploadFormats) {
      SCOPED_TRACE(std::string(file) + " as format " + std::to_string(int(format)));
      Owned<Texture2D> texture;
      ASSERT_TRUE(texture->initWithImage(image.get(), format));
      // The expected format, worked out independently of the texture, so a wrong conversion choice
      // fails here as well as in the pixels.
      const PixelFormat reached = reachedFormat(image->getRenderFormat(), format);
      EXPECT_EQ(texture->getPixelFormat(), reached);
      EXPECT_EQ(texture->getPixelsWide(), image->getWidth());
      EXPECT_EQ(texture->getPixelsHigh(), image->getHeight());

      // Cleared to an unusual colour, so a pixel the draw misses cannot pass for a sampled texel.
      clear(Color4B(1, 2, 3, 4));
      drawUnblended(texture.get(), 0, 0, 1);
      ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      const int h = image->getHeight();
      int mismatches = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < image->getWidth(); ++x) {
          // The image's row 0 is at the top and the framebuffer's at the bottom, so image row y is
          // read back at h - 1 - y.
          const auto result =
              test::near(pixelAt(x, h - 1 - y), sampled(reached, sourcePixel(image.get(), x, y)));
          // Only the first three mismatches per format are reported, to keep the output short, but
          // all of them are counted.
          if (!result && ++mismatches <= 3)
            ADD_FAILURE() << "texel " << x << "," << y << ": " << result.message();
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

TEST_F(Texture2DTest, PixelFormatsSideBySide) {
  // rgba.png in the eight formats, four times enlarged, over a grey background.
  Owned<Image> image(decodeFixture("rgba.png"));
  clear(Color4B(60, 60, 60, 255));
  int cell = 0;
  for (PixelFormat format : kUploadFormats) {
    Owned<Texture2D> texture;
    ASSERT_TRUE(texture->initWithImage(image.get(), format));
    // Cells 56 wide and 40 high, four to a row after a 2-pixel margin, so cell 5 goes at (58, 42)
    // and two rows fill the 224 × 80 frame.
    const float x = float(2 + (cell % 4) * 56);
    const float y = float(2 + (cell / 4) * 40);
    drawUnblended(texture.get(), x, y, 4);
    ++cell;
  }
  EXPECT_TRUE(test::matchesGolden(readFramebuffer(), "textures_pixel_formats"));
}

TEST_F(Texture2DTest, DefaultAlphaFormatTurnsJpegAndGreyIntoOpaqueRGBA) {
  EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), PixelFormat::RGBA8888)
      << "the director sets it from the configuration";
  for (const char* file : {"colour.jpg", "grey16.png"}) {
    SCOPED_TRACE(file);
    Owned<Image> image(decodeFixture(file));
    Owned<Texture2D> texture;
    ASSERT_TRUE(texture->initWithImage(image.get()));
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8888);
    drawUnblended(texture.get(), 0, 0, 1);
    // Pixel (4, 2), counted from the image's top, is read back at framebuffer row height − 3.
    const Source s = sourcePixel(image.get(), 4, 2);
    EXPECT_TRUE(test::near(pixelAt(4, image->getHeight() - 3),
                           Color4B(uint8_t(s.r), uint8_t(s.g), uint8_t(s.b), 255)));
  }
}

TEST_F(Texture2DTest, UnpackAlignmentFollowsTheRowLength) {
  struct Case {
    PixelFormat format;
    int width, height, alignment;
  };
  // The expected alignment is the largest of 8, 4, 2 and 1 that divides a row's byte length:
  // RGB888 3 wide is 9 bytes, giving 1; RGBA8888 4 wide is 16, giving 8; RGB565 2 wide is 4,
  // giving 4; AI88 3 wide is 6, giving 2.
  const Case cases[] = {
      {PixelFormat::RGB888, 3, 3, 1},
      {PixelFormat::RGBA8888, 4, 1, 8},
      {PixelFormat::RGB565, 2, 1, 4},
      {PixelFormat::AI88, 3, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    const size_t bytes =
        size_t(c.width * c.height * int(Texture2D::getBitsPerPixelForFormat(c.format)) / 8);
    std::vector<unsigned char> pixels(bytes);
    // Bytes that vary, so no two rows are alike.
    for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<unsigned char>(i * 29 + 7);
    Owned<Texture2D> texture;
    ASSERT_TRUE(texture->initWithData(pixels.data(), ssize_t(bytes), c.format, c.width, c.height,
                                      kite::Size(float(c.width), float(c.height))));
    GLint alignment = 0;
    // The unpack alignment is GL state that the upload leaves behind, read straight after it.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, c.alignment);
  }

  // Tightly packed 9-byte rows come out unsheared.
  const std::vector<unsigned char> rgb = {255, 0,   0,  0,  255, 0,   0,   0,  255,
                                          255, 255, 0,  0,  255, 255, 255, 0,  255,
                                          10,  20,  30, 40, 50,  60,  70,  80, 90};
  Owned<Texture2D> texture;
  ASSERT_TRUE(texture->initWithData(rgb.data(), ssize_t(rgb.size()), PixelFormat::RGB888, 3, 3,
                                    kite::Size(3, 3)));
  drawUnblended(texture.get(), 0, 0, 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Rows of 9 bytes, so pixel (x, y) starts at y × 9 + x × 3, and the image's top row is
      // framebuffer row 2.
      const unsigned char* p = &rgb[size_t(y * 9 + x * 3)];
      EXPECT_TRUE(test::near(pixelAt(x, 2 - y), Color4B(p[0], p[1], p[2], 255))) << x << "," << y;
    }
  }
}

TEST_F(Texture2DTest, PremultipliedAlphaFollowsTheImage) {
  struct Case {
    const char* file;
    bool pvrFlag;
    bool premultiplied;
    bool mipmapped;
  };
  const Case cases[] = {
      {"rgba.png", false, false, false},
      {"rgba.tif", false, true, false},  // the TIFF reader's RGBA output is premultiplied
      // Mipmapped PVR files upload as they are, with straight alpha whatever the file or
      // the setting says.
      {"rgba8888_v3_premultiplied.pvr", false, false, true},
      {"rgba8888_v3_premultiplied.pvr", true, false, true},
      {"rgba8888_v2.pvr", true, false, true},
      {"rgba.png", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.pvrFlag ? " with" : " without") + " the PVR flag");
    // The PVR flag is process-wide static state, set for each case and put back to false after the
    // loop so that later tests start without it.
    Texture2D::PVRImagesHavePremultipliedAlpha(c.pvrFlag);
    Owned<Image> image(decodeFixture(c.file));
    Owned<Texture2D> texture;
    ASSERT_TRUE(texture->initWithImage(image.get()));
    EXPECT_EQ(texture->hasPremultipliedAlpha(), c.premultiplied);
    EXPECT_EQ(texture->hasMipmaps(), c.mipmapped);
  }
  Texture2D::PVRImagesHavePremultipliedAlpha(false);

  const unsigned char white[4] = {255, 255, 255, 255};
  Owned<Texture2D> fromData;
  ASSERT_TRUE(fromData->initWithData(white, 4, PixelFormat::RGBA8888, 1, 1, kite::Size(1, 1)));
  // Raw data is taken as straight alpha.
  EXPECT_FALSE(fromData->hasPremultipliedAlpha());
  Owned<Texture2D> fromText;
  ASSERT_TRUE(fromText->initWithString("Ab", "DejaVu Sans", 16));
  // A text texture comes out premultiplied.
  EXPECT_TRUE(fromText->hasPremultipliedAlpha());
}

TEST_F(Texture2DTest, TextTextureMatchesItsReference) {
  Owned<Texture2D> texture;
  ASSERT_TRUE(texture->initWithString("Kite 2D", "DejaVu Sans", 28.9f, kite::Size(0, 0),
                                      kite::TextHAlignment::CENTER, kite::TextVAlignment::TOP));
  EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8888);
  EXPECT_TRUE(texture->hasPremultipliedAlpha());
  // Loose bounds that keep the text inside the 224 × 80 frame; the golden image checks what it
  // looks like.
  EXPECT_GT(texture->getPixelsWide(), 60);
  EXPECT_LT(texture->getPixelsWide(), 224);
  EXPECT_GT(texture->getPixelsHigh(), 20);
  EXPECT_LT(texture->getPixelsHigh(), 80);
  EXPECT_EQ(texture->getContentSize(), texture->getContentSizeInPixels());

  clear(Color4B(20, 40, 90, 255));
  // One-minus-source-alpha blending with a source factor of one, to suit the texture's
  // premultiplied alpha.
  kite::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  texture->drawAtPoint(kite::Point(8, 8));
  // A box given to the renderer: wrapped lines, right-aligned, bottom of the box.
  Owned<Texture2D> boxed;
  ASSERT_TRUE(boxed->initWithString("two lines here", "DejaVu Sans", 14, kite::Size(60, 60),
                                    kite::TextHAlignment::RIGHT, kite::TextVAlignment::BOTTOM));
  EXPECT_EQ(boxed->getPixelsWide(), 60);
  EXPECT_EQ(boxed->getPixelsHigh(), 60);
  boxed->drawAtPoint(kite::Point(150, 10));
  EXPECT_TRUE(test::matchesGolden(readFramebuffer(), "textures_text"));
}

TEST_F(Texture2DTest, TextFailures) {
  Owned<Texture2D> texture;
  EXPECT_FALSE(texture->initWithString("", "DejaVu Sans", 16));
  EXPECT_FALSE(texture->initWithString(nullptr, "DejaVu Sans", 16));
  // A vertical alignment value outside the enumerators is refused as well.
  EXPECT_FALSE(texture->initWithString("x", "DejaVu Sans", 16, kite::Size(0, 0),
                                       kite::TextHAlignment::LEFT,
                                       static_cast<kite::TextVAlignment>(7)));
  // None of the refused texts left a GL texture behind.
  EXPECT_EQ(texture->getName(), 0u);
}

TEST_F(Texture2DTest, UploadFailuresLeaveNoName) {
  Owned<Texture2D> texture;
  const unsigned char pixels[16] = {};
  ASSERT_TRUE(texture->initWithData(pixels, 16, PixelFormat::RGBA8888, 2, 2, kite::Size(2, 2)));
  ASSERT_NE(texture->getName(), 0u);

  // A format without a table row, a short buffer, no pixels: refused before any upload,
  // and the earlier name is gone.
  EXPECT_FALSE(texture->initWithData(pixels, 16, PixelFormat::ETC, 4, 4, kite::Size(4, 4)));
  EXPECT_EQ(texture->getName(), 0u);
  EXPECT_FALSE(texture->initWithData(pixels, 15, PixelFormat::RGBA8888, 2, 2, kite::Size(2, 2)));
  EXPECT_FALSE(texture->initWithData(pixels, 16, PixelFormat::RGBA8888, 0, 2, kite::Size(0, 2)));
  EXPECT_FALSE(texture->initWithMipmaps(nullptr, 0, PixelFormat::RGBA8888, 2, 2));
  // Sizes whose byte count does not fit in the integers that hold a row or a level.
  for (const auto& [wide, high] : {std::pair{INT32_MAX, INT32_MAX}, {1 << 27, 1}, {1, INT32_MAX}}) {
    EXPECT_FALSE(
        texture->initWithData(pixels, 16, PixelFormat::RGBA8888, wide, high, kite::Size(1, 1)))
        << wide << " x " << high;
  }

  // A GL error during the upload fails the initialisation: a row wider than the GPU takes.
  const int max = kite::Configuration::getInstance()->getMaxTextureSize();
  ASSERT_GT(max, 0);
  // Exactly enough bytes for max + 1 RGBA pixels in one row, so the width is the only fault.
  std::vector<unsigned char> wide(size_t(max + 1) * 4, 255);
  EXPECT_FALSE(texture->initWithData(wide.data(), ssize_t(wide.size()), PixelFormat::RGBA8888,
                                     max + 1, 1, kite::Size(float(max + 1), 1)));
  EXPECT_EQ(texture->getName(), 0u);
  // The failed initialisation must have taken the upload's GL error off the queue, leaving none
  // pending.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Texture2DTest, ImagesAboveTheMaximumTextureSizeAreRefused) {
  const int max = kite::Configuration::getInstance()->getMaxTextureSize();
  ASSERT_GT(max, 0);
  std::vector<unsigned char> row(size_t(max + 1) * 4, 200);
  Owned<Image> fits;
  // The row less 4 bytes is exactly max RGBA pixels, the widest image that is allowed.
  ASSERT_TRUE(fits->initWithRawData(row.data(), ssize_t(row.size()) - 4, max, 1, 8));
  Owned<Image> tooWide;
  ASSERT_TRUE(tooWide->initWithRawData(row.data(), ssize_t(row.size()), max + 1, 1, 8));
  Owned<Texture2D> texture;
  EXPECT_TRUE(texture->initWithImage(fits.get()));
  EXPECT_FALSE(texture->initWithImage(tooWide.get()));
  EXPECT_FALSE(texture->initWithImage(nullptr));
  Owned<Image> empty;
  // A freshly made image holds no pixels, and is refused.
  EXPECT_FALSE(texture->initWithImage(empty.get()));
}

TEST_F(Texture2DTest, UpdateWithDataReplacesASubRectangle) {
  std::vector<unsigned char> black(4 * 4 * 4, 0);
  // Opaque black: every fourth byte, the alpha, is set to 255.
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  Owned<Texture2D> texture;
  EXPECT_FALSE(texture->updateWithData(black.data(), 0, 0, 1, 1)) << "no name yet";
  ASSERT_TRUE(texture->initWithData(black.data(), ssize_t(black.size()), PixelFormat::RGBA8888, 4,
                                    4, kite::Size(4, 4)));
  const unsigned char red[2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255};
  // Texture rows run from the top: row 1 is the second row from the top.
  EXPECT_TRUE(texture->updateWithData(red, 2, 1, 2, 1));
  // 3 + 2 = 5 runs past a width of 4.
  EXPECT_FALSE(texture->updateWithData(red, 3, 1, 2, 1)) << "past the right edge";
  EXPECT_FALSE(texture->updateWithData(red, 0, -1, 1, 1));
  EXPECT_FALSE(texture->updateWithData(red, 2, 1, INT32_MAX, 1)) << "an end past the largest int";
  EXPECT_FALSE(texture->updateWithData(red, 1, INT32_MAX, 1, INT32_MAX));
  drawUnblended(texture.get(), 0, 0, 1);
  EXPECT_TRUE(test::near(pixelAt(2, 2), Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(test::near(pixelAt(3, 2), Color4B(255, 0, 0, 255)));
  // The neighbours to the left and below keep their black.
  EXPECT_TRUE(test::near(pixelAt(1, 2), Color4B(0, 0, 0, 255)));
  EXPECT_TRUE(test::near(pixelAt(2, 1), Color4B(0, 0, 0, 255)));
}

TEST_F(Texture2DTest, FilteringParametersAndDescription) {
  const unsigned char pixels[4 * 4 * 4] = {};
  Owned<Texture2D> texture;
  ASSERT_TRUE(
      texture->initWithData(pixels, sizeof pixels, PixelFormat::RGBA8888, 4, 4, kite::Size(4, 4)));
  auto filters = [&] {
    GLint min = 0, mag = 0;
    kite::GL::bindTexture2D(texture->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    return std::make_pair(min, mag);
  };
  // A new texture filters linearly both ways.
  EXPECT_EQ(filters(), std::make_pair(GLint(GL_LINEAR), GLint(GL_LINEAR)));
  texture->setAliasTexParameters();
  EXPECT_EQ(filters(), std::make_pair(GLint(GL_NEAREST), GLint(GL_NEAREST)));
  texture->generateMipmap();
  EXPECT_TRUE(texture->hasMipmaps());
  texture->setAntiAliasTexParameters();
  // Once there are mipmaps, the minifying filter gains a mipmap mode, while magnification stays
  // plain.
  EXPECT_EQ(filters(), std::make_pair(GLint(GL_LINEAR_MIPMAP_NEAREST), GLint(GL_LINEAR)));
  texture->setAliasTexParameters();
  EXPECT_EQ(filters(), std::make_pair(GLint(GL_NEAREST_MIPMAP_NEAREST), GLint(GL_NEAREST)));

  // The 4 × 4 texture fills its texture space, hence coordinates of (1.00, 1.00).
  EXPECT_EQ(texture->getDescription(), "<Texture2D | Name = " + std::to_string(texture->getName()) +
                                           " | Dimensions = 4 x 4 | Coordinates = (1.00, 1.00)>");
  EXPECT_STREQ(texture->getStringForFormat(), "RGBA8888");
  EXPECT_EQ(texture->getBitsPerPixelForFormat(), 32u);
  EXPECT_NE(texture->getShaderProgram(), nullptr);
}

TEST(TexturePixelFormatTable, BitsAndNames) {
  struct Case {
    PixelFormat format;
    unsigned bits;
  };
  // NONE, AUTO and the compressed formats ETC, S3TC_DXT5 and ATC_RGB answer 0; the PVRTC formats
  // have 4 or 2 bits.
  const Case cases[] = {
      {PixelFormat::NONE, 0},      {PixelFormat::AUTO, 0},      {PixelFormat::BGRA8888, 32},
      {PixelFormat::RGBA8888, 32}, {PixelFormat::RGB888, 24},   {PixelFormat::RGB565, 16},
      {PixelFormat::A8, 8},        {PixelFormat::I8, 8},        {PixelFormat::AI88, 16},
      {PixelFormat::RGBA4444, 16}, {PixelFormat::RGB5A1, 16},   {PixelFormat::PVRTC4, 4},
      {PixelFormat::PVRTC4A, 4},   {PixelFormat::PVRTC2, 2},    {PixelFormat::PVRTC2A, 2},
      {PixelFormat::ETC, 0},       {PixelFormat::S3TC_DXT5, 0}, {PixelFormat::ATC_RGB, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(c.format), c.bits) << int(c.format);
    // The image readers answer from the same table.
    EXPECT_EQ(Image::getBitsPerPixelForFormat(c.format), int(c.bits)) << int(c.format);
  }
  // The 13 formats listed above with a nonzero bit count are exactly the rows of the table.
  EXPECT_EQ(Texture2D::getPixelFormatInfoMap().size(), 13u);
  EXPECT_FALSE(Texture2D::getPixelFormatInfo(PixelFormat::A8)->alpha);
  EXPECT_TRUE(Texture2D::getPixelFormatInfo(PixelFormat::PVRTC2A)->compressed);
}

}  // namespace
