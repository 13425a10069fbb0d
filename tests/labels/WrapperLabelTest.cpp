// The older label classes that wrap a Label: what they forward, their content size, their
// effects and letters, and how they draw.
#include <gtest/gtest.h>

#include <cmath>

#include "LabelFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/labels/Label.h"
#include "kite/2d/labels/LabelBMFont.h"
#include "kite/2d/labels/LabelTTF.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Label;
using kite::LabelBMFont;
using kite::LabelTTF;
using kite::TextHAlignment;
using kite::TextVAlignment;

// Each test reaches the wrapped Label through innerOf, which also checks that the wrapper has
// exactly one child.
class WrapperLabelTest : public test::LabelTest {
 protected:
  // The wrapper's one child.
  static Label* innerOf(kite::Node* wrapper) {
    // An EXPECT, not an ASSERT, because a gtest ASSERT can only be used in a function returning
    // void; callers ASSERT on the returned pointer instead.
    EXPECT_EQ(wrapper->getChildrenCount(), 1);
    // dynamic_cast gives nullptr when the child is not a Label, which the callers' checks catch.
    return dynamic_cast<Label*>(wrapper->getChildren().at(0));
  }
};

TEST_F(WrapperLabelTest, LabelTTFForwardsToASystemFontLabel) {
  LabelTTF* label = LabelTTF::create("Hello", "DejaVu Sans", 18);
  Label* inner = innerOf(label);
  ASSERT_NE(inner, nullptr);
  // A LabelTTF's inner label is a STRING_TEXTURE label, drawn from a system font rather than a
  // bitmap font.
  EXPECT_EQ(inner->getLabelType(), Label::LabelType::STRING_TEXTURE);
  // The inner label's anchor is zero while the wrapper's is its centre.
  EXPECT_EQ(inner->getAnchorPoint(), kite::Point::ZERO);
  EXPECT_EQ(label->getAnchorPoint(), kite::Point(0.5f, 0.5f));
  // With both cascades on, colour and opacity set on the wrapper also reach its inner label.
  EXPECT_TRUE(label->isCascadeColorEnabled() && label->isCascadeOpacityEnabled());
  // create centres, initWithString starts from the left.
  EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::CENTER);
  EXPECT_EQ(label->getVerticalAlignment(), TextVAlignment::TOP);
  // A LabelTTF built by hand and initialised apart from create, to show that initWithString leaves
  // the alignment at LEFT.
  auto* plain = kite::autoreleased(new LabelTTF());
  EXPECT_TRUE(plain->initWithString("x", "Any Font", 12));
  EXPECT_EQ(plain->getHorizontalAlignment(), TextHAlignment::LEFT);
  EXPECT_EQ(plain->getFontName(), "Any Font");

  // The content size is the inner label's, laid out on demand.
  const kite::Size size = label->getContentSize();
  EXPECT_GT(size.width, 30);
  EXPECT_EQ(size, inner->getContentSize());
  // The rebuild count is kept so that setting the same string again can be shown to cause no new
  // layout.
  const int rebuilds = inner->getContentRebuildCount();
  label->setString("Hello");
  EXPECT_EQ(label->getContentSize(), size);
  EXPECT_EQ(inner->getContentRebuildCount(), rebuilds);
  label->setString("Hello there");
  EXPECT_GT(label->getContentSize().width, size.width);

  // Dimensions are truncated to whole numbers: 120.7 becomes 120.
  label->setDimensions(kite::Size(120.7f, 40));
  EXPECT_EQ(label->getDimensions(), kite::Size(120, 40));
  // A negative width and a NaN height both come back as 0.
  label->setDimensions(kite::Size(-5, std::nanf("")));  // held in range, never undefined
  EXPECT_EQ(label->getDimensions(), kite::Size(0, 0));
  label->setHorizontalAlignment(TextHAlignment::RIGHT);
  label->setVerticalAlignment(TextVAlignment::BOTTOM);
  EXPECT_EQ(inner->getHorizontalAlignment(), TextHAlignment::RIGHT);
  EXPECT_EQ(inner->getVerticalAlignment(), TextVAlignment::BOTTOM);
  label->setFontSize(24);
  EXPECT_EQ(label->getFontSize(), 24);
  // The font size prints with six decimals, as 24.000000.
  EXPECT_EQ(label->getDescription(),
            "<LabelTTF | FontName = DejaVu Sans, FontSize = 24.000000, Label = 'Hello there'>");

  // An additive blend, set on the wrapper, must be returned by both the wrapper and the inner
  // label.
  kite::BlendFunc additive{GL_SRC_ALPHA, GL_ONE};
  label->setBlendFunc(additive);
  EXPECT_EQ(label->getBlendFunc(), additive);
  EXPECT_EQ(inner->getBlendFunc(), additive);
}

