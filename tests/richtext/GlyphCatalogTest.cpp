// The glyph font catalog: registration and its fallbacks, slot maths and reuse, uploads,
// and glyph pages read back from their textures against reference images.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/dfont/FontCatalog.h"
#include "game/dfont/FontUtils.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Texture2D.h"
#include "richtext/RichTextTestSupport.h"
#include "support/GoldenImage.h"
#include "support/SourcePath.h"

namespace {

using dfont::FontCatalog;
using dfont::GlyphFont;
using dfont::GlyphSlot;

class GlyphCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test::richTextGLReady(&why)) GTEST_SKIP() << "no headless GL context: " << why;
    _catalog = FontCatalog::getInstance();
  }

  // Each test registers fonts under aliases of its own: the catalog lives for the process.
  GlyphFont* font(const std::string& alias, const char* file, int size, int style = 0,
                  float stroke = 1.0f, uint32_t color = 0xFFFFFFFF, uint32_t outline = 0xFF000000) {
    return _catalog->addFont(alias.c_str(), file, color, size, style, stroke, outline, 0, 0);
  }

  // The first `slotRows` rows of slots of a page, as uploaded.
  static test::RgbaImage pageRows(GlyphFont* font, size_t page, int slotRows) {
    font->flush();
    dfont::GlyphPage* p = font->getPage(page);
    return test::readTextureRows(p->getTexture(), p->getWidth(), p->getSlotHeight() * slotRows);
  }

  // The cells of the given slots side by side, as uploaded.
  static test::RgbaImage slotStrip(GlyphFont* font, const std::vector<GlyphSlot*>& slots) {
    font->flush();
    dfont::GlyphPage* page = slots.front()->page;
    const test::RgbaImage whole =
        test::readTextureRows(page->getTexture(), page->getWidth(), page->getHeight());
    test::RgbaImage strip;
    strip.width = page->getSlotWidth() * int(slots.size());
    strip.height = page->getSlotHeight();
    strip.pixels.assign(size_t(strip.width) * size_t(strip.height) * 4, 0);
    for (size_t i = 0; i < slots.size(); ++i) {
      for (int y = 0; y < strip.height; ++y) {
        const uint8_t* from = whole.at(slots[i]->x, slots[i]->y + y);
        uint8_t* to =
            &strip.pixels[(size_t(y) * size_t(strip.width) + i * size_t(page->getSlotWidth())) * 4];
        std::copy(from, from + page->getSlotWidth() * 4, to);
      }
    }
    return strip;
  }

  static void getAll(GlyphFont* font, const std::u32string& text) {
    for (char32_t c : text) ASSERT_NE(font->getGlyph(c), nullptr) << uint32_t(c);
  }

  FontCatalog* _catalog = nullptr;
};

TEST_F(GlyphCatalogTest, DefaultAliasIsThe18PixelPlainDeviceFace) {
  GlyphFont* standard = _catalog->findFont(nullptr, false);
  ASSERT_NE(standard, nullptr) << "install fonts-wqy-microhei";
  EXPECT_EQ(_catalog->findFont("default", false), standard);
  EXPECT_EQ(standard->getFace()->getPath(), test::kMicroHeiFile);
  EXPECT_EQ(standard->getPixelHeight(), 18);
  EXPECT_EQ(standard->getFace()->getPassSet()->size(), 1u);
  EXPECT_EQ(standard->getCellWidth(), 18);
  GlyphSlot* slot = standard->getGlyph(U'中');
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->page->getSlotWidth(), 20);
  EXPECT_EQ(slot->page->getSlotCount(), 144);
  slot->release();
  // An unknown alias gives the default font only when asked to.
  EXPECT_EQ(_catalog->findFont("no such alias", false), nullptr);
  EXPECT_EQ(_catalog->findFont("no such alias", true), standard);
}

TEST_F(GlyphCatalogTest, OutlineStyleAt30PixelsHas49SlotsPerPage) {
  GlyphFont* outlined = font("catalog-outline-30", test::kDejaVuSansFile, 30, 2, 1.0f);
  ASSERT_NE(outlined, nullptr);
  EXPECT_EQ(outlined->getFace()->getPassMargin(), 2u);
  EXPECT_EQ(outlined->getCellWidth(), 32);
  GlyphSlot* slot = outlined->getGlyph('A');
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->page->getSlotWidth(), 34);
  EXPECT_EQ(slot->page->getColumns(), 7);
  EXPECT_EQ(slot->page->getSlotCount(), 49);
  slot->release();
}

