// The character-map label: cells picked by byte, quads and colours, capacity, property lists
// and what bad maps do; drawn and compared by pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "LabelFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/labels/LabelAtlas.h"
#include "kite/platform/Image.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"

namespace {

using kite::Color4B;
using kite::LabelAtlas;

// 16 × 16 cells of 8 × 8 pixels, cell k (along the rows from the top left) filled with a
// colour of its own.
constexpr int kPaletteCell = 8;

// The products wrap modulo 256; blue equals the cell index, so each of the 256 cells has its own
// colour.
Color4B paletteColour(int cell) {
  return Color4B(uint8_t(cell * 53 + 20), uint8_t(cell * 97 + 40), uint8_t(cell), 255);
}

class LabelAtlasTest : public test::LabelTest {
 protected:
  kite::Texture2D* paletteTexture() {
    // 16 cells of 8 pixels: a 128 × 128 RGBA map.
    constexpr int side = 16 * kPaletteCell;
    std::vector<unsigned char> pixels(size_t(side * side * 4));
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        // Cell index = row × 16 + column, counted from the top left.
        const Color4B colour = paletteColour((y / kPaletteCell) * 16 + x / kPaletteCell);
        unsigned char* p = &pixels[size_t((y * side + x) * 4)];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        p[3] = colour.a;
      }
    }
    auto* image = new kite::Image();
    // Eight bits per channel; the texture cache stores the result under the key "palette", and the
    // image is released once the texture is made.
    image->initWithRawData(pixels.data(), ssize_t(pixels.size()), side, side, 8, true);
    kite::Texture2D* texture = _director->getTextureCache()->addImage(image, "palette");
    image->release();
    return texture;
  }

  static std::string writeList(const std::string& name, const std::string& entries) {
    const std::string path = (test::scratchDir() / name).string();
    // Wraps the given key and value pairs in one property-list dictionary; any existing file of
    // that name is replaced.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                        << "<dict>" << entries << "</dict>\n</plist>\n";
    return path;
  }

  static const kite::V3F_C4B_T2F_Quad& quadOf(LabelAtlas* label, int index) {
    // The quad for the label's character at this index.
    return label->getTextureAtlas()->getQuads()[index];
  }
};

TEST_F(LabelAtlasTest, EachBytePicksItsCellModulo256) {
  kite::Texture2D* palette = paletteTexture();
  auto* label = new LabelAtlas();
  ASSERT_TRUE(
      label->initWithString("0\x2F"
                            "9\xC3\xA9",
                            palette, kPaletteCell, kPaletteCell, 48));
  label->autorelease();
  // '0' is cell 0; '/' (47) wraps to 255; '9' is 9; the two bytes of é are cells 147 and 121.
  const int cells[] = {0, 255, 9, 0xC3 - 48, 0xA9 - 48};
  ASSERT_EQ(label->getQuadsToDraw(), 5);
  for (int i = 0; i < 5; ++i) {
    const kite::V3F_C4B_T2F_Quad& quad = quadOf(label, i);
    const float step = 1.0f / 16;
    // Each cell spans 1/16 of the map in u and v: column = cell % 16, row = cell / 16.
    EXPECT_FLOAT_EQ(quad.tl.texCoords.u, float(cells[i] % 16) * step) << i;
    EXPECT_FLOAT_EQ(quad.tl.texCoords.v, float(cells[i] / 16) * step) << i;
    EXPECT_FLOAT_EQ(quad.br.texCoords.u, float(cells[i] % 16 + 1) * step) << i;
    EXPECT_FLOAT_EQ(quad.br.texCoords.v, float(cells[i] / 16 + 1) * step) << i;
    // Quads sit side by side, 8 pixels wide each, from x = 0.
    EXPECT_EQ(quad.bl.vertices.x, float(i * kPaletteCell));
    EXPECT_EQ(quad.tr.vertices.x, float((i + 1) * kPaletteCell));
    EXPECT_EQ(quad.tr.vertices.y, float(kPaletteCell));
  }
  EXPECT_EQ(label->getContentSize(), kite::Size(5 * kPaletteCell, kPaletteCell));

  // Drawn: every cell shows its own colour, tinted by the node's colour.
  label->setScale(2);
  label->setAnchorPoint(kite::Point::ZERO);
  label->setPosition(10, 10);
  test::RgbaImage shot = render(label);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(test::colourNear(test::pixel(shot, 10 + i * 16 + 8, 18), paletteColour(cells[i])))
        << "cell " << cells[i];
  }
  // Green tint: the node colour multiplies each texel, leaving only the green channel of the cell
  // colour.
  label->setColor(kite::Color3B(0, 255, 0));
  shot = render(label);
  const Color4B tinted = paletteColour(255);
  EXPECT_TRUE(test::colourNear(test::pixel(shot, 10 + 16 + 8, 18), Color4B(0, tinted.g, 0, 255)));
  // The tint is written into the vertex colours of every quad.
  EXPECT_EQ(quadOf(label, 4).br.colors, Color4B(0, 255, 0, 255));
}

