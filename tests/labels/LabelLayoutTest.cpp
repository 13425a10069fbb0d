/*
 * Checks how Label lays out and sizes text: wrapping and alignment, the fixed-width box, line
 * counts, which kind each factory makes, effects, letter sprites, logging of missing letters, huge
 * input, and font atlases that are purged or shared. Most tests use a character-map label over
 * blockMapTexture, so every glyph is a solid cell of known width and positions come out as round
 * numbers. Setters only mark the label for rebuilding; updateContent or getContentSize runs the
 * layout before its results are read.
 */
#include <gtest/gtest.h>

#include <string>

#include "LabelFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/FontAtlasCache.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/renderer/TextureAtlas.h"

namespace test {
namespace {

using kite::Label;
using kite::TextHAlignment;
using kite::TextVAlignment;

// Makes laid-out UTF-16 text comparable with plain literals: ASCII, line feeds included, passes
// through, and any other code unit becomes its decimal value in angle brackets, so a unit of value
// 200 reads "<200>". A surrogate pair gives two such tokens.
std::string layoutUtf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += "<" + std::to_string(int(c)) + ">";
    }
  }
  return out;
}

}  // namespace

class LabelLayoutTest : public LabelTest {
 protected:
  // A character-map label of solid cells from the space on, 16 to a row.
  Label* blockLabel(int cellWidth, int cellHeight) {
    // 16 columns by 6 rows give 96 cells; the key carries the cell size, so each size is cached
    // under its own key.
    kite::Texture2D* texture =
        blockMapTexture(cellWidth, cellHeight, 16, 6,
                        "blocks" + std::to_string(cellWidth) + "x" + std::to_string(cellHeight));
    // 32, the space, is the character of the first cell.
    return Label::createWithCharMap(texture, cellWidth, cellHeight, 32);
  }
};