TEST_F(WrapperLabelTest, LabelTTFEffectsAndFlipsGoToTheInnerLabel) {
  LabelTTF* label = LabelTTF::create("Fx", "DejaVu Sans", 18);
  Label* inner = innerOf(label);
  label->enableShadow(kite::Size(2, -2), 0.5f, 1);
  EXPECT_TRUE(inner->isShadowEnabled());
  label->enableStroke(Color3B(255, 0, 0), 2);
  EXPECT_EQ(inner->getLabelEffect(), Label::LabelEffect::OUTLINE);
  // Either switch turns every effect off.
  label->disableShadow();
  EXPECT_FALSE(inner->isShadowEnabled());
  EXPECT_EQ(inner->getLabelEffect(), Label::LabelEffect::NORMAL);
  label->enableShadow(kite::Size(2, -2), 0.5f, 1);
  label->enableStroke(Color3B(255, 0, 0), 2);
  label->disableStroke();
  // Removing the stroke alone also turned the shadow off.
  EXPECT_FALSE(inner->isShadowEnabled());
  EXPECT_EQ(inner->getLabelEffect(), Label::LabelEffect::NORMAL);

  label->setFontFillColor(Color3B(10, 20, 30));
  // The 3-byte fill colour becomes an opaque 4-byte text colour with alpha 255.
  EXPECT_EQ(inner->getTextColor(), Color4B(10, 20, 30, 255));
  label->setFlippedX(true);
  // A flip shows as a scale of -1 on the inner label, and unflipping brings it back to 1.
  EXPECT_EQ(inner->getScaleX(), -1);
  label->setFlippedX(false);
  EXPECT_EQ(inner->getScaleX(), 1);
  label->setFlippedY(true);
  EXPECT_EQ(inner->getScaleY(), -1);

  kite::FontDefinition definition;
  definition.fontName = "DejaVu Serif";
  definition.fontSize = 30;
  // A label made from a font definition keeps the definition's font name and the given string.
  LabelTTF* defined = LabelTTF::createWithFontDefinition("Def", definition);
  EXPECT_EQ(defined->getTextDefinition().fontName, "DejaVu Serif");
  EXPECT_EQ(defined->getString(), "Def");
}

// A shadow opacity of 0.5 gives 0.5 * 255 = 127.5, stored as the whole number 127.
TEST_F(WrapperLabelTest, ShadowOpacityHalfGivesAlpha127) {
  LabelTTF* label = LabelTTF::create("S", "DejaVu Sans", 30);
  label->setPosition(40, 60);
  label->enableShadow(kite::Size(4, -4), 0.5f, 0);
  // The shadow sprite carries the shadow's opacity once drawn.
  render(label);
  Label* inner = innerOf(label);
  kite::Sprite* shadow = nullptr;
  // The shadow is found as a black child of the inner label; if there are several, the last one is
  // kept.
  for (kite::Node* child : inner->getChildren()) {
    if (child->getColor() == Color3B(0, 0, 0)) shadow = dynamic_cast<kite::Sprite*>(child);
  }
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->getOpacity(), 127);
}