TEST_F(GlyphCatalogTest, SameCodeSharesOneSlotThatStaysCachedAfterRelease) {
  GlyphFont* f = font("catalog-reuse", test::kDejaVuSansFile, 20);
  ASSERT_NE(f, nullptr);
  GlyphSlot* a = f->getGlyph('Q');
  GlyphSlot* b = f->getGlyph('Q');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(a->code, uint64_t('Q'));
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(a->y, 0);
  dfont::GlyphPage* page = a->page;
  const size_t free = page->getFreeSlotCount();
  a->release();
  b->release();
  EXPECT_EQ(a->refCount, 0);
  EXPECT_EQ(page->getFreeSlotCount(), free + 1);
  f->flush();
  EXPECT_EQ(page->getPendingCount(), 0u);
  // Taken back without rendering again.
  GlyphSlot* again = f->getGlyph('Q');
  EXPECT_EQ(again, a);
  EXPECT_EQ(page->getPendingCount(), 0u);
  EXPECT_EQ(again->refCount, 1);
  // The next character goes to the lowest free slot.
  GlyphSlot* next = f->getGlyph('R');
  EXPECT_EQ(next, page->getSlot(1));
  EXPECT_EQ(next->x, page->getSlotWidth());
  next->release();
  again->release();
}

TEST_F(GlyphCatalogTest, MissingCharactersShareTheOneReplacementSlot) {
  GlyphFont* f = font("catalog-missing", test::kDejaVuSansFile, 20);
  ASSERT_NE(f, nullptr);
  // DejaVu Sans has no CJK.
  GlyphSlot* first = f->getGlyph(0x4E2D);
  GlyphSlot* second = f->getGlyph(0x6587);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->code, GlyphFont::kReplacementCode);
  EXPECT_EQ(first->refCount, 2);
  GlyphSlot* star = f->getGlyph('*');
  EXPECT_EQ(star, first);
  EXPECT_EQ(f->getPage(0)->getSlotCount() - int(f->getPage(0)->getFreeSlotCount()), 1);
  for (int i = 0; i < 3; ++i) first->release();
}

TEST_F(GlyphCatalogTest, FullFontGivesNullAndOneReleaseGivesExactlyThatSlotBack) {
  // 100 px: four slots a page, 32 in all eight pages.
  GlyphFont* f = font("catalog-full", test::kMicroHeiFile, 100);
  ASSERT_NE(f, nullptr);
  std::vector<GlyphSlot*> slots;
  for (char32_t c = 0x4E00; slots.size() < 32; ++c) {
    GlyphSlot* slot = f->getGlyph(c);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->code, uint64_t(c));
    slots.push_back(slot);
  }
  EXPECT_EQ(f->getPageCount(), 8u);
  EXPECT_EQ(f->getPage(0)->getSlotCount(), 4);
  EXPECT_EQ(f->getGlyph(0x5000), nullptr);
  // Characters already cached are still found.
  GlyphSlot* cached = f->getGlyph(0x4E05);
  EXPECT_EQ(cached, slots[5]);
  cached->release();

  GlyphSlot* freed = slots[13];
  const uint64_t oldCode = freed->code;
  freed->release();
  GlyphSlot* reused = f->getGlyph(0x5000);
  EXPECT_EQ(reused, freed);
  EXPECT_EQ(reused->code, 0x5000u);
  // The old character lost its slot: asking for it now finds no free slot.
  EXPECT_EQ(f->getGlyph(oldCode), nullptr);
  f->flush();
  for (GlyphSlot* slot : slots) slot->release();
}

TEST_F(GlyphCatalogTest, FlushWithNothingPendingMakesNoGLCall) {
  GlyphFont* f = font("catalog-flush", test::kDejaVuSansFile, 16);
  ASSERT_NE(f, nullptr);
  GlyphSlot* slot = f->getGlyph('k');
  ASSERT_NE(slot, nullptr);
  f->flush();
  auto unpackAlignment = [] {
    GLint value = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    return value;
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  kite::GL::bindTexture2D(0);
  f->flush();
  EXPECT_EQ(unpackAlignment(), 4);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // With something pending the upload does touch the GL state.
  GlyphSlot* other = f->getGlyph('m');
  f->flush();
  EXPECT_EQ(unpackAlignment(), 1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), slot->page->getTexture()->getName());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  slot->release();
  other->release();
}