TEST_F(LabelAtlasTest, AMapNarrowerThanOneCellPutsEveryCellInRowZero) {
  kite::Texture2D* narrow = blockMapTexture(8, 16, 1, 1, "narrow");
  auto* label = new LabelAtlas();
  ASSERT_TRUE(label->initWithString("AD", narrow, 16, 16, 'A'));
  label->autorelease();
  // An 8-pixel-wide map holds no whole 16-pixel cell, so the number of items per row is 0 and
  // every cell falls in row 0.
  ASSERT_EQ(label->getItemsPerRow(), 0);
  // Cell 3 in column 3 of row 0: u from 48 / 8.
  EXPECT_FLOAT_EQ(quadOf(label, 1).tl.texCoords.u, 6.0f);
  EXPECT_FLOAT_EQ(quadOf(label, 1).tl.texCoords.v, 0.0f);
}

TEST_F(LabelAtlasTest, CapacityOnlyGrowsAndShorterTextsDrawFewerQuads) {
  auto* label = LabelAtlas::create("0123", "digits.png", 16, 24, '0');
  ASSERT_NE(label, nullptr);
  // The atlas starts with room for the first text's four characters.
  EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 4);
  label->setString("0123456789");
  EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 10);
  label->setString("12");
  // Capacity never shrinks; a shorter text only draws fewer quads.
  EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 10);
  EXPECT_EQ(label->getQuadsToDraw(), 2);
  // Content width is the character count times the item width: 2 × 16 = 32.
  EXPECT_EQ(label->getContentSize(), kite::Size(32, 24));
  label->setString("");
  EXPECT_EQ(label->getQuadsToDraw(), 0);
  // An empty text keeps the item height.
  EXPECT_EQ(label->getContentSize(), kite::Size(0, 24));
  EXPECT_EQ(label->getString(), "");
  label->setTag(7);
  label->setString("42");
  // The description shows the tag and the current text.
  EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = 7, Label = '42'>");

  // An empty label made without a map draws and takes text without an atlas.
  LabelAtlas* empty = LabelAtlas::create();
  empty->setString("123");
  empty->updateAtlasValues();
  EXPECT_EQ(empty->getString(), "123");
  EXPECT_EQ(empty->getQuadsToDraw(), 0);
  render(empty);
}

