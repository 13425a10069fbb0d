// Glyph render passes, bitmaps and blenders on real glyphs of Debian's fonts, without GL.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/dfont/Bitmap.h"
#include "game/dfont/PixelBlender.h"
#include "game/dfont/RenderPass.h"
#include "richtext/RichTextTestSupport.h"
#include "support/SetUpPackages.h"

namespace {

using dfont::IBitmap;
using dfont::RenderedGlyph;
using dfont::RenderOptions;
using dfont::RenderPassSet;

// Each case runs one blender on a source and destination pixel packed with alpha in the top byte
// and red in the low byte. For example, additive 0x800000FF onto 0x80000000 moves red from 0
// toward 0xFF by 128/255, giving 0x80, and the alphas 0x80 + 0x80 saturate at 0xFF, giving
// 0xFF000080.
TEST(GlyphBlenders, TruthTable) {
  struct Case {
    int mode;
    uint32_t source;
    uint32_t destination;
    uint32_t expected;
  };
  const Case cases[] = {
      // Replace: always the source.
      {dfont::kBlendReplace, 0x80112233, 0xFFFFFFFF, 0x80112233},
      // Additive onto transparent black: the source, partial alpha included.
      {dfont::kBlendAdditive, 0x40FF8000, 0x00000000, 0x40FF8000},
      // Additive: colour moves toward the source by its alpha (255: all the way); alpha adds.
      {dfont::kBlendAdditive, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF},
      {dfont::kBlendAdditive, 0x800000FF, 0x80000000, 0xFF000080},
      // Additive onto a pixel with colour but alpha 0: not "all zero", so alpha adds.
      {dfont::kBlendAdditive, 0x10000000, 0x000000FF, 0x100000EF},
      // Alpha 0 source: colour kept, alpha 0.
      {dfont::kBlendAlpha, 0x00FFFFFF, 0xFF336699, 0x00336699},
      {dfont::kBlendAlpha, 0xFF0000FF, 0x8000FF00, 0xFF0000FF},
      {dfont::kBlendAlpha, 0x800000FF, 0xFF00FF00, 0x80007F80},
  };
  // blenderAt is looked up fresh for each case, so a null result fails that case alone and names
  // its mode in the message.
  for (const Case& c : cases) {
    const dfont::IPixelBlender* blender = dfont::blenderAt(c.mode);
    ASSERT_NE(blender, nullptr);
    EXPECT_EQ(blender->blend(c.source, c.destination), c.expected)
        << std::hex << "mode " << c.mode << " source " << c.source << " destination "
        << c.destination;
  }
  // Indices past the table and below it give no blender, not a fallback.
  EXPECT_EQ(dfont::blenderAt(3), nullptr);
  EXPECT_EQ(dfont::blenderAt(-1), nullptr);
}

// create(stride width, stride height, padding) keeps a ring of `padding` pixels on every side, so
// 5 × 4 with padding 1 leaves a 3 × 2 drawable area whose (0, 0) sits one row and one column into
// the buffer.
TEST(GlyphBitmap, PaddingRingIsInsideAndWritesOutsideAreDropped) {
  IBitmap* bitmap = dfont::Bitmap_32bits::create(5, 4, 1);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->getWidth(), 3);
  EXPECT_EQ(bitmap->getHeight(), 2);
  EXPECT_EQ(bitmap->getBitsPerPixel(), 32);
  // contains accepts the ring as well, from -1 to width and height inclusive, but nothing beyond
  // it.
  EXPECT_TRUE(bitmap->contains(-1, -1));
  EXPECT_TRUE(bitmap->contains(3, 2));
  EXPECT_FALSE(bitmap->contains(4, 0));
  EXPECT_FALSE(bitmap->contains(0, -2));
  bitmap->setPixel(0xFF0000FF, 0, 0);
  bitmap->setPixel(0xFFFFFFFF, 10, 10);
  bitmap->setPixel(0xFFFFFFFF, -5, 0);
  EXPECT_EQ(bitmap->getPixel(0, 0), 0xFF0000FFu);
  // Drawable (0, 0) is stride index 1 * 5 + 1, which shows the ring offset in the raw buffer.
  EXPECT_EQ(bitmap->getBuffer()[1 * 5 + 1], 0xFF0000FFu);
  EXPECT_EQ(bitmap->getPixel(10, 10), 0u);
  int nonZero = 0;
  // Only the one in-range write reached the 20-pixel buffer, so the two out-of-range writes were
  // dropped, not wrapped.
  for (int i = 0; i < 20; ++i) nonZero += bitmap->getBuffer()[i] != 0;
  EXPECT_EQ(nonZero, 1);
  bitmap->release();
  // A zero width, a size too large to allocate and a 1 × 1 stride that the ring would leave with
  // no drawable area are all refused with null.
  EXPECT_EQ(dfont::Bitmap_32bits::create(0, 4, 1), nullptr);
  EXPECT_EQ(dfont::Bitmap_32bits::create(100000, 100000, 1), nullptr);
  EXPECT_EQ(dfont::Bitmap_32bits::create(1, 1, 1), nullptr);
}