TEST_F(GlyphCatalogTest, OutOfRangeArgumentsHaveDefinedResults) {
  GlyphFont* standard = _catalog->findFont("default", true);
  // Size 0 and 10,000: the alias is not registered and the result is the default font.
  EXPECT_EQ(font("catalog-size-0", test::kDejaVuSansFile, 0), standard);
  EXPECT_EQ(font("catalog-size-10000", test::kDejaVuSansFile, 10000), standard);
  EXPECT_EQ(_catalog->findFont("catalog-size-0", false), nullptr);
  EXPECT_EQ(_catalog->findFont("catalog-size-10000", false), nullptr);
  // A style outside 0 .. 3 draws plain.
  GlyphFont* styled = font("catalog-style-7", test::kDejaVuSansFile, 16, 7);
  ASSERT_NE(styled, nullptr);
  ASSERT_NE(styled, standard);
  EXPECT_EQ(styled->getFace()->getPassSet()->size(), 1u);
  EXPECT_FALSE(styled->getFace()->getPassSet()->outlinePass(0)->isOutline());
  // A negative stroke counts as 0; a huge one is capped, and its font still fits a page.
  GlyphFont* negative = font("catalog-stroke-negative", test::kDejaVuSansFile, 16, 1, -3.0f);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->getFace()->getPassSet()->outlinePass(0)->getStrokeWidth(), 0);
  EXPECT_EQ(negative->getFace()->getPassMargin(), 1u);
  GlyphFont* huge = font("catalog-stroke-huge", test::kDejaVuSansFile, 16, 1, 1e30f);
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->getFace()->getPassSet()->outlinePass(0)->getStrokeWidth(), 32 * 64);
  GlyphSlot* slot = huge->getGlyph('W');
  ASSERT_NE(slot, nullptr);
  EXPECT_LE(slot->width, slot->page->getSlotWidth());
  slot->release();
}

TEST_F(GlyphCatalogTest, FilesThatAreNotFontsFallBackToTheDeviceFace) {
  const std::string notAFont = test::sourcePath("CMakeLists.txt");
  GlyphFont* f = font("catalog-not-a-font", notAFont.c_str(), 16);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getFace()->getPath(), test::kMicroHeiFile);
  EXPECT_EQ(_catalog->findFont("catalog-not-a-font", false), f);
  GlyphFont* missing = font("catalog-missing-file", "/nonexistent/font.ttf", 16);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->getFace()->getPath(), test::kMicroHeiFile);
}

TEST_F(GlyphCatalogTest, CreateFontKeepsAnAliasAndSaysWhenItFellBack) {
  EXPECT_TRUE(FontUtils::createFont("utils-dejavu", test::kDejaVuSansFile, 0xFF00FF00, 22));
  GlyphFont* f = _catalog->findFont("utils-dejavu", false);
  ASSERT_NE(f, nullptr);
  // The defaults: plain, one pass, 96 kept with the face.
  EXPECT_EQ(f->getPixelHeight(), 22);
  EXPECT_EQ(f->getFace()->getPassSet()->size(), 1u);
  EXPECT_EQ(f->getFace()->getPassSet()->outlinePass(0)->getColor(), 0xFF00FF00u);
  EXPECT_EQ(f->getFace()->getReserved(), 96);
  // Registered once: other arguments later change nothing.
  EXPECT_TRUE(FontUtils::createFont("utils-dejavu", test::kTerminusFile, 0xFFFFFFFF, 40, 3));
  EXPECT_EQ(_catalog->findFont("utils-dejavu", false), f);
  EXPECT_EQ(f->getPixelHeight(), 22);
  // A missing file: registered with the fallback face, answered false.
  EXPECT_FALSE(FontUtils::createFont("utils-missing", "missing.ttf", 0xFFFFFFFF, 18));
  GlyphFont* fallback = _catalog->findFont("utils-missing", false);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->getFace()->getPath(), test::kMicroHeiFile);
  // The device font names stand for the system's Chinese face, and count as used.
  EXPECT_TRUE(FontUtils::createFont("utils-device", "STHeiti Light.ttc", 0xFFFFFFFF, 20));
  EXPECT_EQ(_catalog->findFont("utils-device", false)->getFace()->getPath(), test::kMicroHeiFile);
  // The default font file stands in for missing ones once set.
  FontUtils::setDefaultFontFile(test::kDejaVuSansFile);
  EXPECT_FALSE(FontUtils::createFont("utils-empty", "", 0xFFFFFFFF, 18));
  EXPECT_EQ(_catalog->findFont("utils-empty", false)->getFace()->getPath(), test::kDejaVuSansFile);
  FontUtils::setDefaultFontFile("");
  FontUtils::removeAllFontCache();
  EXPECT_EQ(_catalog->findFont("utils-dejavu", false), f);
}

