/*
 * Checks the text pipeline from preset glyph sets and distance-field maps through FreeType faces
 * to the packed atlas pages and the atlas cache. Most tests take an atlas from FontAtlasCache
 * through the FontFreeTypeAtlas guard and reach the face through it, so each cache reference is
 * given back when the test leaves scope. Tests that build a font or atlas directly, or fetch one
 * from the cache by hand, release it themselves. The order matters where a test checks shared
 * state after a release, such as whether a font file is still loaded or FreeType still runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "LabelFixture.h"
#include "kite/2d/labels/DistanceField.h"
#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/FontAtlasCache.h"
#include "kite/2d/labels/FontFreeType.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/platform/FontFileCache.h"
#include "kite/renderer/Texture2D.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"

namespace test {
namespace {

using kite::FontAtlas;
using kite::FontAtlasCache;
using kite::FontFreeType;
using kite::FontLetterDefinition;
using kite::GlyphCollection;
using kite::TTFConfig;

// A FreeType font with its atlas, given back on scope exit.
struct FontFreeTypeAtlas {
  // Null when the cache could not build the font; the destructor and every test's ASSERT check it
  // before use.
  FontAtlas* atlas = nullptr;
  // Takes one cache reference, which the destructor hands back.
  explicit FontFreeTypeAtlas(const TTFConfig& config)
      : atlas(FontAtlasCache::getFontAtlasTTF(config)) {}
  ~FontFreeTypeAtlas() {
    // Releases only an atlas that was made, so a failed lookup gives nothing back.
    if (atlas) FontAtlasCache::releaseFontAtlas(atlas);
  }
  // An unchecked cast of the atlas's own font: call it only after the atlas is known to be
  // non-null and was built from a TTFConfig.
  FontFreeType* font() const { return static_cast<FontFreeType*>(atlas->getFont()); }
};

// Writes the bytes in binary into the scratch directory, replacing any file of that name; the
// stream is a temporary, so it is flushed and closed before the path is returned.
std::string fontTestTempFile(const std::string& name, const std::string& bytes) {
  const std::string path = (test::scratchDir() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

TEST(GlyphSets, PresetTextsHoldTheirCharacters) {
  const std::u16string ascii = kite::Font::getUTF16Text(kite::Font::kGlyphASCII);
  // The preset has 283 bytes but 189 UTF-16 units: indices 0 to 93 are 94 one-byte ASCII
  // characters, 94 to 187 are 94 two-byte characters from U+00A1 to U+00FE, and the final space is
  // one byte, giving 94 + 188 + 1 = 283.
  EXPECT_EQ(189u, ascii.size());
  EXPECT_EQ(283u, std::strlen(kite::Font::kGlyphASCII));
  EXPECT_EQ(u'"', ascii[0]);
  EXPECT_EQ(u'!', ascii[1]);
  EXPECT_EQ(u'#', ascii[2]);
  EXPECT_EQ(char16_t(0xA1), ascii[94]);
  EXPECT_EQ(char16_t(0xFE), ascii[187]);
  EXPECT_EQ(u' ', ascii.back());
  // A set as large as the text proves no character is listed twice.
  EXPECT_EQ(189u, std::set<char16_t>(ascii.begin(), ascii.end()).size());

  // The NEHE preset is 95 units, starting at '!' and ending with a space, the same count the NEHE
  // atlas later holds.
  const std::u16string nehe = kite::Font::getUTF16Text(kite::Font::kGlyphNEHE);
  EXPECT_EQ(95u, nehe.size());
  EXPECT_EQ(u'!', nehe[0]);
  EXPECT_EQ(u' ', nehe.back());
}

TEST(GlyphSets, TrimTakesAnInclusiveRangeInsideTheText) {
  const std::u16string text = u"abcde";
  // Start and end are both inclusive, so 1 to 3 of "abcde" gives "bcd".
  EXPECT_EQ(u"bcd", kite::Font::trimUTF16Text(text, 1, 3).value());
  // An empty result means the range was refused: end past the last index, start equal to end, or a
  // negative start.
  EXPECT_FALSE(kite::Font::trimUTF16Text(text, 1, 5));
  EXPECT_FALSE(kite::Font::trimUTF16Text(text, 2, 2));
  EXPECT_FALSE(kite::Font::trimUTF16Text(text, -1, 2));
  EXPECT_FALSE(kite::Font::trimUTF16Text(text, 0, 0));
}

TEST(DistanceField, EmptyGlyphGivesAnAllZeroField) {
  const unsigned char zeros[4 * 3] = {};
  // The map adds a 3-pixel border on every side, so 4 × 3 becomes 10 × 9; with no coverage every
  // value stays 0.
  const auto field = kite::makeDistanceMap(zeros, 4, 3);
  ASSERT_EQ(size_t(10 * 9), field.size());
  for (unsigned char value : field) EXPECT_EQ(0, value);
}

TEST(DistanceField, CoveredPixelIsTheCentreOfAFallingField) {
  const unsigned char one = 255;
  // One covered pixel gives a 7 × 7 map with that pixel at the centre (3, 3).
  const auto field = kite::makeDistanceMap(&one, 1, 1);
  ASSERT_EQ(size_t(49), field.size());
  // Row-major lookup in the 7-pixel-wide map.
  const auto at = [&](int x, int y) { return int(field[size_t(y * 7 + x)]); };
  EXPECT_GE(at(3, 3), 128);
  // Values fall with distance from the centre and are mirror-symmetric in x and y.
  EXPECT_LT(at(4, 3), at(3, 3));
  EXPECT_LT(at(5, 3), at(4, 3));
  EXPECT_LT(at(6, 6), at(5, 5));
  EXPECT_EQ(at(2, 3), at(4, 3));
  EXPECT_EQ(at(3, 2), at(3, 4));
}

TEST(DistanceField, PartlyCoveredGlyphStaysInRange) {
  unsigned char ramp[8 * 8];
  // Coverage ramps from 0 at the top-left to 252 at the bottom-right pixel.
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<unsigned char>(i * 4);
  const auto field = kite::makeDistanceMap(ramp, 8, 8);
  ASSERT_EQ(size_t(14 * 14), field.size());
  // With the 3-pixel border, map point (10, 10) lies over source pixel (7, 7), the most covered,
  // and (3, 3) over source (0, 0), which is empty.
  EXPECT_GT(field[size_t(10 * 14 + 10)], field[size_t(3 * 14 + 3)]);
}

using FreeTypeFontTest = LabelTest;

TEST_F(FreeTypeFontTest, KerningComesFromFacesWithAKerningTable) {
  FontFreeTypeAtlas sans(TTFConfig(dejaVuSans().c_str(), 18));
  FontFreeTypeAtlas mono(TTFConfig(dejaVuSansMono().c_str(), 18));
  ASSERT_TRUE(sans.atlas);
  ASSERT_TRUE(mono.atlas);
  // DejaVu Sans carries a kerning table and DejaVu Sans Mono does not.
  EXPECT_TRUE(sans.font()->hasKerning());
  EXPECT_FALSE(mono.font()->hasKerning());
  const int k = sans.font()->getHorizontalKerningForChars(u'A', u'V');
  EXPECT_EQ(-1, k);
  // One entry per character: the first is 0 and entry i is the kerning between characters i−1 and
  // i, so "AVA" gives {0, AV, VA}, and both pairs are −1 here.
  EXPECT_EQ((std::vector<int>{0, k, k}), sans.font()->getHorizontalKerningForTextUTF16(u"AVA"));
  EXPECT_EQ((std::vector<int>{0, 0, 0}), mono.font()->getHorizontalKerningForTextUTF16(u"AVA"));
  // An empty text gives an empty vector, not a single 0.
  EXPECT_TRUE(sans.font()->getHorizontalKerningForTextUTF16(u"").empty());
}

TEST_F(FreeTypeFontTest, BlanksAndMissingGlyphs) {
  FontFreeTypeAtlas sans(TTFConfig(dejaVuSans().c_str(), 18));
  ASSERT_TRUE(sans.atlas);
  const kite::GlyphBitmap space = sans.font()->getGlyphBitmap(u' ');
  // A space has no pixels but still advances the pen.
  EXPECT_FALSE(space.hasImage());
  EXPECT_GT(space.xAdvance, 0);
  // U+4E2D is not in DejaVu Sans.
  const kite::GlyphBitmap missing = sans.font()->getGlyphBitmap(u'\u4E2D');
  EXPECT_FALSE(missing.hasImage());
  // A character the face lacks gives no image, no advance and no width.
  EXPECT_EQ(0, missing.xAdvance);
  EXPECT_EQ(0, missing.rect.size.width);

  // Preparing succeeds even when one character is missing from the face.
  ASSERT_TRUE(sans.atlas->prepareLetterDefinitions(u" \u4E2D"));
  FontLetterDefinition def;
  ASSERT_TRUE(sans.atlas->getLetterDefinitionForChar(u' ', def));
  EXPECT_TRUE(def.validDefinition);
  EXPECT_EQ(space.xAdvance, def.xAdvance);
  // The space gets a valid record with zero width at U = 0.
  EXPECT_EQ(0, def.width);
  EXPECT_EQ(0, def.U);
  ASSERT_TRUE(sans.atlas->getLetterDefinitionForChar(u'\u4E2D', def));
  // The missing character is still recorded, so lookup returns true, but the record is marked
  // invalid with no advance.
  EXPECT_FALSE(def.validDefinition);
  EXPECT_EQ(0, def.xAdvance);
  // The page cursor stands at 2 after these two glyphs without pixels.
  EXPECT_EQ(2.0f, sans.atlas->getCurrentPageOrigX());
  // A character never prepared has no record: lookup returns false and clears the valid flag in
  // def.
  EXPECT_FALSE(sans.atlas->getLetterDefinitionForChar(u'Q', def));
  EXPECT_FALSE(def.validDefinition);
}

TEST_F(FreeTypeFontTest, FacesOfOneFileShareItsBytes) {
  const std::string path = dejaVuSansMono();
  {
    FontFreeTypeAtlas small(TTFConfig(path.c_str(), 12));
    FontFreeTypeAtlas large(TTFConfig(path.c_str(), 30));
    ASSERT_TRUE(small.atlas && large.atlas);
    // Two sizes of one file get two atlases yet share one loaded copy of the file.
    EXPECT_NE(small.atlas, large.atlas);
    EXPECT_TRUE(kite::isFontFileLoaded(path));
  }
  // Once both guards release their atlases, the file's bytes are unloaded too.
  EXPECT_FALSE(kite::isFontFileLoaded(path));
}

TEST_F(FreeTypeFontTest, FontsThatCannotBeMadeGiveNoAtlas) {
  std::string head;
  {
    std::ifstream in(dejaVuSans(), std::ios::binary);
    // The first 4096 bytes of a real font make a file that starts like a font but is cut short.
    head.resize(4096);
    in.read(head.data(), std::streamsize(head.size()));
  }
  const std::string truncated = fontTestTempFile("truncated.ttf", head);
  const std::string notAFont = fontTestTempFile("not_a_font.ttf", "plain text, not a font");
  const struct {
    std::string path;
    int size;
  } cases[] = {
      {"/no/such/font.ttf", 18}, {truncated, 18},        {notAFont, 18},
      {dejaVuSans(), 0},         {dejaVuSans(), 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " at " + std::to_string(c.size));
    EXPECT_EQ(nullptr,
              FontFreeType::create(c.path, c.size, GlyphCollection::DYNAMIC, nullptr, false, 0));
    EXPECT_EQ(nullptr, FontAtlasCache::getFontAtlasTTF(TTFConfig(c.path.c_str(), c.size)));
  }
  // A failed load must leave no file bytes loaded behind it.
  EXPECT_FALSE(kite::isFontFileLoaded("/no/such/font.ttf"));
}

TEST_F(FreeTypeFontTest, OutlineBodySitsInsideTheOutlineBox) {
  FontFreeTypeAtlas outlined(
      TTFConfig(dejaVuSans().c_str(), 24, GlyphCollection::DYNAMIC, nullptr, false, 2));
  FontFreeTypeAtlas plain(TTFConfig(dejaVuSans().c_str(), 24));
  ASSERT_TRUE(outlined.atlas && plain.atlas);
  const kite::GlyphBitmap body = plain.font()->getGlyphBitmap(u'H');
  const kite::GlyphBitmap glyph = outlined.font()->getGlyphBitmap(u'H');
  ASSERT_TRUE(glyph.hasImage());
  // Two bytes a pixel: the first holds the outline, the second the body.
  EXPECT_EQ(glyph.width * 2, glyph.pitch);
  // The outline widens the bitmap by 2 pixels on each side: body width + 4.
  EXPECT_EQ(body.width + 4, glyph.width);
  EXPECT_EQ(glyph.rect.size.width, float(glyph.width));
  EXPECT_GT(glyph.xAdvance, body.xAdvance);
  // The body's top-left pixel, 2 right and 2 down, in the second byte of each pixel.
  const auto bodyAt = [&](long x, long y) {
    // Byte (y × width + x) × 2 + 1 is the body byte of pixel (x, y).
    return glyph.pixels[size_t((y * glyph.width + x) * 2 + 1)];
  };
  EXPECT_EQ(body.pixels[0], bodyAt(2, 2));
  // The 2-pixel margin around the body has no body coverage.
  EXPECT_EQ(0, bodyAt(0, 0));
  EXPECT_EQ(0, bodyAt(1, 1));
  // Byte (2 × width + 1) × 2 is the outline byte of pixel (1, 2), just left of the body's
  // top-left, which the outline covers.
  EXPECT_GT(glyph.pixels[size_t((2 * glyph.width + 1) * 2)], 0);
  // The atlas page of an outlined font has two bytes a pixel.
  EXPECT_EQ(kite::Texture2D::PixelFormat::AI88, outlined.atlas->getTexture(0)->getPixelFormat());
  EXPECT_EQ(kite::Texture2D::PixelFormat::A8, plain.atlas->getTexture(0)->getPixelFormat());
}

TEST_F(FreeTypeFontTest, LibraryOutlivesAShutdownWhileFontsLive) {
  auto* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig(dejaVuSans().c_str(), 20));
  ASSERT_TRUE(atlas);
  // A shutdown requested while an atlas still holds a face does not stop FreeType.
  FontFreeType::shutdownFreeType();
  EXPECT_TRUE(FontFreeType::isFreeTypeRunning());
  // The face still works.
  EXPECT_TRUE(atlas->prepareLetterDefinitions(u"Hi"));
  FontLetterDefinition def;
  EXPECT_TRUE(atlas->getLetterDefinitionForChar(u'H', def) && def.validDefinition);
  FontAtlasCache::releaseFontAtlas(atlas);
  // Releasing the last atlas completes the pending shutdown.
  EXPECT_FALSE(FontFreeType::isFreeTypeRunning());
}

using FontAtlasTest = LabelTest;

TEST_F(FontAtlasTest, GlyphsRenderOnceAndUploadOnlyWhatChanged) {
  FontFreeTypeAtlas sans(TTFConfig(dejaVuSans().c_str(), 20));
  ASSERT_TRUE(sans.atlas);
  // Uploads made while the atlas was built are the baseline.
  const int uploads = sans.atlas->getUploadCount();
  ASSERT_TRUE(sans.atlas->prepareLetterDefinitions(u"AA"));
  // Two A's make one record and one upload.
  EXPECT_EQ(1u, sans.atlas->getLetterDefinitionCount());
  EXPECT_EQ(uploads + 1, sans.atlas->getUploadCount());
  const float x = sans.atlas->getCurrentPageOrigX();
  // Preparing the same text again adds no upload and does not move the page cursor.
  ASSERT_TRUE(sans.atlas->prepareLetterDefinitions(u"AA"));
  EXPECT_EQ(uploads + 1, sans.atlas->getUploadCount());
  EXPECT_EQ(x, sans.atlas->getCurrentPageOrigX());

  FontLetterDefinition a;
  ASSERT_TRUE(sans.atlas->getLetterDefinitionForChar(u'A', a));
  EXPECT_TRUE(a.validDefinition);
  EXPECT_EQ(0, a.textureID);
  // The cursor sits one pixel past the right edge of A, which the page loop below reads from (0,
  // 0).
  EXPECT_EQ(x, a.width + 1);
  // Its pixels are on the page at (U, V).
  const unsigned char* page = sans.atlas->getCurrentPageData();
  int covered = 0;
  for (int y = 0; y < int(a.height); ++y) {
    // The page is 1024 pixels wide with one byte a pixel, read row by row.
    for (int px = 0; px < int(a.width); ++px) covered += page[y * 1024 + px] > 128;
  }
  EXPECT_GT(covered, 20);
}

TEST_F(FontAtlasTest, DistanceFieldRecordsArePadded) {
  // A distance-field atlas of a 24-pixel face.
  FontFreeTypeAtlas field(
      TTFConfig(dejaVuSans().c_str(), 24, GlyphCollection::DYNAMIC, nullptr, true));
  ASSERT_TRUE(field.atlas);
  ASSERT_TRUE(field.font()->isDistanceFieldEnabled());
  const kite::GlyphBitmap glyph = field.font()->getGlyphBitmap(u'H');
  ASSERT_TRUE(field.atlas->prepareLetterDefinitions(u"H"));
  FontLetterDefinition def;
  ASSERT_TRUE(field.atlas->getLetterDefinitionForChar(u'H', def));
  // The record is the glyph rect grown by 3 pixels on every side, matching the border of
  // makeDistanceMap: width + 6 and height + 6.
  EXPECT_EQ(glyph.rect.size.width + 6, def.width);
  EXPECT_EQ(glyph.rect.size.height + 6, def.height);
  EXPECT_EQ(glyph.rect.origin.x + 3, def.offsetX);
  // offsetY is the glyph's y plus the ascender, moved 3 pixels up for the border.
  EXPECT_EQ(glyph.rect.origin.y + field.font()->getFontAscender() - 3, def.offsetY);
}

TEST_F(FontAtlasTest, BandsFillAPageThenOpenTheNext) {
  // A size of DejaVu Sans whose line height is 100 pixels.
  FontFreeType* probe = nullptr;
  int size = 0;
  // Tries sizes 80 to 94 and keeps the first whose line height is exactly 100, releasing each one
  // that does not match.
  for (int s = 80; s < 95 && !probe; ++s) {
    FontFreeType* font =
        FontFreeType::create(dejaVuSans(), s, GlyphCollection::DYNAMIC, nullptr, false, 0);
    ASSERT_TRUE(font);
    if (font->getFontMaxHeight() == 100) {
      probe = font;
      size = s;
    } else {
      font->release();
    }
  }
  ASSERT_TRUE(probe) << "no size of DejaVu Sans has a 100-pixel line";
  // This atlas is made directly, not through the cache, so the test releases it at the end.
  FontAtlas* atlas = probe->createFontAtlas();
  ASSERT_EQ(100.0f, atlas->getCommonLineHeight());

  std::set<float> bandsOfPage0;
  FontLetterDefinition firstOnPage1;
  bool sawPage1 = false;
  // Prepares one character at a time from U+0021 upward and stops at the first glyph placed on
  // page 1.
  for (char16_t c = 0x21; c < 0x0500 && !sawPage1; ++c) {
    std::u16string one(1, c);
    atlas->prepareLetterDefinitions(one);
    FontLetterDefinition def;
    // Characters without a record or with no width take no space on a page and are skipped.
    if (!atlas->getLetterDefinitionForChar(c, def) || def.width == 0) continue;
    if (def.textureID == 0) bandsOfPage0.insert(def.V);
    if (def.textureID == 1) {
      firstOnPage1 = def;
      sawPage1 = true;
    }
  }
  ASSERT_TRUE(sawPage1);
  // Ten bands of 100 fill V from 0 to 999 of a 1024-pixel page; an eleventh would end at 1100, so
  // the next glyph opens page 1.
  EXPECT_EQ((std::set<float>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}), bandsOfPage0);
  // A new page starts its first band at its top-left corner.
  EXPECT_EQ(0, firstOnPage1.U);
  EXPECT_EQ(0, firstOnPage1.V);
  EXPECT_EQ(2u, atlas->getTextures().size());
  (void)size;

  // The purge drops page 1, forgets the records and announces it.
  int events = 0;
  void* announced = nullptr;
  // The lambda holds references to locals, so the listener is removed before the test returns.
  auto* listener = _director->getEventDispatcher()->addCustomEventListener(
      FontAtlas::EVENT_PURGE_TEXTURES, [&](kite::EventCustom* event) {
        ++events;
        announced = event->getUserData();
      });
  // With two pages, purging drops page 1, clears all records and sends one event carrying the
  // atlas.
  atlas->purgeTexturesAtlas();
  EXPECT_EQ(1, events);
  EXPECT_EQ(atlas, announced);
  EXPECT_EQ(1u, atlas->getTextures().size());
  EXPECT_EQ(0u, atlas->getLetterDefinitionCount());
  // One page only: nothing happens.
  atlas->prepareLetterDefinitions(u"A");
  atlas->purgeTexturesAtlas();
  EXPECT_EQ(1, events);
  EXPECT_EQ(1u, atlas->getLetterDefinitionCount());
  _director->getEventDispatcher()->removeEventListener(listener);
  atlas->release();
}

TEST_F(FontAtlasTest, GlyphsLargerThanThePageStayInside) {
  // A line height of 1024 or more: every glyph closes the band, every blit is clipped.
  FontFreeTypeAtlas huge(TTFConfig(dejaVuSans().c_str(), 1000));
  ASSERT_TRUE(huge.atlas);
  // Size 1000 gives a line height of at least 1024, the full page height.
  EXPECT_GE(huge.atlas->getCommonLineHeight(), 1024.0f);
  ASSERT_TRUE(huge.atlas->prepareLetterDefinitions(u"W@Mj"));
  FontLetterDefinition def;
  ASSERT_TRUE(huge.atlas->getLetterDefinitionForChar(u'@', def));
  EXPECT_TRUE(def.validDefinition);
  // Four glyphs open at most one page each besides the first, hence at most 5.
  EXPECT_LE(huge.atlas->getTextures().size(), 5u);
}

using FontAtlasCacheTest = LabelTest;

TEST_F(FontAtlasCacheTest, KeysFollowTheRequest) {
  const struct {
    float scale;
    TTFConfig config;
    const char* key;
  } cases[] = {
      {1, TTFConfig("fonts/a.ttf", 24), "fonts/a.ttf_DYNAMIC_24_outline_0"},
      {1, TTFConfig("fonts/a.ttf", 24, GlyphCollection::DYNAMIC, nullptr, false, 2),
       "fonts/a.ttf_DYNAMIC_24_outline_2"},
      {2, TTFConfig("fonts/a.ttf", 24, GlyphCollection::DYNAMIC, nullptr, true),
       "fonts/a.ttf_DYNAMIC_df25_outline_0"},
      {2, TTFConfig("fonts/a.ttf", 24, GlyphCollection::DYNAMIC, nullptr, true, 1),
       "fonts/a.ttf_DYNAMIC_24_outline_1"},
      {3, TTFConfig("fonts/a.ttf", 24, GlyphCollection::ASCII, nullptr, true),
       "fonts/a.ttf_DYNAMIC_df16_outline_0"},
  };
  for (const auto& c : cases) {
    // The scale persists between cases, and only the distance-field keys read it.
    _director->setContentScaleFactor(c.scale);
    EXPECT_EQ(c.key, FontAtlasCache::keyForTTF(c.config));
  }
  EXPECT_EQ("x.fnt_CUSTOM_0",
            FontAtlasCache::generateFontName("x.fnt", 0, GlyphCollection::CUSTOM, false));
  // With the distance-field flag the size gets the "df" prefix.
  EXPECT_EQ("f_NEHE_df9", FontAtlasCache::generateFontName("f", 9, GlyphCollection::NEHE, true));
}

TEST_F(FontAtlasCacheTest, LabelsShareAnAtlasUntilTheLastRelease) {
  const TTFConfig config(dejaVuSans().c_str(), 24);
  FontAtlas* first = FontAtlasCache::getFontAtlasTTF(config);
  ASSERT_TRUE(first);
  TTFConfig otherGlyphs = config;
  otherGlyphs.glyphs = GlyphCollection::ASCII;
  FontAtlas* second = FontAtlasCache::getFontAtlasTTF(otherGlyphs);
  // A different glyph collection maps to the same key, so the cache hands back the same atlas and
  // counts two references.
  EXPECT_EQ(first, second);
  EXPECT_EQ(2u, first->getReferenceCount());
  TTFConfig outlined = config;
  outlined.outlineSize = 2;
  FontAtlas* third = FontAtlasCache::getFontAtlasTTF(outlined);
  // An outline changes the key and gives a separate atlas.
  EXPECT_NE(first, third);

  const std::string key = FontAtlasCache::keyForTTF(config);
  EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
  // The entry survives while one reference remains.
  EXPECT_EQ(first, FontAtlasCache::findFontAtlas(key));
  EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(second));
  // The second release removes the entry from the cache.
  EXPECT_EQ(nullptr, FontAtlasCache::findFontAtlas(key));
  EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(third));
  // Releasing null reports false.
  EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
}

TEST_F(FontAtlasCacheTest, AnAtlasKeptElsewhereIsForgottenWhenItGoes) {
  const TTFConfig config(dejaVuSans().c_str(), 16);
  FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
  ASSERT_TRUE(atlas);
  // An extra reference held outside the cache.
  atlas->retain();
  EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
  // The entry stays while the other reference lives; it goes with the atlas.
  EXPECT_EQ(atlas, FontAtlasCache::findFontAtlas(FontAtlasCache::keyForTTF(config)));
  atlas->release();
  // Dropping the outside reference destroys the atlas, and the cache entry goes with it.
  EXPECT_EQ(nullptr, FontAtlasCache::findFontAtlas(FontAtlasCache::keyForTTF(config)));
  FontAtlas* fresh = FontAtlasCache::getFontAtlasTTF(config);
  ASSERT_TRUE(fresh);
  // A new lookup builds a new atlas holding only the cache's reference.
  EXPECT_EQ(1u, fresh->getReferenceCount());
  FontAtlasCache::releaseFontAtlas(fresh);
}

TEST_F(FontAtlasCacheTest, CustomGlyphsRenderWhenTheAtlasIsMade) {
  const TTFConfig config(dejaVuSans().c_str(), 14, GlyphCollection::CUSTOM, "xyz");
  FontFreeTypeAtlas custom(config);
  ASSERT_TRUE(custom.atlas);
  // A CUSTOM collection renders its three characters when the atlas is built, before any prepare
  // call.
  EXPECT_EQ(3u, custom.atlas->getLetterDefinitionCount());
  FontFreeTypeAtlas nehe(TTFConfig(dejaVuSansMono().c_str(), 14, GlyphCollection::NEHE));
  ASSERT_TRUE(nehe.atlas);
  // NEHE renders all 95 characters of its preset up front.
  EXPECT_EQ(95u, nehe.atlas->getLetterDefinitionCount());
}

}  // namespace test
