/*
 * Draws each kind of label in a scene, checks that the expected colours appear in the picture and
 * then compares it with a stored reference image. Styles covered are TrueType with outline and
 * shadow, a distance field with glow, a bitmap font, a character map and a system font. The tests
 * also cover text centred in a fixed box and a single letter sprite moved and turned on its own.
 * The place helper positions each node and adds it to the root, and the colour search scans every
 * pixel, comparing red, green and blue within a tolerance and ignoring alpha.
 */
#include <gtest/gtest.h>

#include "LabelFixture.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/labels/Label.h"
#include "support/GoldenImage.h"

namespace test {

using kite::Color4B;
using kite::Label;
using kite::Point;

class LabelDrawingTest : public LabelTest {
 protected:
  // A root node holding `label` at (x, y).
  kite::Node* place(kite::Node* root, kite::Node* node, float x, float y) {
    // The node is positioned before it joins the root; the node itself is returned.
    node->setPosition(Point(x, y));
    root->addChild(node);
    return node;
  }

  // Whether any pixel of the picture is near `colour`.
  static bool drawingShowsColour(const RgbaImage& image, Color4B colour, int tolerance = 40) {
    // Stops at the first pixel whose three colour channels each lie within the tolerance,
    // inclusive.
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Color4B p = pixel(image, x, y);
        if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
            std::abs(p.b - colour.b) <= tolerance) {
          return true;
        }
      }
    }
    return false;
  }
};

TEST_F(LabelDrawingTest, TrueTypePlainOutlinedAndShadowed) {
  kite::Node* root = kite::Node::create();
  Label* plain = Label::createWithTTF("Plain AV", dejaVuSans(), 20);
  Label* outlined = Label::createWithTTF("Outline", dejaVuSans(), 22);
  Label* shadowed = Label::createWithTTF("Shadow", dejaVuSans(), 22);
  ASSERT_TRUE(plain && outlined && shadowed);
  outlined->enableOutline(Color4B::RED, 2);
  outlined->setTextColor(Color4B::YELLOW);
  shadowed->setTextColor(Color4B(120, 200, 255, 255));
  shadowed->enableShadow(Color4B::BLACK, kite::Size(3, -3));
  place(root, plain, 80, 95);
  place(root, outlined, 80, 60);
  place(root, shadowed, 80, 25);
  const RgbaImage image = render(root);
  // The red outline, the yellow text and the black shadow (within 10) must each show somewhere in
  // the picture.
  EXPECT_TRUE(drawingShowsColour(image, Color4B::RED));
  EXPECT_TRUE(drawingShowsColour(image, Color4B::YELLOW));
  EXPECT_TRUE(drawingShowsColour(image, Color4B(0, 0, 0, 255), 10));
  EXPECT_TRUE(matchesGolden(image, "labels_ttf_styles"));
}

TEST_F(LabelDrawingTest, DistanceFieldWithGlowAtTwiceTheSize) {
  kite::Node* root = kite::Node::create();
  Label* field = Label::createWithTTF(
      kite::TTFConfig(dejaVuSans().c_str(), 18, kite::GlyphCollection::DYNAMIC, nullptr, true),
      "Glow");
  ASSERT_TRUE(field);
  field->setScale(2);
  field->setTextColor(Color4B::WHITE);
  field->enableGlow(Color4B(255, 128, 0, 255));
  // Enabling glow on a distance-field label sets its effect to GLOW.
  EXPECT_EQ(Label::LabelEffect::GLOW, field->getLabelEffect());
  place(root, field, 80, 60);
  const RgbaImage image = render(root);
  // The white text must still show close to pure white under the glow.
  EXPECT_TRUE(drawingShowsColour(image, Color4B(255, 255, 255, 255), 10));
  EXPECT_TRUE(matchesGolden(image, "labels_distance_field_glow"));
}

TEST_F(LabelDrawingTest, BitmapFontAndCharacterMap) {
  kite::Node* root = kite::Node::create();
  Label* bitmap = Label::createWithBMFont("glyphs.fnt", "Hello AV\nWorld!");
  Label* digits = Label::createWithCharMap("digits.plist");
  ASSERT_TRUE(bitmap && digits);
  digits->setString("2048");
  digits->setColor(kite::Color3B(0, 255, 128));
  place(root, bitmap, 80, 80);
  place(root, digits, 80, 25);
  const RgbaImage image = render(root);
  EXPECT_TRUE(drawingShowsColour(image, Color4B(0, 255, 128, 255)));
  EXPECT_TRUE(matchesGolden(image, "labels_bitmap_and_charmap"));
}

TEST_F(LabelDrawingTest, SystemFontWithShadow) {
  kite::Node* root = kite::Node::create();
  Label* label = Label::createWithSystemFont("System", "sans-serif", 24);
  ASSERT_TRUE(label);
  label->setTextColor(Color4B(255, 220, 0, 255));
  label->enableShadow(Color4B(0, 0, 0, 255), kite::Size(3, -3));
  place(root, label, 80, 60);
  const RgbaImage image = render(root);
  EXPECT_TRUE(matchesGolden(image, "labels_system_font_shadow"));

  // A text colour with alpha below 255 re-renders once, not at every draw.
  const int rebuilds = label->getContentRebuildCount();
  label->setTextColor(Color4B(255, 0, 0, 128));
  render(root);
  render(root);
  EXPECT_EQ(rebuilds + 1, label->getContentRebuildCount());
}

TEST_F(LabelDrawingTest, CentredLinesInABox) {
  kite::Node* root = kite::Node::create();
  auto* box = kite::LayerColor::create(Color4B(70, 90, 140, 255), 140, 100);
  place(root, box, 10, 10);
  Label* label =
      Label::createWithTTF("one\ntwo words\nthree", dejaVuSans(), 16, kite::Size(140, 100),
                           kite::TextHAlignment::CENTER, kite::TextVAlignment::CENTER);
  ASSERT_TRUE(label);
  label->setAnchorPoint(Point::ZERO);
  place(root, label, 10, 10);
  const RgbaImage image = render(root);
  // A label with fixed dimensions takes exactly those as its content size.
  EXPECT_EQ(kite::Size(140, 100), label->getContentSize());
  EXPECT_TRUE(matchesGolden(image, "labels_centred_box"));
}

TEST_F(LabelDrawingTest, OneLetterMovedAndTurned) {
  kite::Node* root = kite::Node::create();
  Label* label = Label::createWithTTF("LETTERS", dejaVuSans(), 24);
  ASSERT_TRUE(label);
  place(root, label, 80, 60);
  // Index 2 of "LETTERS" is the first T, drawn as its own sprite.
  kite::Sprite* letter = label->getLetter(2);
  ASSERT_TRUE(letter);
  // Raised 20 points, turned 45 degrees and tinted, while the other letters keep their places.
  letter->setPosition(letter->getPosition() + Point(0, 20));
  letter->setRotation(45);
  letter->setColor(kite::Color3B(255, 80, 80));
  const RgbaImage image = render(root);
  EXPECT_TRUE(matchesGolden(image, "labels_letter_moved"));
}

}  // namespace test
