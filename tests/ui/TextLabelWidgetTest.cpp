// The character-map and bitmap-font text widgets: text kept before a font, stored values
// carried into clones, the renderer stretched to a custom size, and both drawn headless.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "kite/2d/Layer.h"
#include "kite/2d/labels/Label.h"
#include "kite/2d/labels/LabelAtlas.h"
#include "kite/ui/TextAtlas.h"
#include "kite/ui/TextBMFont.h"
#include "support/GoldenImage.h"
#include "support/SourcePath.h"

namespace {

using kite::Point;
using kite::Size;
using kite::ui::TextAtlas;
using kite::ui::TextBMFont;
using kite::ui::Widget;

const std::string kTextLabelDigitsMap =
    test::sourcePath("tests/fixtures/fonts/digits.png");  // 16 × 24 cells
const std::string kTextLabelGlyphsFont = test::sourcePath("tests/fixtures/fonts/glyphs.fnt");

class TextLabelWidgetTest : public test::UiSceneTest {
 protected:
  // Region [x0, x0 + w) × [y0, y0 + h) of a read-back picture (top row first).
  static std::vector<uint8_t> region(const test::RgbaImage& picture, int x0, int y0, int w, int h) {
    std::vector<uint8_t> bytes;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        const kite::Color4B c = test::pixel(picture, x, y);
        bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
      }
    }
    return bytes;
  }
};

// "123" is three 16-pixel cells of the digit map, so the widget measures 3 × 16 = 48 by one cell
// height of 24.
TEST_F(TextLabelWidgetTest, TextAtlasShowsTheStringOfItsMapAndClonesTheLastString) {
  TextAtlas* atlas = TextAtlas::create("123", kTextLabelDigitsMap, 16, 24, "0");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->getDescription(), "TextAtlas");
  EXPECT_EQ(atlas->getStringValue(), "123");
  EXPECT_EQ(atlas->getSize(), Size(48, 24));
  EXPECT_EQ(atlas->getVirtualRenderer()->getAnchorPoint(), Point(0.5f, 0.5f));

  atlas->setStringValue("4567");
  EXPECT_EQ(atlas->getStringValue(), "4567");
  // Setting a longer string resizes the widget at once: four cells give 4 × 16 = 64 wide, height
  // still 24.
  EXPECT_EQ(atlas->getSize(), Size(64, 24));
  // clone() hands back a Widget pointer; the dynamic_cast shows that the copy keeps the TextAtlas
  // type as well as the last string set, not the "123" it was created with.
  auto* copy = dynamic_cast<TextAtlas*>(atlas->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getStringValue(), "4567");
  EXPECT_EQ(copy->getSize(), Size(64, 24));

  // Without a map the string is kept by the renderer but nothing has a size.
  TextAtlas* bare = TextAtlas::create();
  // This atlas was made without any character map, item size or start character.
  bare->setStringValue("12");
  EXPECT_EQ(bare->getStringValue(), "12");
  EXPECT_EQ(bare->getSize(), Size(0, 0));
}

TEST_F(TextLabelWidgetTest, TextBMFontKeepsItsTextUntilAFontArrives) {
  TextBMFont* text = TextBMFont::create();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->getDescription(), "TextBMFont");
  // The renderer is read as a Label so the test can see what it shows apart from the text the
  // widget stores.
  auto* label = static_cast<kite::Label*>(text->getVirtualRenderer());
  text->setText("Hello");
  EXPECT_EQ(text->getStringValue(), "Hello");
  // The widget stores "Hello" but the renderer stays empty, and the size stays zero, while no font
  // file is set.
  EXPECT_EQ(label->getString(), "");
  EXPECT_EQ(text->getSize(), Size(0, 0));

  // An empty font path counts as no font: the stored text is still not handed to the renderer.
  text->setFntFile("");
  EXPECT_EQ(label->getString(), "");
  // Once a real font arrives, the text stored earlier is handed to the renderer.
  text->setFntFile(kTextLabelGlyphsFont);
  EXPECT_EQ(label->getString(), "Hello");
  EXPECT_GT(text->getSize().width, 0);
  // The widget's size is the label's content size, whatever the font makes it.
  EXPECT_EQ(text->getSize(), label->getContentSize());

  // create() with an empty font path keeps the string but shows nothing, like setFntFile("").
  TextBMFont* unshown = TextBMFont::create("AV", "");
  ASSERT_NE(unshown, nullptr);
  EXPECT_EQ(unshown->getStringValue(), "AV");
  EXPECT_EQ(static_cast<kite::Label*>(unshown->getVirtualRenderer())->getString(), "");

  // The clone carries both the font path and the text into its own renderer.
  auto* copy = dynamic_cast<TextBMFont*>(text->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getFntFile(), kTextLabelGlyphsFont);
  EXPECT_EQ(static_cast<kite::Label*>(copy->getVirtualRenderer())->getString(), "Hello");
}