TEST_F(LabelAtlasTest, ATextLongerThanTheAtlasDrawsItsFirst16384BytesAndLogsOnce) {
  auto* label = LabelAtlas::create("", "digits.png", 16, 24, '0');
  ASSERT_NE(label, nullptr);
  // 5000 bytes past the most quads one atlas can hold.
  const std::string text(kite::TextureAtlas::MAX_CAPACITY + 5000, '7');
  testing::internal::CaptureStdout();
  label->setString(text);
  label->setString(text + "8");
  const std::string logged = testing::internal::GetCapturedStdout();
  // Only MAX_CAPACITY quads are built and drawn, while the label keeps the whole text.
  EXPECT_EQ(label->getQuadsToDraw(), kite::TextureAtlas::MAX_CAPACITY);
  EXPECT_EQ(label->getTextureAtlas()->getCapacity(), kite::TextureAtlas::MAX_CAPACITY);
  EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), kite::TextureAtlas::MAX_CAPACITY);
  EXPECT_EQ(label->getString().size(), text.size() + 1);
  size_t lines = 0;
  // Counts each occurrence of the warning; two over-long texts in a row must log once.
  for (size_t at = logged.find("LabelAtlas: a text of"); at != std::string::npos;
       at = logged.find("LabelAtlas: a text of", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << logged;
  render(label);
}

TEST_F(LabelAtlasTest, PropertyListsGiveSizesInPixelsAndRefuseWhatTheyLack) {
  LabelAtlas* fromList = LabelAtlas::create("0", "digits.plist");
  ASSERT_NE(fromList, nullptr);
  // A property list gives the item size in pixels, here 16 × 24.
  EXPECT_EQ(fromList->getItemWidth(), 16);
  EXPECT_EQ(fromList->getItemHeight(), 24);

  const std::string missingImage = writeList(
      "labelatlas_missing_image.plist",
      "<key>textureFilename</key><string>no_such_map.png</string>"
      "<key>itemWidth</key><integer>16</integer><key>itemHeight</key><integer>24</integer>"
      "<key>firstChar</key><integer>48</integer>");
  const std::string zeroWidth = writeList(
      "labelatlas_zero_width.plist",
      "<key>textureFilename</key><string>" + fixtureDir() +
          "digits.png</string><key>itemWidth</key><integer>0</integer>"
          "<key>itemHeight</key><integer>24</integer><key>firstChar</key><integer>48</integer>");
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"no size keys", "digits_nosize.plist"},
      {"item width 0", zeroWidth},
      {"no such list", "no_such_list.plist"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelAtlas::create("12", c.file), nullptr) << c.what;
    // A label made empty and then refused a map must still take text and draw without failing.
    LabelAtlas* label = LabelAtlas::create();
    EXPECT_FALSE(label->initWithString("12", c.file)) << c.what;
    label->setString("34");
    label->updateAtlasValues();
    render(label);
  }
  // Explicit sizes of zero or below are refused as well.
  EXPECT_EQ(LabelAtlas::create("1", "digits.png", 0, 24, 48), nullptr);
  EXPECT_EQ(LabelAtlas::create("1", "digits.png", 16, -1, 48), nullptr);
  // A missing image is the texture cache's placeholder, as for every image.
  LabelAtlas* placeholder = LabelAtlas::create("12", missingImage);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->getTexture()->getPixelsWide(),
            LabelAtlas::create("1", "no_such_map.png", 16, 24, 48)->getTexture()->getPixelsWide());
  render(placeholder);
}

TEST_F(LabelAtlasTest, ContentScaleFactorTwoHalvesTheListsItemSize) {
  // At content scale 2 the list's pixel sizes become 8 × 12 points.
  _director->setContentScaleFactor(2);
  LabelAtlas* label = LabelAtlas::create("01", "digits.plist");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getItemWidth(), 8);
  EXPECT_EQ(label->getItemHeight(), 12);
  // Still a 16-pixel cell of the 160-pixel map.
  EXPECT_FLOAT_EQ(quadOf(label, 1).tl.texCoords.u, 0.1f);
  EXPECT_FLOAT_EQ(quadOf(label, 1).tr.texCoords.u, 0.2f);
  // Two characters of 8 points by 12.
  EXPECT_EQ(label->getContentSize(), kite::Size(16, 12));
}

TEST_F(LabelAtlasTest, DrawnLabelsMatchTheReference) {
  kite::Node* root = kite::Node::create();
  auto* palette = new LabelAtlas();
  // Characters below and above the start character, drawn at scale 3, to catch the modulo-256 wrap
  // in the image.
  ASSERT_TRUE(palette->initWithString("0/?O_o", paletteTexture(), kPaletteCell, kPaletteCell, 48));
  palette->autorelease();
  palette->setAnchorPoint(kite::Point::ZERO);
  palette->setScale(3);
  palette->setPosition(8, 80);
  root->addChild(palette);

  LabelAtlas* digits = LabelAtlas::create("31415", "digits.plist");
  ASSERT_NE(digits, nullptr);
  digits->setAnchorPoint(kite::Point::ZERO);
  digits->setPosition(8, 40);
  // Half opacity for the digits read from the property list.
  digits->setOpacity(128);
  root->addChild(digits);

  LabelAtlas* tinted = LabelAtlas::create("2718", "digits.png", 16, 24, '0');
  ASSERT_NE(tinted, nullptr);
  tinted->setAnchorPoint(kite::Point::ZERO);
  tinted->setPosition(8, 8);
  tinted->setColor(kite::Color3B(255, 120, 0));
  root->addChild(tinted);

  // The whole scene, palette, faded digits and tinted digits, must match the stored reference
  // image.
  EXPECT_TRUE(test::matchesGolden(render(root), "labels_label_atlas"));
}

}  // namespace