// A FreeType library and faces of Debian's fonts, loaded as FT_Glyph.
class GlyphRenderTest : public ::testing::Test {
 protected:
  // Most tests use DejaVu at 18 pixels; without the font the test is skipped, not failed.
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&_library), 0);
    if (FT_New_Face(_library, test::kDejaVuSansFile, 0, &_dejavu) != 0) {
      TEST_SKIP_WITHOUT_PACKAGE("fonts-dejavu-core") << "its font is not installed";
    }
    FT_Set_Pixel_Sizes(_dejavu, 18, 18);
  }
  // Glyphs go first, then faces, and the library last, because faces and glyphs belong to the
  // library.
  void TearDown() override {
    for (FT_Glyph glyph : _glyphs) FT_Done_Glyph(glyph);
    if (_terminus) FT_Done_Face(_terminus);
    if (_dejavu) FT_Done_Face(_dejavu);
    FT_Done_FreeType(_library);
  }

  // A code the face lacks maps to glyph index 0 and still loads that glyph; only a FreeType error
  // adds a failure. Every glyph returned is kept in _glyphs so TearDown frees it, even one a test
  // has altered.
  FT_Glyph glyphOf(FT_Face face, FT_ULong code) {
    FT_Glyph glyph = nullptr;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT) != 0 ||
        FT_Get_Glyph(face->glyph, &glyph) != 0) {
      ADD_FAILURE() << "no glyph for " << code;
      return nullptr;
    }
    _glyphs.push_back(glyph);
    return glyph;
  }

  // The face is opened on first use and stays null if that fails, so callers can skip. When there
  // is no 16-pixel-high strike, the face keeps its default size.
  FT_Face terminus() {
    if (!_terminus && FT_New_Face(_library, test::kTerminusFile, 0, &_terminus) == 0) {
      // The 8 × 16 strike.
      for (int i = 0; i < _terminus->num_fixed_sizes; ++i) {
        if (_terminus->available_sizes[i].height == 16) FT_Select_Size(_terminus, i);
      }
    }
    return _terminus;
  }

  // Only the colour differs from default RenderOptions.
  static RenderOptions plain(uint32_t color = 0xFFFFFFFF) {
    RenderOptions options;
    options.color = color;
    return options;
  }

  // The bounding box of the pixels that are not transparent black.
  static void inkBox(IBitmap* bitmap, int& left, int& top, int& right, int& bottom) {
    // The sentinels mean right == -1 (and left > right) when no pixel has ink. The scan covers the
    // padding ring so ink that leaks into the border is caught too.
    left = top = 1 << 20;
    right = bottom = -1;
    for (int y = -1; y <= bitmap->getHeight(); ++y) {
      for (int x = -1; x <= bitmap->getWidth(); ++x) {
        if (bitmap->getPixel(x, y) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }

  FT_Library _library = nullptr;
  FT_Face _dejavu = nullptr;
  FT_Face _terminus = nullptr;
  std::vector<FT_Glyph> _glyphs;
};

TEST_F(GlyphRenderTest, PlainGlyphIsItsBoxRoundedOutWithTheOriginAndABorder) {
  FT_Glyph glyph = glyphOf(_dejavu, 'g');
  FT_BBox cbox;
  FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &cbox);
  RenderPassSet passes;
  passes.addPasses(plain());
  RenderedGlyph out;
  ASSERT_EQ(passes.render(glyph, out), 0);
  ASSERT_NE(out.bitmap, nullptr);
  // `& ~63` floors a 26.6 value to a whole pixel, negatives included, and `(v + 63) & ~63` ceils
  // it. The box is then widened to take in the origin.
  const long xMin = std::min<long>(0, cbox.xMin & ~63);
  const long xMax = std::max<long>(0, (cbox.xMax + 63) & ~63);
  // The bottom is clamped to no more than half the rounded height below the baseline: with yMax
  // rounded to 896 (14 px), yMin stops at -448.
  const long yMin =
      std::max<long>(std::min<long>(0, cbox.yMin & ~63), -(((cbox.yMax + 63) & ~63) / 2));
  const long yMax = std::max<long>(0, (cbox.yMax + 63) & ~63);
  // The stride adds 2 for the one-pixel transparent ring on each side.
  EXPECT_EQ(out.bitmap->getStrideWidth(), (xMax - xMin) / 64 + 2);
  EXPECT_EQ(out.bitmap->getStrideHeight(), (yMax - yMin) / 64 + 2);
  EXPECT_EQ(out.bearing[0], xMin / 64);
  EXPECT_EQ(out.bearing[1], yMax / 64 - 1);
  // advance.x is 16.16, so >> 16 gives whole pixels; the added 0 is the stroke term of an
  // unstroked pass.
  EXPECT_EQ(out.advance[0], (glyph->advance.x >> 16) + 0);
  // Adding 32 before the shift rounds the 26.6 height to the nearest pixel.
  EXPECT_EQ(out.advance[1], (yMax + 32 - yMin) >> 6);
  int left, top, right, bottom;
  inkBox(out.bitmap, left, top, right, bottom);
  // Ink inside the drawable area, the border transparent; the descender is drawn.
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LT(right, out.bitmap->getWidth());
  // The descender of 'g' reaches the last drawable row, so the lower clamp did not cut it.
  EXPECT_EQ(bottom, out.bitmap->getHeight() - 1);
  // Replace blending: ink is white with the coverage as alpha.
  uint32_t darkest = 0;
  for (int y = 0; y < out.bitmap->getHeight(); ++y) {
    for (int x = 0; x < out.bitmap->getWidth(); ++x) {
      const uint32_t p = out.bitmap->getPixel(x, y);
      if (p) {
        EXPECT_EQ(p & 0x00FFFFFF, 0x00FFFFFFu);
      }
      // Some pixel must be fully covered, so the coverage was not scaled down.
      darkest = std::max(darkest, p >> 24);
    }
  }
  EXPECT_EQ(darkest, 255u);
  out.bitmap->release();
}

// With no ink the box is just the origin, so the drawable area is empty and only the 2 × 2 ring is
// left.
TEST_F(GlyphRenderTest, SpaceIsTwoByTwoTransparentWithTheStrokeTermInItsAdvance) {
  FT_Glyph glyph = glyphOf(_dejavu, ' ');
  RenderPassSet passes;
  RenderOptions stroked = plain();
  stroked.outline = true;
  stroked.strokeWidth = 2 * 64;
  passes.addPasses(stroked);
  RenderedGlyph out;
  ASSERT_EQ(passes.render(glyph, out), 0);
  EXPECT_EQ(out.bitmap->getStrideWidth(), 2);
  EXPECT_EQ(out.bitmap->getStrideHeight(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.bitmap->getBuffer()[i], 0u);
  // The stroke term is (2 * 128 + 32) / 64 = 4 pixels with integer division, added even though the
  // glyph draws nothing.
  EXPECT_EQ(out.advance[0], (glyph->advance.x >> 16) + (2 * 128 + 32) / 64);
  out.bitmap->release();
}

// FreeType's y grows upward, so offsetY = -2 moves the shadow down on the bitmap.
TEST_F(GlyphRenderTest, ShadowOffsetMovesTheGlyphAndWidensTheBox) {
  FT_Glyph glyph = glyphOf(_dejavu, 'H');
  RenderPassSet body;
  body.addPasses(plain());
  // The shadow style: a black copy two pixels right and down, then the body over it.
  RenderPassSet shadowed;
  RenderOptions shadow = plain(0xFF000000);
  shadow.offsetX = 2;
  shadow.offsetY = -2;
  shadowed.addPasses(shadow);
  RenderOptions text = plain();
  text.blendMode = dfont::kBlendAdditive;
  shadowed.addPasses(text);
  RenderedGlyph a, b;
  ASSERT_EQ(body.render(glyph, a), 0);
  ASSERT_EQ(shadowed.render(glyph, b), 0);
  // The box grows by the offset on the right and bottom only, and the advance ignores the shadow.
  EXPECT_EQ(b.bitmap->getWidth(), a.bitmap->getWidth() + 2);
  EXPECT_EQ(b.bitmap->getHeight(), a.bitmap->getHeight() + 2);
  EXPECT_EQ(b.advance[0], a.advance[0]);
  int l1, t1, r1, b1, l2, t2, r2, b2;
  inkBox(a.bitmap, l1, t1, r1, b1);
  inkBox(b.bitmap, l2, t2, r2, b2);
  // Left and top ink stay put because the body pass still draws at the unshifted position; only
  // the right and bottom edges move, by the offset.
  EXPECT_EQ(l2, l1);
  EXPECT_EQ(t2, t1);
  EXPECT_EQ(r2, r1 + 2);
  EXPECT_EQ(b2, b1 + 2);
  // The lower right corner is shadow only: black.
  const uint32_t corner = b.bitmap->getPixel(r2, b2);
  EXPECT_EQ(corner & 0x00FFFFFF, 0u);
  EXPECT_GT(corner >> 24, 0u);
  a.bitmap->release();
  b.bitmap->release();
}

TEST_F(GlyphRenderTest, OutlineThenBodyBlendsTheBodyOverTheOutline) {
  // A 40-pixel stem is wide enough to hold many pixels covered by both passes.
  FT_Set_Pixel_Sizes(_dejavu, 40, 40);
  FT_Glyph glyph = glyphOf(_dejavu, 'I');
  RenderPassSet passes;
  RenderOptions outline = plain(0xFF0000FF);  // opaque red
  outline.outline = true;
  outline.strokeWidth = 2 * 64;
  passes.addPasses(outline);
  RenderOptions text = plain(0x80FF0000);  // blue at half alpha
  text.blendMode = dfont::kBlendAdditive;
  passes.addPasses(text);
  RenderedGlyph out;
  ASSERT_EQ(passes.render(glyph, out), 0);
  // Inside the stem: red moved halfway (alpha 128) toward blue, alpha saturated. In the
  // stroke outside the stem: the outline colour as it was.
  const uint32_t mixed = dfont::makePixel(255 - 128, 0, 128, 255);
  int mixedPixels = 0, outlinePixels = 0;
  for (int y = 0; y < out.bitmap->getHeight(); ++y) {
    for (int x = 0; x < out.bitmap->getWidth(); ++x) {
      const uint32_t p = out.bitmap->getPixel(x, y);
      mixedPixels += p == mixed;
      outlinePixels += p == 0xFF0000FFu;
    }
  }
  EXPECT_GT(mixedPixels, 50);
  EXPECT_GT(outlinePixels, 20);
  out.bitmap->release();
}

TEST_F(GlyphRenderTest, LeftReachingMarkIsCutAtTheLeftEdge) {
  // U+0301, a combining acute accent: no advance, drawn left of the pen.
  FT_Glyph glyph = glyphOf(_dejavu, 0x0301);
  FT_BBox cbox;
  FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &cbox);
  // Guards the premise: if the font placed the mark to the right of the origin, the checks below
  // would prove nothing.
  ASSERT_LT(cbox.xMax, 0) << "the mark lies wholly left of the origin";
  RenderPassSet passes;
  passes.addPasses(plain());
  RenderedGlyph out;
  ASSERT_EQ(passes.render(glyph, out), 0);
  // The box spans from the origin; nothing left of it survives.
  EXPECT_EQ(out.bearing[0], 0);
  EXPECT_EQ(out.advance[0], 0);
  int left, top, right, bottom;
  inkBox(out.bitmap, left, top, right, bottom);
  EXPECT_EQ(right, -1) << "no ink";
  out.bitmap->release();
}

// The triangle replaces the outline of a loaded 'A'. The old outline is freed first so that the
// glyph owns only the new one, and FT_Done_Glyph in TearDown frees it.
TEST_F(GlyphRenderTest, HugeGlyphBoxIsCappedBeforeAllocating) {
  // A hostile outline: a triangle reaching 5,000 pixels in every direction.
  FT_Outline outline;
  ASSERT_EQ(FT_Outline_New(_library, 3, 1, &outline), 0);
  const FT_Pos far = FT_Pos(5000) * 64;
  outline.points[0] = {-far, -far};
  outline.points[1] = {far, -far};
  outline.points[2] = {0, far};
  for (int i = 0; i < 3; ++i) outline.tags[i] = FT_CURVE_TAG_ON;
  outline.contours[0] = 2;
  FT_Glyph glyph = glyphOf(_dejavu, 'A');
  auto* outlineGlyph = reinterpret_cast<FT_OutlineGlyph>(glyph);
  FT_Outline_Done(_library, &outlineGlyph->outline);
  outlineGlyph->outline = outline;
  RenderPassSet passes;
  // The extent cap gives a 62 × 62 stride here instead of a box of about 10,000 pixels each way.
  passes.setMaxExtent(40);
  RenderOptions stroked = plain();
  passes.addPasses(stroked);
  RenderedGlyph out;
  ASSERT_EQ(passes.render(glyph, out), 0);
  EXPECT_EQ(out.bitmap->getStrideWidth(), 40 + 20 + 2);
  EXPECT_EQ(out.bitmap->getStrideHeight(), 40 + 20 + 2);
  // Filled to the edges, nothing outside (the sanitizer guards the writes).
  EXPECT_EQ(out.bitmap->getPixel(30, 30) >> 24, 255u);
  out.bitmap->release();
}

TEST_F(GlyphRenderTest, OneBitGlyphWithOutlineGetsOnlyARing) {
  FT_Face face = terminus();
  if (!face) TEST_SKIP_WITHOUT_PACKAGE("fonts-terminus-otb") << "its font is not installed";
  FT_Glyph glyph = glyphOf(face, 'I');
  ASSERT_EQ(glyph->format, FT_GLYPH_FORMAT_BITMAP);
  // The ring rules below hold for a one-bit bitmap glyph, so the glyph's format is checked first.
  ASSERT_EQ(reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap.pixel_mode, FT_PIXEL_MODE_MONO);
  RenderOptions ringOptions = plain(0xFF0000FF);
  ringOptions.outline = true;
  ringOptions.strokeWidth = 5 * 64;  // a bitmap pass draws one pixel whatever the stroke
  RenderPassSet ring;
  ring.addPasses(ringOptions);
  // The bitmap pass clamps the stroke to 64 (one pixel), whatever stroke the options ask for.
  EXPECT_EQ(ring.bitmapPass(0)->getStrokeWidth(), 64);
  // The same boxes with the glyph itself drawn (after an invisible ring).
  RenderPassSet body;
  // A colour-0 ring pass makes the body's box match the ring's box pixel for pixel, so the two
  // bitmaps can be compared at the same coordinates.
  RenderOptions invisible = ringOptions;
  invisible.color = 0;
  body.addPasses(invisible);
  body.addPasses(plain());
  RenderedGlyph ringOut, bodyOut;
  ASSERT_EQ(ring.render(glyph, ringOut), 0);
  ASSERT_EQ(body.render(glyph, bodyOut), 0);
  ASSERT_EQ(ringOut.bitmap->getStrideWidth(), bodyOut.bitmap->getStrideWidth());
  auto bodyAt = [&](int x, int y) { return bodyOut.bitmap->getPixel(x, y) != 0; };
  int ringPixels = 0, bodyPixels = 0;
  // Every pixel, ring included, falls into one of three classes. Glyph pixels must be empty in the
  // ring output. Ring pixels must be red and have a glyph pixel among their eight neighbours. Any
  // other pixel must have no glyph neighbour.
  for (int y = -1; y <= ringOut.bitmap->getHeight(); ++y) {
    for (int x = -1; x <= ringOut.bitmap->getWidth(); ++x) {
      const uint32_t p = ringOut.bitmap->getPixel(x, y);
      if (bodyAt(x, y)) {
        ++bodyPixels;
        EXPECT_EQ(p, 0u) << "the glyph's own pixel " << x << "," << y;
      } else if (p) {
        ++ringPixels;
        EXPECT_EQ(p, 0xFF0000FFu);
        bool touches = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) touches = touches || bodyAt(x + dx, y + dy);
        }
        EXPECT_TRUE(touches) << x << "," << y;
      } else {
        // Every pixel next to the glyph is on the ring.
        bool touches = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) touches = touches || bodyAt(x + dx, y + dy);
        }
        EXPECT_FALSE(touches) << x << "," << y;
      }
    }
  }
  EXPECT_GT(bodyPixels, 10);
  // A one-pixel ring around a thin stem has more pixels than the stem itself.
  EXPECT_GT(ringPixels, bodyPixels);
  ringOut.bitmap->release();
  bodyOut.bitmap->release();
}