// Each case builds a fresh label with 10-pixel-wide cells. In "hello world", eleven cells need 110
// pixels against a limit of 80, so the line breaks at the space. In "centre", two 30-pixel lines
// fill 60 of a 100-pixel box, and the first line moves down by half of the 40 left over, to 80. In
// "centred line", six cells are 60 wide in a 100 box, giving x = 20; right alignment gives 40.
TEST_F(LabelLayoutTest, FormatterWrapsAndAligns) {
  const struct {
    const char* name;
    const char* text;
    int cellHeight;
    // 0 leaves the label's own limit as it is; see the check before setMaxLineWidth.
    unsigned maxLineWidth;
    unsigned width, height;
    TextHAlignment h;
    TextVAlignment v;
    // True lets a line break inside a word, as "break anywhere" splits ten letters five and five
    // at a 50-pixel limit.
    bool breakAnywhere;
    const char* laidOut;
    // The first letter's position after layout; its y is the top of its line here, so two
    // top-aligned 10-pixel lines give 20.
    float firstX, firstY;
  } cases[] = {
      {"hello world", "hello world", 10, 80, 0, 0, TextHAlignment::LEFT, TextVAlignment::TOP, false,
       "hello\nworld", 0, 20},
      {"long word kept", "abcdefghij", 10, 50, 0, 0, TextHAlignment::LEFT, TextVAlignment::TOP,
       false, "abcdefghij", 0, 10},
      {"break anywhere", "abcdefghij", 10, 50, 0, 0, TextHAlignment::LEFT, TextVAlignment::TOP,
       true, "abcde\nfghij", 0, 20},
      {"wider than the line", "abc", 10, 5, 0, 0, TextHAlignment::LEFT, TextVAlignment::TOP, true,
       "a\nb\nc", 0, 30},
      {"top", "ab\ncd", 30, 0, 0, 100, TextHAlignment::LEFT, TextVAlignment::TOP, false, "ab\ncd",
       0, 100},
      {"centre", "ab\ncd", 30, 0, 0, 100, TextHAlignment::LEFT, TextVAlignment::CENTER, false,
       "ab\ncd", 0, 80},
      {"bottom", "ab\ncd", 30, 0, 0, 100, TextHAlignment::LEFT, TextVAlignment::BOTTOM, false,
       "ab\ncd", 0, 60},
      {"centred line", "abcdef", 10, 0, 100, 0, TextHAlignment::CENTER, TextVAlignment::TOP, false,
       "abcdef", 20, 10},
      {"right line", "abcdef", 10, 0, 100, 0, TextHAlignment::RIGHT, TextVAlignment::TOP, false,
       "abcdef", 40, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Label* label = blockLabel(10, c.cellHeight);
    ASSERT_TRUE(label);
    label->setDimensions(c.width, c.height);
    if (c.maxLineWidth) label->setMaxLineWidth(c.maxLineWidth);
    label->setAlignment(c.h, c.v);
    label->setLineBreakWithoutSpace(c.breakAnywhere);
    label->setString(c.text);
    // Forces the layout now, since the setters above only defer it.
    label->updateContent();
    // getCurrentText holds the text after layout, with the line feeds that wrapping inserted.
    EXPECT_EQ(c.laidOut, layoutUtf8(label->getCurrentText()));
    ASSERT_GT(label->getLetterCount(), 0);
    EXPECT_FLOAT_EQ(c.firstX, label->getLetters()[0].position.x);
    EXPECT_FLOAT_EQ(c.firstY, label->getLetters()[0].position.y);
  }
}

TEST_F(LabelLayoutTest, FixedWidthWidensTheContentBeforeAligning) {
  Label* label = blockLabel(10, 10);
  label->setDimensions(200, 0);
  EXPECT_EQ(200u, label->getMaxLineWidth());
  // A fixed width becomes the line limit, and a smaller limit set afterwards is not taken while
  // that width stands.
  label->setMaxLineWidth(100);
  EXPECT_EQ(200u, label->getMaxLineWidth());
  label->setString("abcdefghijkl");
  // Twelve 10-pixel cells need only 120 pixels, yet the content is as wide as the fixed 200.
  EXPECT_EQ(kite::Size(200, 10), label->getContentSize());
}

TEST_F(LabelLayoutTest, BoxTooLowForAllLinesStopsTheLayout) {
  Label* label = blockLabel(10, 30);
  // Lines are 30 pixels high: two take 60 of the 70-pixel box, and a third would need 90.
  label->setDimensions(0, 70);
  label->setString("ab\ncd\nef");
  // The last character looked up is a line feed the map has no cell for: the width takes
  // the last cell found and one pixel for the missing advance.
  EXPECT_EQ(kite::Size(31, 70), label->getContentSize());
  // a, b, line feed, c, d, line feed: the third line is not laid out.
  EXPECT_EQ(6, label->getLetterCount());
}

TEST_F(LabelLayoutTest, CjkCharactersSplitBetweenThem) {
  Label* label = Label::createWithTTF("", cjkFont(), 20);
  ASSERT_TRUE(label);
  // A 30-pixel limit at size 20 holds one of these characters per line, so the break falls between
  // them though no space separates them.
  label->setMaxLineWidth(30);
  label->setString("\xE4\xB8\xAD\xE6\x96\x87");
  label->updateContent();
  EXPECT_EQ("<20013>\n<25991>", layoutUtf8(label->getCurrentText()));
  EXPECT_EQ(2, label->getStringNumLines());
}

TEST_F(LabelLayoutTest, ClipMarginTrimsTheEmptyBand) {
  Label* loose = Label::createWithTTF("ace", dejaVuSans(), 30);
  Label* clipped = Label::createWithTTF("ace", dejaVuSans(), 30);
  ASSERT_TRUE(loose && clipped);
  clipped->setClipMarginEnabled(true);
  clipped->updateContent();
  loose->updateContent();
  // The clipped label must be more than 8 pixels lower than the loose one, and its first letter
  // sits lower as well.
  EXPECT_LT(clipped->getContentSize().height, loose->getContentSize().height - 8);
  EXPECT_LT(clipped->getLetters()[0].position.y, loose->getLetters()[0].position.y);
}

TEST_F(LabelLayoutTest, LinesAndLengths) {
  Label* label = Label::createWithTTF("", dejaVuSans(), 16);
  ASSERT_TRUE(label);
  // -1 before any layout has run.
  EXPECT_EQ(-1, label->getStringNumLines());
  const struct {
    const char* text;
    int lines;
  } cases[] = {{"a\nb", 2}, {"a\nb\n", 2}, {"", 0}, {"abc", 1}};
  for (const auto& c : cases) {
    label->setString(c.text);
    label->updateContent();
    EXPECT_EQ(c.lines, label->getStringNumLines()) << c.text;
  }
  Label* accent = Label::createWithTTF("\xC3\xA9", dejaVuSans(), 16);
  // Before the first layout the two-byte character counts as 2; after it, as 1.
  EXPECT_EQ(2, accent->getStringLength());
  accent->updateContent();
  EXPECT_EQ(1, accent->getStringLength());
}

TEST_F(LabelLayoutTest, SettersDeferAndCompare) {
  Label* label = Label::createWithSystemFont("lazy", "sans-serif", 14);
  ASSERT_TRUE(label);
  // Creation does not lay out; the first getContentSize does, which makes one rebuild.
  EXPECT_EQ(0, label->getContentRebuildCount());
  EXPECT_GT(label->getContentSize().width, 0);
  EXPECT_EQ(1, label->getContentRebuildCount());
  label->setString("again");
  // The same text again is no change, so the following getContentSize adds one rebuild, not two.
  label->setString("again");
  label->getContentSize();
  EXPECT_EQ(2, label->getContentRebuildCount());
  // A system-font label reports 0 for the common line height.
  EXPECT_EQ(0, label->getCommonLineHeight());
  EXPECT_EQ(Label::LabelType::STRING_TEXTURE, label->getLabelType());
}

TEST_F(LabelLayoutTest, CreationPicksTheKind) {
  // A missing font file makes createWithTTF fail, while create falls back to a system-font label
  // that keeps the path as its font name.
  EXPECT_EQ(nullptr, Label::createWithTTF("x", "fonts/a.ttf", 12));
  Label* system = Label::create("x", "fonts/a.ttf", 12);
  ASSERT_TRUE(system);
  EXPECT_EQ("fonts/a.ttf", system->getSystemFontName());
  Label* ttf = Label::create("x", dejaVuSans(), 12);
  ASSERT_TRUE(ttf);
  EXPECT_EQ(Label::LabelType::TTF, ttf->getLabelType());
  // Each of these three requests returns null instead of a label.
  EXPECT_EQ(nullptr, Label::createWithBMFont("no_page.fnt", "x"));
  EXPECT_EQ(nullptr, Label::createWithCharMap("digits_nosize.plist"));
  EXPECT_EQ(nullptr, Label::createWithCharMap(nullptr, 8, 8, 32));
  Label* bitmap = Label::createWithBMFont("glyphs.fnt", "Hello");
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(Label::LabelType::BMFONT, bitmap->getLabelType());
  EXPECT_EQ("glyphs.fnt", bitmap->getBMFontFilePath());
  // The description shows the laid-out text, which stays empty until updateContent runs.
  EXPECT_EQ("<Label | Tag = -1, Label = ''>", bitmap->getDescription());
  bitmap->updateContent();
  EXPECT_EQ("<Label | Tag = -1, Label = 'Hello'>", bitmap->getDescription());
}

TEST_F(LabelLayoutTest, FailedFontRequestResetsTheLabel) {
  Label* label = Label::createWithTTF("text", dejaVuSans(), 20);
  ASSERT_TRUE(label);
  label->setTextColor(kite::Color4B::RED);
  // The failed request returns false and resets the label: a 12-point Helvetica system-font label
  // with white text and no atlas, so the red set before is lost.
  EXPECT_FALSE(label->setTTFConfig(kite::TTFConfig("/no/such.ttf", 20)));
  EXPECT_EQ(Label::LabelType::STRING_TEXTURE, label->getLabelType());
  EXPECT_EQ("Helvetica", label->getSystemFontName());
  EXPECT_EQ(12, label->getSystemFontSize());
  EXPECT_EQ(kite::Color4B::WHITE, label->getTextColor());
  EXPECT_EQ(nullptr, label->getFontAtlas());
}

TEST_F(LabelLayoutTest, EffectsFollowTheConfiguration) {
  Label* outlined = Label::createWithTTF(
      kite::TTFConfig(dejaVuSans().c_str(), 20, kite::GlyphCollection::DYNAMIC, nullptr, true, 2),
      "x");
  ASSERT_TRUE(outlined);
  // An outline size of 2 in the configuration gives the OUTLINE effect, and the configuration then
  // reports the distance field off.
  EXPECT_EQ(Label::LabelEffect::OUTLINE, outlined->getLabelEffect());
  EXPECT_FALSE(outlined->getTTFConfig().distanceFieldEnabled);
  outlined->disableEffect();
  // disableEffect also clears the outline size back to 0.
  EXPECT_EQ(0, outlined->getTTFConfig().outlineSize);
  EXPECT_EQ(Label::LabelEffect::NORMAL, outlined->getLabelEffect());

  // At content scale 2 a size-25 label reads scale 1; at content scale 1 a size-100 label reads
  // scale 2.
  _director->setContentScaleFactor(2);
  Label* half = Label::createWithTTF(
      kite::TTFConfig(dejaVuSans().c_str(), 25, kite::GlyphCollection::DYNAMIC, nullptr, true),
      "x");
  ASSERT_TRUE(half);
  EXPECT_FLOAT_EQ(1.0f, half->getScale());
  _director->setContentScaleFactor(1);
  Label* twice = Label::createWithTTF(
      kite::TTFConfig(dejaVuSans().c_str(), 100, kite::GlyphCollection::DYNAMIC, nullptr, true),
      "x");
  ASSERT_TRUE(twice);
  EXPECT_FLOAT_EQ(2.0f, twice->getScale());
  Label* small = Label::createWithTTF(
      kite::TTFConfig(dejaVuSans().c_str(), 25, kite::GlyphCollection::DYNAMIC, nullptr, true),
      "x");
  // After setScale(2), getScaleX reads 2 while getScale still reads 1.
  small->setScale(2);
  EXPECT_FLOAT_EQ(1.0f, small->getScale());
  EXPECT_FLOAT_EQ(2.0f, small->getScaleX());

  // Glow needs a distance field; outline with size -1 keeps the size and takes the colour.
  Label* plain = Label::createWithTTF("x", dejaVuSans(), 20);
  // Without a distance field the glow request leaves the effect at NORMAL.
  plain->enableGlow(kite::Color4B::RED);
  EXPECT_EQ(Label::LabelEffect::NORMAL, plain->getLabelEffect());
  plain->enableOutline(kite::Color4B::BLUE, 3);
  EXPECT_EQ(3, plain->getTTFConfig().outlineSize);
  plain->enableOutline(kite::Color4B::GREEN);
  EXPECT_EQ(3, plain->getTTFConfig().outlineSize);

  _director->setContentScaleFactor(2);
  // The offset is multiplied by the content scale: (2, -2) at factor 2 reads (4, -4). TearDown
  // puts the factor back to 1.
  plain->enableShadow(kite::Color4B::BLACK, kite::Size(2, -2), 5);
  EXPECT_EQ(kite::Size(4, -4), plain->getShadowOffset());
}

TEST_F(LabelLayoutTest, NothingIsAddedFromOutside) {
  Label* label = Label::createWithTTF("x", dejaVuSans(), 20);
  const ssize_t before = label->getChildrenCount();
  // A child added from outside is dropped, so the count does not change.
  label->addChild(kite::Sprite::create());
  EXPECT_EQ(before, label->getChildrenCount());
}

TEST_F(LabelLayoutTest, LettersAreFoundAgainAndDropWithTheirText) {
  Label* label = blockLabel(10, 10);
  label->setString("abcd");
  kite::Sprite* c = label->getLetter(2);
  ASSERT_TRUE(c);
  // Asking again returns the same sprite, not a new one.
  EXPECT_EQ(c, label->getLetter(2));
  // Indices outside 0 to 3 give null.
  EXPECT_EQ(nullptr, label->getLetter(-1));
  EXPECT_EQ(nullptr, label->getLetter(4));
  // Retained so the sprite outlives its removal and its parent can still be checked once the text
  // shrinks to two letters.
  c->retain();
  label->setString("ab");
  label->updateContent();
  EXPECT_EQ(nullptr, c->getParent());
  c->release();
  EXPECT_NE(nullptr, label->getLetter(1));

  // A system-font size turns the label into a string texture, which has no letter sprites.
  label->setSystemFontSize(30);
  EXPECT_EQ(nullptr, label->getLetter(0));
  label->updateContent();
  EXPECT_EQ(Label::LabelType::STRING_TEXTURE, label->getLabelType());
}

// A letter the map lacks is reported once per label and letter, however often the text is
// set again: a label updated every frame must not flood the log.
TEST_F(LabelLayoutTest, AMissingLetterIsReportedOncePerLabelAndLetter) {
  // Cells from '0' on: the space and '~' are missing.
  kite::Texture2D* texture = blockMapTexture(10, 10, 16, 2, "digits10x10");
  // Cells start at '0', and 32 cells cover codes 48 to 79, so neither the space nor '~' has one.
  Label* first = Label::createWithCharMap(texture, 10, 10, '0');
  Label* second = Label::createWithCharMap(texture, 10, 10, '0');
  ASSERT_TRUE(first && second);
  testing::internal::CaptureStdout();
  // The space appears in every text and '~' twice in the last, yet each is expected in the log
  // only once for this label.
  for (const char* text : {"1 2", "3 4 5", "6 7", "1 ~ 2~"}) {
    first->setString(text);
    first->updateContent();
  }
  // The second label logs the space once more, because the once-only rule holds per label.
  second->setString("8 9");
  second->updateContent();
  const std::string logged = testing::internal::GetCapturedStdout();
  auto count = [&logged](const std::string& line) {
    size_t found = 0;
    // Restarts the search one character past each hit, so every occurrence is counted.
    for (size_t at = logged.find(line); at != std::string::npos; at = logged.find(line, at + 1)) {
      ++found;
    }
    return found;
  };
  // Two spaces, one from each label; the log line ends with the letter and a line feed.
  EXPECT_EQ(count("for letter:  \n"), 2u) << logged;
  EXPECT_EQ(count("for letter: ~\n"), 1u) << logged;
  // The letters that are there are still laid out.
  EXPECT_NE(first->getLetter(0), nullptr);
}

TEST_F(LabelLayoutTest, HugeAndMalformedTextsStayBounded) {
  Label* label = blockLabel(4, 4);
  label->setString(std::string(100000, 'a'));
  label->updateContent();
  // All 100000 letters are counted, but the texture atlas holds no more than MAX_CAPACITY quads.
  EXPECT_EQ(100000, label->getLetterCount());
  EXPECT_EQ(kite::TextureAtlas::MAX_CAPACITY, label->getTextureAtlas()->getTotalQuads());

  Label* ttf = Label::createWithTTF("", dejaVuSans(), 16);
  // Malformed UTF-8 in mid-text must not stop the layout: the label still gets a width.
  ttf->setString("ok \xFF\xFE\xC3 \xE2\x82 end");
  ttf->updateContent();
  EXPECT_GT(ttf->getContentSize().width, 0);
}

}  // namespace test

