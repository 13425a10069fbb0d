/*
 * Checks the bitmap-font reader, the font atlas cache and character-map atlases against fixture
 * files, a sample font and the table of line kinds in the file-formats page. FNTConfigLoadFile
 * returns cached configurations, so loading the same name twice gives the same pointer.
 * FontAtlasCache hands out atlases that each test releases once for each request it made. The
 * content scale factor set on the fixture's director changes the sizes an atlas reports, so tests
 * that raise it set it back to 1 before building the next atlas.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LabelFixture.h"
#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/FontAtlasCache.h"
#include "kite/2d/labels/FontCharMap.h"
#include "kite/2d/labels/FontFNT.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/StringUtils.h"
#include "kite/renderer/Texture2D.h"
#include "support/SourcePath.h"

namespace test {
namespace {

using kite::BMFontConfiguration;
using kite::FontAtlas;
using kite::FontAtlasCache;
using kite::FontLetterDefinition;

// What a configuration read, in a form that compares whole.
struct FntSummary {
  // One string per glyph record, "id x,y wxh xoffset yoffset xadvance", such as "65 0,0 16x20 -2 0
  // 11".
  std::vector<std::string> glyphs;
  // Each kerning record pairs the packed key, first character shifted up 16 bits OR the second,
  // with its amount.
  std::vector<std::pair<uint32_t, int>> kerning;
  int lineHeight = 0;
  int top = 0, right = 0, bottom = 0, left = 0;
  std::string sheet;
  // The defaulted comparison compares every field, so one EXPECT_EQ checks a whole configuration.
  bool operator==(const FntSummary&) const = default;
};

FntSummary summarizeFnt(const BMFontConfiguration* config) {
  FntSummary summary;
  // Glyphs are listed in the order records() yields them, which the indexed checks below rely on.
  for (const auto& [key, def] : config->getFontDefDictionary().records()) {
    summary.glyphs.push_back(kite::StringUtils::format(
        "%u %g,%g %gx%g %d %d %d", def.charID, def.rect.origin.x, def.rect.origin.y,
        def.rect.size.width, def.rect.size.height, def.xOffset, def.yOffset, def.xAdvance));
  }
  summary.kerning = config->getKerningDictionary().records();
  summary.lineHeight = config->getCommonHeight();
  summary.top = config->getPadding().top;
  summary.right = config->getPadding().right;
  summary.bottom = config->getPadding().bottom;
  summary.left = config->getPadding().left;
  summary.sheet = config->getAtlasName();
  return summary;
}

// The rows of the table of text lines in docs/file-formats.md: how a line starts, and the
// keys the page says the reader takes from it.
std::map<std::string, std::vector<std::string>> documentedFntLines() {
  std::ifstream page(sourcePath("docs/file-formats.md"));
  std::map<std::string, std::vector<std::string>> rows;
  bool inTable = false;
  for (std::string line; std::getline(page, line);) {
    if (line.find("<!-- fnt lines:") == 0) inTable = true;
    // Only lines that start with "| `" count as rows; the first empty line after at least one row
    // ends the table, so blank lines before the rows do not.
    if (!inTable || line.rfind("| `", 0) != 0) {
      if (inTable && !rows.empty() && line.empty()) break;
      continue;
    }
    // | `start` | `key`, `key` | what they give |
    const size_t keysAt = line.find(" | ", 2) + 3;
    // Offset 3 skips "| `" and the text runs to the closing backtick, giving "char".
    const std::string start = line.substr(3, line.find('`', 3) - 3);
    const std::string keys = line.substr(keysAt, line.find(" | ", keysAt) - keysAt);
    std::vector<std::string>& names = rows[start];
    // Each pass takes the text between one backtick and the next, then moves `at` to the closing
    // one, so "`id`, `x`" yields id and x.
    for (size_t at = keys.find('`'); at != std::string::npos; at = keys.find('`', at + 1)) {
      const size_t end = keys.find('`', at + 1);
      names.push_back(keys.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  return rows;
}

// The value after "key=" in a text line (quotes removed), or "" when the key is missing.
std::string fntValue(const std::string& line, const std::string& key) {
  // The leading space and the trailing "=" make "x" match only the key x, not a key that ends or
  // starts with x such as "xoffset".
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  // Skips the space, the key and the "=".
  std::string value = line.substr(at + key.size() + 2);
  // A quoted value runs to the next quote and may hold spaces, so file="arcade.png" gives
  // arcade.png; an unquoted one ends at a space or at the end of the line.
  if (!value.empty() && value[0] == '"') return value.substr(1, value.find('"', 1) - 1);
  return value.substr(0, value.find(' '));
}

}  // namespace

using BitmapFontTest = LabelTest;

// The text form as docs/file-formats.md describes it is what the reader takes: every line of
// the bitmap-font sample starts as a row of the page's table says, holds the keys that row
// names, and each of those keys is read with the value the line gives it.
TEST_F(BitmapFontTest, TheFormatsPageDescribesTheLinesTheReaderTakesFromTheSample) {
  const auto rows = documentedFntLines();
  // The page's table is expected to hold exactly seven kinds of line.
  ASSERT_EQ(rows.size(), 7u);
  const std::string fnt = sourcePath("samples/bitmap-font/Fonts/arcade.fnt");
  const BMFontConfiguration* config = kite::FNTConfigLoadFile(fnt);
  ASSERT_TRUE(config);
  // std::stoi throws on text that is not a number.
  const auto number = [](const std::string& value) { return std::stoi(value); };
  std::ifstream file(fnt);
  std::map<std::string, int> linesOf;
  for (std::string line; std::getline(file, line);) {
    SCOPED_TRACE(line);
    // The row whose start is the longest one the line begins with ("char" against "chars").
    const std::string* start = nullptr;
    for (const auto& [rowStart, keys] : rows) {
      // "chars count=..." begins with both "char" and "chars"; keeping the longest match files it
      // under "chars".
      if (line.rfind(rowStart, 0) == 0 && (!start || rowStart.size() > start->size())) {
        start = &rowStart;
      }
    }
    ASSERT_TRUE(start) << "a line the page does not describe";
    ++linesOf[*start];
    for (const std::string& key : rows.at(*start)) {
      SCOPED_TRACE(key);
      const std::string value = fntValue(line, key);
      ASSERT_FALSE(value.empty()) << "the sample's line lacks the key";
      // The padding value is compared as the text "top,right,bottom,left" built from what the
      // reader stored.
      if (key == "padding") {
        const kite::BMFontPadding& padding = config->getPadding();
        EXPECT_EQ(value, kite::StringUtils::format("%d,%d,%d,%d", padding.top, padding.right,
                                                   padding.bottom, padding.left));
      } else if (key == "lineHeight") {
        EXPECT_EQ(number(value), config->getCommonHeight());
      } else if (key == "file") {
        // The reader stores the sheet's name joined to the directory of the .fnt file.
        EXPECT_EQ(sourcePath("samples/bitmap-font/Fonts/") + value, config->getAtlasName());
      } else if (*start == "char") {
        // The glyph is looked up by the line's own id, then each documented key is compared with
        // the field the reader filled.
        const kite::BMFontDef* def =
            config->getFontDefDictionary().find(uint32_t(number(fntValue(line, "id"))));
        ASSERT_TRUE(def);
        const std::map<std::string, int> read = {{"id", int(def->charID)},
                                                 {"x", int(def->rect.origin.x)},
                                                 {"y", int(def->rect.origin.y)},
                                                 {"width", int(def->rect.size.width)},
                                                 {"height", int(def->rect.size.height)},
                                                 {"xoffset", def->xOffset},
                                                 {"yoffset", def->yOffset},
                                                 {"xadvance", def->xAdvance}};
        ASSERT_TRUE(read.count(key)) << "a key the reader does not take";
        EXPECT_EQ(number(value), read.at(key));
      } else if (*start == "kerning first") {
        // Kerning is found by its packed key: first 65 and second 86 give 65 << 16 | 86 = 4259926.
        const uint32_t pair = (uint32_t(number(fntValue(line, "first"))) << 16) |
                              uint32_t(number(fntValue(line, "second")));
        const int* amount = config->getKerningDictionary().find(pair);
        ASSERT_TRUE(amount);
        // The other keys of a kerning line, first and second, are checked by the lookup
        // succeeding.
        if (key == "amount") {
          EXPECT_EQ(number(value), *amount);
        }
      } else {
        ADD_FAILURE() << "a key the reader does not take";
      }
    }
  }
  // The sample shows every kind of line the page describes.
  EXPECT_EQ(linesOf.size(), rows.size());
  // Equal counts hold only while every char line in the sample has its own id.
  EXPECT_EQ(size_t(linesOf["char"]), config->getFontDefDictionary().size());
  EXPECT_EQ(size_t(linesOf["kerning first"]), config->getKerningDictionary().size());
}

TEST_F(BitmapFontTest, TextCrlfAndBinaryFormsReadTheSame) {
  const BMFontConfiguration* text = kite::FNTConfigLoadFile("glyphs.fnt");
  const BMFontConfiguration* crlf = kite::FNTConfigLoadFile("glyphs_crlf.fnt");
  const BMFontConfiguration* binary = kite::FNTConfigLoadFile("glyphs_bin.fnt");
  ASSERT_TRUE(text && crlf && binary);
  // The text, CRLF and binary files describe one font, so their summaries must be equal field by
  // field.
  const FntSummary expected = summarizeFnt(text);
  EXPECT_EQ(expected, summarizeFnt(crlf));
  EXPECT_EQ(expected, summarizeFnt(binary));

  EXPECT_EQ(13u, expected.glyphs.size());
  EXPECT_EQ("65 0,0 16x20 -2 0 11", expected.glyphs[0]);
  EXPECT_EQ("86 16,0 16x20 -2 0 11", expected.glyphs[1]);
  EXPECT_EQ(20, expected.lineHeight);
  EXPECT_EQ(1, expected.top);
  EXPECT_EQ(2, expected.right);
  EXPECT_EQ(3, expected.bottom);
  EXPECT_EQ(4, expected.left);
  // Beside the .fnt file as it was named.
  EXPECT_EQ("glyphs.png", expected.sheet);
  // The binary kerning block is 30 bytes: three pairs.
  ASSERT_EQ(3u, expected.kerning.size());
  EXPECT_EQ((65u << 16) | 86u, expected.kerning[0].first);
  EXPECT_EQ(-2, expected.kerning[0].second);
  // The cache hands the same configuration out again.
  EXPECT_EQ(text, kite::FNTConfigLoadFile("glyphs.fnt"));
}

TEST_F(BitmapFontTest, AtlasRecordsAreScaledAndKerned) {
  _director->setContentScaleFactor(2);
  FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT("glyphs.fnt");
  ASSERT_TRUE(atlas);
  FontLetterDefinition v;
  // At a content scale factor of 2 the rectangle, stored as 16,0 16x20 pixels, is halved to
  // points, while the offsets, the advance and the line height keep their file values.
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'V', v));
  EXPECT_EQ(8, v.U);
  EXPECT_EQ(0, v.V);
  EXPECT_EQ(8, v.width);
  EXPECT_EQ(10, v.height);
  EXPECT_EQ(-2, v.offsetX);
  EXPECT_EQ(0, v.offsetY);
  EXPECT_EQ(11, v.xAdvance);
  EXPECT_TRUE(v.validDefinition);
  EXPECT_EQ(20.0f, atlas->getCommonLineHeight());
  // The kerning vector has one entry per character, the amount for the pair ending at it: 'V'
  // after 'A' gets -2, and in "eWo" the -1 is the pair W, o.
  EXPECT_EQ((std::vector<int>{0, -2}), atlas->getFont()->getHorizontalKerningForTextUTF16(u"AV"));
  EXPECT_EQ((std::vector<int>{0, 0, -1}),
            atlas->getFont()->getHorizontalKerningForTextUTF16(u"eWo"));

  // A second request with another image offset gets the first atlas.
  FontAtlas* again = FontAtlasCache::getFontAtlasFNT("glyphs.fnt", kite::Point(10, 10));
  // Both requests return the same atlas, so it is released twice to balance them.
  EXPECT_EQ(atlas, again);
  FontAtlasCache::releaseFontAtlas(again);
  FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(BitmapFontTest, TheLaterRecordOfACharacterWins) {
  FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT("two_records.fnt");
  ASSERT_TRUE(atlas);
  FontLetterDefinition a;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'A', a));
  EXPECT_EQ(30, a.xAdvance);
  // Two records share 'A'; the one read later sets the advance 30 and the U 16.
  EXPECT_EQ(16, a.U);
  FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(BitmapFontTest, MalformedFilesNeitherCrashNorReadPastTheirData) {
  // Each case gives whether a configuration loads, whether an atlas is made from it, and how many
  // glyphs it holds.
  const struct {
    const char* file;
    bool configuration;
    bool atlas;
    size_t glyphs;
  } cases[] = {
      {"cut_blocks.fnt", true, true, 12},
      // The block runs to the end of the data, whose last bytes make one more record.
      {"block_past_end.fnt", true, true, 14},
      {"page_no_end.fnt", true, false, 13},
      {"no_xadvance.fnt", true, true, 13},
      {"not_numbers.fnt", true, false, 13},
      {"line_height_0.fnt", true, false, 13},
      {"no_page.fnt", true, false, 13},
      {"missing.fnt", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const BMFontConfiguration* config = kite::FNTConfigLoadFile(c.file);
    EXPECT_EQ(c.configuration, config != nullptr);
    if (config) {
      EXPECT_EQ(c.glyphs, config->getFontDefDictionary().size());
    }
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(c.file);
    EXPECT_EQ(c.atlas, atlas != nullptr);
    if (atlas) FontAtlasCache::releaseFontAtlas(atlas);
  }
  // Repeated loads come from the cache: a glyph without xadvance reads 0, while the next glyph
  // keeps its 11.
  const BMFontConfiguration* noAdvance = kite::FNTConfigLoadFile("no_xadvance.fnt");
  EXPECT_EQ(0, noAdvance->getFontDefDictionary().find(65)->xAdvance);
  EXPECT_EQ(11, noAdvance->getFontDefDictionary().find(86)->xAdvance);
  const BMFontConfiguration* notNumbers = kite::FNTConfigLoadFile("not_numbers.fnt");
  // Fields that are not numbers read as 0.
  EXPECT_EQ(0, notNumbers->getCommonHeight());
  EXPECT_EQ(0, notNumbers->getFontDefDictionary().find(65)->rect.origin.x);
  // A page line with no end leaves the atlas name empty, which is why that file makes no atlas.
  EXPECT_TRUE(kite::FNTConfigLoadFile("page_no_end.fnt")->getAtlasName().empty());
}

TEST_F(BitmapFontTest, ALineHeightOutsideTheBinaryRangeRefusesTheFile) {
  for (const char* file : {"line_height_negative.fnt", "line_height_huge.fnt"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(kite::FNTConfigLoadFile(file), nullptr);
    // No label is made, so none lays out lines of a negative height.
    kite::Label* label = kite::Label::createWithBMFont(file, "AV\nVA");
    // The height is checked before the null expectation so that a label made by mistake still
    // shows what it laid out.
    if (label) {
      EXPECT_GE(label->getContentSize().height, 0);
    }
    EXPECT_EQ(label, nullptr);
  }
}

TEST_F(BitmapFontTest, PurgeKeepsFontsInUseValid) {
  FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT("glyphs.fnt");
  ASSERT_TRUE(atlas);
  // Purging while the atlas is held must leave its font usable, as the kerning read afterwards
  // shows.
  kite::FontFNT::purgeCachedData();
  EXPECT_EQ((std::vector<int>{0, -2}), atlas->getFont()->getHorizontalKerningForTextUTF16(u"AV"));
  FontAtlasCache::releaseFontAtlas(atlas);
}

using CharMapTest = LabelTest;

TEST_F(CharMapTest, CellsRunRowByRowFromTheFirstCharacter) {
  // 512 x 128 pixels: 256 x 64 points at a content scale factor of 2.
  kite::Texture2D* texture = blockMapTexture(32, 32, 16, 4, "map256x64");
  _director->setContentScaleFactor(2);
  ASSERT_EQ(kite::Size(256, 64), texture->getContentSize());
  // Cells of 16 x 16 points over 256 x 64 points give 16 columns and 4 rows, 64 letters from
  // character 32 up to 95.
  FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(texture, 16, 16, 32);
  ASSERT_TRUE(atlas);
  EXPECT_EQ(64u, atlas->getLetterDefinitionCount());
  FontLetterDefinition def;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(33, def));
  // Character 33 is the second cell of the first row, so U is 16 and V is 0.
  EXPECT_EQ(16, def.U);
  EXPECT_EQ(0, def.V);
  EXPECT_EQ(32, def.xAdvance);
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(48, def));
  // Character 48 is 32 + 16, the first cell of the second row.
  EXPECT_EQ(0, def.U);
  EXPECT_EQ(16, def.V);
  EXPECT_TRUE(atlas->getLetterDefinitionForChar(95, def));
  EXPECT_FALSE(atlas->getLetterDefinitionForChar(96, def));
  EXPECT_EQ(16.0f, atlas->getCommonLineHeight());
  // The cache key is built from the texture's name, the cell width and height and the first
  // character.
  EXPECT_EQ(atlas, FontAtlasCache::findFontAtlas(
                       kite::StringUtils::format("name:%u_16_16_32_CUSTOM_0", texture->getName())));
  // Character maps carry no kerning, so every entry is 0.
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}),
            atlas->getFont()->getHorizontalKerningForTextUTF16(u"abcd"));
  FontAtlasCache::releaseFontAtlas(atlas);
  _director->setContentScaleFactor(1);

  // A width of 100 in cells of 16 leaves 6 columns.
  kite::Texture2D* narrow = blockMapTexture(20, 16, 5, 1, "map100x16");
  // 100 / 16 leaves 6 whole columns and 16 / 16 one row, so 6 letters.
  FontAtlas* six = FontAtlasCache::getFontAtlasCharMap(narrow, 16, 16, 65);
  ASSERT_TRUE(six);
  EXPECT_EQ(6u, six->getLetterDefinitionCount());
  FontAtlasCache::releaseFontAtlas(six);
}

TEST_F(CharMapTest, PropertyListsAndImageFiles) {
  _director->setContentScaleFactor(2);
  FontAtlas* fromList = FontAtlasCache::getFontAtlasCharMap("digits.plist");
  ASSERT_TRUE(fromList);
  auto* font = static_cast<kite::FontCharMap*>(fromList->getFont());
  EXPECT_EQ(8, font->getItemWidth());
  EXPECT_EQ(12, font->getItemHeight());
  EXPECT_EQ(48, font->getMapStartChar());
  FontAtlasCache::releaseFontAtlas(fromList);
  _director->setContentScaleFactor(1);

  FontAtlas* fromImage = FontAtlasCache::getFontAtlasCharMap("digits.png", 16, 24, 48);
  ASSERT_TRUE(fromImage);
  EXPECT_EQ(10u, fromImage->getLetterDefinitionCount());
  FontLetterDefinition nine;
  ASSERT_TRUE(fromImage->getLetterDefinitionForChar(u'9', nine));
  // '9' is character 57, the ninth cell after 48; at 16 points a cell that gives U = 144.
  EXPECT_EQ(144, nine.U);
  FontAtlasCache::releaseFontAtlas(fromImage);
}

TEST_F(CharMapTest, CellSizesOfZeroOrLessMakeNoAtlas) {
  kite::Texture2D* texture = blockMapTexture(8, 8, 4, 4, "map32");
  // A property list without cell sizes, a width of 0, a negative height or a null texture each
  // yield no atlas.
  EXPECT_EQ(nullptr, FontAtlasCache::getFontAtlasCharMap("digits_nosize.plist"));
  EXPECT_EQ(nullptr, FontAtlasCache::getFontAtlasCharMap(texture, 0, 8, 32));
  EXPECT_EQ(nullptr, FontAtlasCache::getFontAtlasCharMap(texture, 8, -3, 32));
  EXPECT_EQ(nullptr, FontAtlasCache::getFontAtlasCharMap(nullptr, 8, 8, 32));
}

}  // namespace test