TEST_F(GlyphRenderTest, OneBitRowsFollowThePitchAsFreeTypeGivesIt) {
  FT_Face face = terminus();
  if (!face) TEST_SKIP_WITHOUT_PACKAGE("fonts-terminus-otb") << "its font is not installed";
  auto* glyph = reinterpret_cast<FT_BitmapGlyph>(glyphOf(face, 'F'));
  FT_Bitmap& bitmap = glyph->bitmap;
  const int rows = int(bitmap.rows);
  const int pitch = bitmap.pitch;
  ASSERT_GT(pitch, 0);
  // Drawn straight into a bitmap of the glyph's size, first as it is, then stored bottom
  // row first with a negative pitch: the same picture.
  dfont::BitmapRenderPass pass;
  pass.applyOptions(plain());
  // The region spans the glyph's own size in 26.6 units, so the drawn picture fills a target with
  // the same one-pixel ring.
  const dfont::Region box{0, 0, int64_t(bitmap.width) * 64, int64_t(rows) * 64};
  pass.setRegion(box);
  // Each draw gets a fresh target and returns its whole stride buffer, ring included, so two draws
  // compare byte for byte.
  auto draw = [&] {
    IBitmap* target = dfont::Bitmap_32bits::create(int(bitmap.width) + 2, rows + 2, 1);
    pass.drawBitmap(target, box, glyph, false);
    std::vector<uint32_t> pixels(target->getBuffer(),
                                 target->getBuffer() + (bitmap.width + 2) * size_t(rows + 2));
    target->release();
    return pixels;
  };
  const std::vector<uint32_t> upright = draw();
  EXPECT_GT(std::count(upright.begin(), upright.end(), 0xFFFFFFFFu), 10);
  // The rows are copied out first, because reversing them in place would overwrite rows not yet
  // moved.
  std::vector<unsigned char> copy(bitmap.buffer, bitmap.buffer + rows * pitch);
  for (int j = 0; j < rows; ++j) {
    std::memcpy(bitmap.buffer + (rows - 1 - j) * pitch, copy.data() + j * pitch, size_t(pitch));
  }
  // A negative pitch tells FreeType's layout that the buffer holds the bottom row first, so the
  // reversed rows must read as the same picture.
  bitmap.pitch = -pitch;
  EXPECT_EQ(draw(), upright);
  // A pitch too short for the width draws nothing; so does a width of 0.
  bitmap.pitch = 0;
  const std::vector<uint32_t> none = draw();
  EXPECT_EQ(std::count(none.begin(), none.end(), 0u), ptrdiff_t(none.size()));
  // The pitch and width are put back afterwards so the glyph is whole again when TearDown frees
  // it.
  bitmap.pitch = pitch;
  const unsigned int width = bitmap.width;
  bitmap.width = 0;
  RenderPassSet passes;
  passes.addPasses(plain());
  RenderedGlyph empty;
  // With width 0 the full pass set still returns 0 and a bitmap, but every pixel of it is zero.
  EXPECT_EQ(passes.render(&glyph->root, empty), 0);
  const size_t emptyCount =
      size_t(empty.bitmap->getStrideWidth()) * size_t(empty.bitmap->getStrideHeight());
  for (size_t i = 0; i < emptyCount; ++i) EXPECT_EQ(empty.bitmap->getBuffer()[i], 0u);
  empty.bitmap->release();
  bitmap.width = width;
}