namespace test {

TEST_F(LabelLayoutTest, PurgedPagesAreRenderedAgainForRunningLabels) {
  // Glyphs this large fill a page with a few letters: the text spans several pages.
  Label* label = Label::createWithTTF("ABCDEFGHIJKLMNOPQRSTUVWX", dejaVuSans(), 300);
  ASSERT_TRUE(label);
  // onEnter makes the label running before the purge; onExit at the end undoes it.
  label->onEnter();
  label->updateContent();
  kite::FontAtlas* atlas = label->getFontAtlas();
  // At size 300 the glyphs need more than one page.
  ASSERT_GT(atlas->getTextures().size(), 1u);

  // The checks below keep using the atlas pointer taken before this purge.
  kite::FontAtlasCache::purgeCachedData();
  // The label laid its text out again, which rendered its glyphs anew on fresh pages.
  EXPECT_GT(atlas->getLetterDefinitionCount(), 20u);
  // Every letter must hold a valid definition whose page exists in the atlas.
  for (int i = 0; i < label->getLetterCount(); ++i) {
    const auto& def = label->getLetters()[size_t(i)].def;
    ASSERT_TRUE(def.validDefinition);
    EXPECT_NE(nullptr, atlas->getTexture(def.textureID));
  }
  // Every page batch node shows the atlas page of its index.
  for (kite::Node* child : label->getChildren()) {
    auto* page = dynamic_cast<kite::SpriteBatchNode*>(child);
    // Children that are not batch nodes are skipped.
    if (!page) continue;
    bool found = false;
    for (const auto& entry : atlas->getTextures())
      found = found || entry.second == page->getTexture();
    EXPECT_TRUE(found);
  }
  label->onExit();
}

}  // namespace test

namespace test {

TEST_F(LabelLayoutTest, LabelsOfOneFontShareAnAtlasUntilBothGo) {
  Label* first = Label::createWithTTF("first", dejaVuSans(), 21);
  Label* second = Label::createWithTTF("second", dejaVuSans(), 21);
  ASSERT_TRUE(first && second);
  const std::string key =
      kite::FontAtlasCache::keyForTTF(kite::TTFConfig(dejaVuSans().c_str(), 21));
  EXPECT_EQ(first->getFontAtlas(), second->getFontAtlas());
  EXPECT_EQ(first->getFontAtlas(), kite::FontAtlasCache::findFontAtlas(key));
  first->retain();
  second->retain();
  // After the retains, clearing the pool leaves those retains as the last references, so each
  // release below destroys a label.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  first->release();
  // One label still alive keeps the atlas in the cache.
  EXPECT_NE(nullptr, kite::FontAtlasCache::findFontAtlas(key));
  second->release();
  // Releasing the last label takes the atlas out of the cache.
  EXPECT_EQ(nullptr, kite::FontAtlasCache::findFontAtlas(key));
}

}  // namespace test