TEST_F(WrapperLabelTest, LabelBMFontLaysOutAtOnceAndAnswersLetters) {
  // A missing font file makes create answer nullptr instead of a label.
  EXPECT_EQ(LabelBMFont::create("x", "no_such.fnt"), nullptr);
  LabelBMFont* label = LabelBMFont::create("Hello", "glyphs.fnt");
  ASSERT_NE(label, nullptr);
  Label* inner = innerOf(label);
  EXPECT_EQ(label->getFntFile(), "glyphs.fnt");
  EXPECT_EQ(inner->getMaxLineWidth(), 0u);
  EXPECT_EQ(inner->getHorizontalAlignment(), TextHAlignment::LEFT);
  const float width = label->getContentSize().width;
  EXPECT_GT(width, 0);
  label->setString("Hello Hello");
  EXPECT_GT(label->getContentSize().width, width);
  label->setWidth(40);
  EXPECT_EQ(inner->getMaxLineWidth(), 40u);
  // A negative width is held at 0, as the starting maximum line width is.
  label->setWidth(-3);
  EXPECT_EQ(inner->getMaxLineWidth(), 0u);
  label->setAlignment(TextHAlignment::CENTER);
  EXPECT_EQ(inner->getHorizontalAlignment(), TextHAlignment::CENTER);
  label->setTag(4);
  // The description names the tag and the current string.
  EXPECT_EQ(label->getDescription(), "<LabelBMFont | Tag = 4, Label = 'Hello Hello'>");

  // Children seen from outside are letters.
  kite::Node* fourth = label->getChildByTag(3);
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(fourth, label->getLetter(3));
  EXPECT_NE(fourth, inner);
  // Tags past the last of the eleven letters, or below zero, find nothing.
  EXPECT_EQ(label->getChildByTag(500), nullptr);
  EXPECT_EQ(label->getChildByTag(-1), nullptr);

  // The same file again changes nothing, whatever the offset.
  label->setFntFile("glyphs.fnt", kite::Point(5, 5));
  // The font path stays the same after the call.
  EXPECT_EQ(inner->getBMFontFilePath(), "glyphs.fnt");

  label->setColor(Color3B(255, 0, 0));
  // The colour goes to the inner label only; the wrapper itself keeps white.
  EXPECT_EQ(label->getColor(), Color3B::WHITE);
  EXPECT_EQ(inner->getColor(), Color3B(255, 0, 0));
  label->setOpacityModifyRGB(true);
  EXPECT_TRUE(label->isOpacityModifyRGB());
  EXPECT_TRUE(inner->isOpacityModifyRGB());
}

// Stroke, shadow, flip and a tinted bitmap letter, drawn together, must match the stored golden
// image "labels_wrappers".
TEST_F(WrapperLabelTest, WrappersDrawLikeTheReference) {
  kite::Node* root = kite::Node::create();
  LabelTTF* stroked = LabelTTF::create("Stroke", "DejaVu Sans", 20);
  stroked->setFontFillColor(Color3B(255, 230, 90));
  stroked->enableStroke(Color3B(200, 40, 40), 2);
  stroked->setPosition(50, 100);
  root->addChild(stroked);

  LabelTTF* shadowed = LabelTTF::create("Shadow", "DejaVu Sans", 20);
  shadowed->enableShadow(kite::Size(3, -3), 1.0f, 0);
  shadowed->setPosition(50, 72);
  root->addChild(shadowed);

  LabelTTF* flipped = LabelTTF::create("Flip", "DejaVu Sans", 20);
  flipped->setFlippedX(true);
  flipped->setFontFillColor(Color3B(120, 200, 255));
  flipped->setPosition(130, 100);
  root->addChild(flipped);

  LabelBMFont* bitmap = LabelBMFont::create("Hello", "glyphs.fnt");
  ASSERT_NE(bitmap, nullptr);
  // Only the second letter, the "e" of "Hello", is turned green, so the golden image also checks
  // that the tint stays with that one letter.
  kite::Sprite* letter = bitmap->getLetter(1);
  ASSERT_NE(letter, nullptr);
  letter->setColor(Color3B(0, 255, 0));
  bitmap->setPosition(80, 30);
  root->addChild(bitmap);

  const test::RgbaImage image = render(root);
  EXPECT_TRUE(test::matchesGolden(image, "labels_wrappers"));
}

}  // namespace