TEST_F(GlyphRenderTest, GrayBitmapGlyphsAndPassesWithoutABlenderFail) {
  FT_Glyph glyph = glyphOf(_dejavu, 'x');
  FT_Glyph gray = nullptr;
  ASSERT_EQ(FT_Glyph_Copy(glyph, &gray), 0);
  // With destroy set, `gray` is replaced by a rendered gray bitmap glyph. It is pushed to _glyphs
  // so TearDown frees it.
  ASSERT_EQ(FT_Glyph_To_Bitmap(&gray, FT_RENDER_MODE_NORMAL, nullptr, true), 0);
  _glyphs.push_back(gray);
  RenderPassSet passes;
  passes.addPasses(plain());
  RenderedGlyph out;
  // Gray bitmaps are refused with -1 and no bitmap, unlike one-bit ones.
  EXPECT_EQ(passes.render(gray, out), -1);
  EXPECT_EQ(out.bitmap, nullptr);
  // An invalid blend mode: the pass draws nothing.
  RenderPassSet invalid;
  RenderOptions options = plain();
  // A mode with no blender is not an error: render returns 0 and the pass simply draws no ink.
  options.blendMode = 9;
  invalid.addPasses(options);
  ASSERT_EQ(invalid.render(glyph, out), 0);
  int left, top, right, bottom;
  inkBox(out.bitmap, left, top, right, bottom);
  EXPECT_EQ(right, -1);
  out.bitmap->release();
}

}  // namespace