TEST_F(TextLabelWidgetTest, RenderersStretchToACustomSizeUnlessTheyHaveNoWidth) {
  TextAtlas* atlas = TextAtlas::create("12", kTextLabelDigitsMap, 16, 24, "0");  // 32 × 24
  TextAtlas* emptyAtlas = TextAtlas::create("", kTextLabelDigitsMap, 16, 24, "0");
  TextBMFont* font = TextBMFont::create("Hello", kTextLabelGlyphsFont);
  // The bitmap font's natural size is read before any custom size is set, so its case can be
  // written as a multiple of it.
  const Size fontSize = font->getSize();
  struct Case {
    Widget* widget;
    Size custom;
    Point scale;
  };
  // Scale is the custom size over the natural 32 × 24: 64/32 = 2 and 48/24 = 2; 16/32 = 0.5 and
  // 72/24 = 3. The empty atlas has width 0, so its renderer keeps scale 1 × 1.
  const Case cases[] = {
      {atlas, Size(64, 48), Point(2, 2)},
      {atlas, Size(16, 72), Point(0.5f, 3)},
      {emptyAtlas, Size(64, 48), Point(1, 1)},
      {font, Size(fontSize.width * 2, fontSize.height), Point(2, 1)},
  };
  for (const Case& c : cases) {
    // With content adaptation off, setSize sets a custom size and the renderer is scaled to fill
    // it; the scale is read only after visit().
    c.widget->ignoreContentAdaptWithSize(false);
    c.widget->setSize(c.custom);
    c.widget->visit();
    kite::Node* renderer = c.widget->getVirtualRenderer();
    // The description in the failure message names the widget whose case failed.
    EXPECT_FLOAT_EQ(renderer->getScaleX(), c.scale.x) << c.widget->getDescription();
    EXPECT_FLOAT_EQ(renderer->getScaleY(), c.scale.y) << c.widget->getDescription();
  }
  // Back to the renderer's own size: scale 1, centred.
  atlas->ignoreContentAdaptWithSize(true);
  atlas->visit();
  EXPECT_FLOAT_EQ(atlas->getVirtualRenderer()->getScaleX(), 1.0f);
  // (16, 12) is half of the 32 × 24 natural size, the centre of the widget.
  EXPECT_EQ(atlas->getVirtualRenderer()->getPosition(), Point(16, 12));
}

TEST_F(TextLabelWidgetTest, AnEmptyStartCharMapCountsCellsFromCodeZero) {
  // "\x01\x02" from code 0 picks the same cells as "12" from "0".
  TextAtlas* fromDigit = TextAtlas::create("12", kTextLabelDigitsMap, 16, 24, "0");
  // The string is built with an explicit length of 2 so that exactly those two bytes are passed.
  TextAtlas* fromZero =
      TextAtlas::create(std::string("\x01\x02", 2), kTextLabelDigitsMap, 16, 24, "");
  auto* root = kite::Layer::create();
  fromDigit->setPosition(Point(20, 60));
  fromZero->setPosition(Point(20, 20));
  root->addChild(fromDigit);
  root->addChild(fromZero);
  runWithRoot(root);
  const test::RgbaImage picture = drawFrame();
  // Rows 8..31 hold the upper text, rows 48..71 the lower one (top row first).
  EXPECT_EQ(region(picture, 4, 8, 32, 24), region(picture, 4, 48, 32, 24));
  // The upper text also differs from the area just to its right, so the equal regions above are
  // not two blank areas.
  EXPECT_NE(region(picture, 4, 8, 32, 24), region(picture, 44, 8, 32, 24));
}

TEST_F(TextLabelWidgetTest, AtlasTextsDraw) {
  auto* root = kite::Layer::create();
  TextAtlas* atlas = TextAtlas::create("0123", kTextLabelDigitsMap, 16, 24, "0");
  atlas->setPosition(Point(40, 56));
  atlas->setColor(kite::Color3B(255, 200, 0));
  root->addChild(atlas);
  // "89" is 32 × 24 at natural size; the custom 64 × 12 stretches it by 2 across and 0.5 down.
  TextAtlas* stretched = TextAtlas::create("89", kTextLabelDigitsMap, 16, 24, "0");
  stretched->ignoreContentAdaptWithSize(false);
  stretched->setSize(Size(64, 12));
  stretched->setPosition(Point(40, 24));
  stretched->setOpacity(160);
  root->addChild(stretched);
  runWithRoot(root);
  // The whole frame, both colour and opacity changes included, is compared with the stored
  // "ui_text_atlas" image.
  EXPECT_TRUE(test::matchesGolden(drawFrame(), "ui_text_atlas"));
}

TEST_F(TextLabelWidgetTest, BitmapFontTextsDraw) {
  auto* root = kite::Layer::create();
  TextBMFont* font = TextBMFont::create("Word!", kTextLabelGlyphsFont);
  font->setPosition(Point(40, 56));
  font->setColor(kite::Color3B(0, 255, 255));
  root->addChild(font);
  TextBMFont* wide = TextBMFont::create("AVW?", kTextLabelGlyphsFont);
  wide->ignoreContentAdaptWithSize(false);
  // The four glyphs are stretched or squeezed to 76 × 20, whatever their natural size in this
  // font.
  wide->setSize(Size(76, 20));
  wide->setPosition(Point(40, 20));
  root->addChild(wide);
  runWithRoot(root);
  EXPECT_TRUE(test::matchesGolden(drawFrame(), "ui_text_bmfont"));
}

}  // namespace