// The guide's example of the packed colour draws the colour it names: the number after
// "Opaque gold" in docs/guide.md, given to createFont, fills a glyph with red 255, green 214,
// blue 90.
TEST_F(GlyphCatalogTest, TheGuidesGoldDrawsGold) {
  std::ifstream file(test::sourcePath("docs/guide.md"));
  const std::string guide((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t named = guide.find("Opaque gold");
  ASSERT_NE(named, std::string::npos);
  const size_t number = guide.find("`0x", named);
  ASSERT_NE(number, std::string::npos);
  const uint32_t gold = uint32_t(std::stoul(guide.substr(number + 3, 8), nullptr, 16));
  ASSERT_TRUE(FontUtils::createFont("guide-gold", test::kDejaVuSansFile, gold, 40));
  GlyphFont* f = _catalog->findFont("guide-gold", false);
  ASSERT_NE(f, nullptr);
  GlyphSlot* slot = f->getGlyph('I');
  ASSERT_NE(slot, nullptr);
  const test::RgbaImage cell = slotStrip(f, {slot});
  slot->release();
  const uint8_t* inked = nullptr;
  for (int y = 0; y < cell.height; ++y) {
    for (int x = 0; x < cell.width; ++x) {
      if (!inked || cell.at(x, y)[3] > inked[3]) inked = cell.at(x, y);
    }
  }
  ASSERT_NE(inked, nullptr);
  EXPECT_EQ(inked[3], 255);
  EXPECT_NEAR(inked[0], 255, 2);
  EXPECT_NEAR(inked[1], 214, 2);
  EXPECT_NEAR(inked[2], 90, 2);
}

TEST_F(GlyphCatalogTest, TerminusChoosesAStrikeByHeight) {
  struct Case {
    int size;
    int width;
    int height;
  };
  // Exact heights, the nearest within the width, and strike 0 when none is near.
  const Case cases[] = {{16, 8, 16}, {24, 12, 24}, {17, 8, 16}, {2, 6, 12}, {30, 14, 28}};
  for (const Case& c : cases) {
    GlyphFont* f = font("catalog-terminus-" + std::to_string(c.size), test::kTerminusFile, c.size);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->getFace()->isFixedSize());
    EXPECT_EQ(f->getFace()->getPixelWidth(), c.width) << c.size;
    EXPECT_EQ(f->getFace()->getPixelHeight(), c.height) << c.size;
  }
}

// One page per style, read back from its texture.
TEST_F(GlyphCatalogTest, GoldenPagesOfEachStyle) {
  const char* names[] = {"plain", "stroke", "outline", "shadow"};
  for (int style = 0; style < 4; ++style) {
    GlyphFont* f = font(std::string("golden-style-") + names[style], test::kDejaVuSansFile, 24,
                        style, 2.0f, 0xFF40E0FF, 0xFF802000);
    ASSERT_NE(f, nullptr);
    getAll(f, U"Agjy@W&%é");
    EXPECT_TRUE(
        test::matchesGolden(pageRows(f, 0, 1), std::string("richtext_page_") + names[style]));
  }
}

TEST_F(GlyphCatalogTest, GoldenTerminusStrikePageWithTheRingPass) {
  GlyphFont* f = font("golden-terminus", test::kTerminusFile, 16, 2, 1.0f, 0xFFFFFFFF, 0xFF0000C0);
  ASSERT_NE(f, nullptr);
  getAll(f, U"Terminus 16: ring@#");
  EXPECT_TRUE(test::matchesGolden(pageRows(f, 0, 2), "richtext_page_terminus_ring"));
  // Strike pages are sampled aliased, outline pages antialiased.
  auto magFilter = [](GlyphFont* font) {
    kite::GL::bindTexture2D(font->getPage(0)->getTexture()->getName());
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    return filter;
  };
  EXPECT_EQ(magFilter(f), GL_NEAREST);
  GlyphFont* outline = font("catalog-linear", test::kDejaVuSansFile, 16);
  ASSERT_NE(outline, nullptr);
  outline->getGlyph('a')->release();
  EXPECT_EQ(magFilter(outline), GL_LINEAR);
}

TEST_F(GlyphCatalogTest, GoldenCjkGlyphsThroughTheDefaultAlias) {
  GlyphFont* standard = _catalog->findFont("default", false);
  ASSERT_NE(standard, nullptr);
  std::vector<GlyphSlot*> slots;
  for (char32_t c : std::u32string(U"富文本标签字形页")) slots.push_back(standard->getGlyph(c));
  for (GlyphSlot* slot : slots) ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(test::matchesGolden(slotStrip(standard, slots), "richtext_page_default_cjk"));
  for (GlyphSlot* slot : slots) slot->release();
}

}  // namespace
