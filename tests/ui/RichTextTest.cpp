// Rich text: the proportional line split and its UTF-8 cuts, the one-line and wrapped
// layouts with their placement, what a rebuild needs, the index checks, and a wrapped text
// drawn headless.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/labels/Label.h"
#include "kite/ui/Layout.h"
#include "kite/ui/RichText.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::Label;
using kite::Node;
using kite::Point;
using kite::Size;
using kite::ui::RichElementCustomNode;
using kite::ui::RichElementImage;
using kite::ui::RichElementText;
using kite::ui::RichText;

// The monospaced font makes every character equally wide, so split points can be predicted; the
// proportional font is used only for the golden picture.
const std::string kRichMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kRichSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each row gives the overflow past the line, the label width, the character count and the expected
// kept count; the expectations follow floor((1 - overflow / width) x characters) in float, and any
// non-positive, infinite, NaN or out-of-int result gives 0. For example, 100 over 200 with 10
// characters keeps half, so 5.
TEST(RichTextSplitTest, KeepsTheProportionalShareOfCharactersInSinglePrecision) {
  const struct {
    float overflow, width;
    int characters, kept;
  } cases[] = {
      {100, 300, 30, 19},  // (1 - 1/3) x 30 is 19.999998 in single precision
      {250, 300, 30, 5},   // 50 left of a line before a label 300 wide
      {100, 200, 10, 5},
      {299, 300, 30, 0},  // less than one character fits
      {0.5f, 300, 30, 29},
      {400, 300, 30, 0},  // already past the end of the line
      {10, 0, 5, 0},      // a label without width
      {10, 100, 0, 0},
      {std::numeric_limits<float>::infinity(), 100, 5, 0},
      {std::numeric_limits<float>::quiet_NaN(), 100, 5, 0},
      {1e-30f, 1e-38f, 5, 0},  // an overstep far beyond the int range
  };
  for (const auto& c : cases) {
    // The streamed values name the failing row, because the loop alone would not say which case
    // broke.
    EXPECT_EQ(kite::ui::richTextKeptCharacters(c.overflow, c.width, c.characters), c.kept)
        << c.overflow << " over a label of " << c.width << " with " << c.characters;
  }
}

TEST(RichTextSplitTest, CutsWholeUtf8Characters) {
  std::string cjk;
  for (int i = 0; i < 10; ++i) cjk += "\xE4\xB8\xAD";  // ten three-byte characters
  // Ten characters but thirty bytes: the count is in characters and the offset is in bytes.
  EXPECT_EQ(kite::ui::richTextCharacterCount(cjk), 10);
  const size_t cut = kite::ui::richTextCharacterOffset(cjk, 4);
  EXPECT_EQ(cut, 12u);
  EXPECT_EQ(cjk.size() - cut, 18u);
  EXPECT_EQ(kite::ui::richTextCharacterOffset(cjk, 10), 30u);
  // An index past the last character clamps to the string's byte size instead of running off the
  // end.
  EXPECT_EQ(kite::ui::richTextCharacterOffset(cjk, 50), 30u);
  EXPECT_EQ(kite::ui::richTextCharacterOffset(cjk, 0), 0u);
  // Malformed input: stray continuation bytes stay with the character before them, a cut
  // lead byte counts as a character, and nothing is read past the end.
  const std::string broken(
      "\x80\x80"
      "a\xE4\xB8"
      "b\xE4",
      7);
  // The lead bytes sit at positions 2, 3, 5 and 6, so there are four characters, and the two
  // leading stray bytes join the first one.
  EXPECT_EQ(kite::ui::richTextCharacterCount(broken), 4);
  // The offset of character n is the position of the next lead byte: 1 gives 3, 3 gives 6, and 4
  // gives the end, 7.
  EXPECT_EQ(kite::ui::richTextCharacterOffset(broken, 1), 3u);
  EXPECT_EQ(kite::ui::richTextCharacterOffset(broken, 3), 6u);
  EXPECT_EQ(kite::ui::richTextCharacterOffset(broken, 4), 7u);
}

class RichTextTest : public test::UiSceneTest {
 protected:
  // A plain node of that size, as a custom element.
  static RichElementCustomNode* block(float width, float height, int tag = 0) {
    // The node draws nothing; only its content size matters to the layout.
    Node* node = Node::create();
    node->setContentSize(Size(width, height));
    return RichElementCustomNode::create(tag, Color3B::WHITE, 255, node);
  }
  static RichText* wrapped(float width, float height) {
    RichText* text = RichText::create();
    // Turning off content adaptation switches the text to wrapped mode, where the size set next is
    // the line width and the box the lines fill.
    text->ignoreContentAdaptWithSize(false);
    text->setSize(Size(width, height));
    return text;
  }
  static std::vector<Node*> renderers(RichText* text) {
    std::vector<Node*> out;
    // Children are copied in container order, which is the order the layout placed them, so tests
    // index them by placement.
    for (Node* child : text->getRendererContainer()->getChildren()) out.push_back(child);
    return out;
  }
  static float monoWidth(const std::string& text, float size) {
    // Measuring a real label gives the width the layout itself will see for that string.
    return Label::create(text, kRichMonoFont, size)->getContentSize().width;
  }
};

TEST_F(RichTextTest, ANewRichTextLaysItsElementsOutOnOneLine) {
  RichText* text = RichText::create();
  EXPECT_TRUE(text->isIgnoreContentAdaptWithSize());
  // A new text starts dirty, so the first formatText builds it.
  EXPECT_TRUE(text->isTextDirty());
  EXPECT_EQ(text->getDescription(), "RichText");
  text->pushBackElement(block(20, 10));
  text->pushBackElement(RichElementText::create(1, Color3B::RED, 128, "ab", kRichMonoFont, 16));
  text->pushBackElement(block(5, 40));
  text->formatText();
  EXPECT_FALSE(text->isTextDirty());
  const std::vector<Node*> placed = renderers(text);
  ASSERT_EQ(placed.size(), 3u);
  const float labelWidth = placed[1]->getContentSize().width;
  EXPECT_GT(labelWidth, 10.0f);
  EXPECT_EQ(placed[0]->getPosition(), Point(0, 0));
  EXPECT_EQ(placed[1]->getPosition(), Point(20, 0));
  // In one-line mode each renderer starts where the previous one ends: 0, then 20, then 20 plus
  // the label's width.
  EXPECT_EQ(placed[2]->getPosition(), Point(20 + labelWidth, 0));
  for (int i = 0; i < 3; ++i) {
    // In one-line mode the tag is the element's index, so 0, 1 and 2 here.
    EXPECT_EQ(placed[i]->getTag(), i);
    EXPECT_EQ(placed[i]->getLocalZOrder(), 1);
    EXPECT_EQ(placed[i]->getAnchorPoint(), Point::ZERO);
  }
  EXPECT_EQ(placed[1]->getColor(), Color3B::RED);
  EXPECT_EQ(placed[1]->getOpacity(), 128);
  // The width sums all three (20 + label + 5), and the height is the tallest element, the 40-high
  // block.
  const Size expected(25 + labelWidth, 40);
  EXPECT_EQ(text->getVirtualRendererSize(), expected);
  EXPECT_EQ(text->getSize(), expected);
  EXPECT_EQ(text->getRendererContainer()->getPosition(),
            Point(expected.width / 2, expected.height / 2));
}

TEST_F(RichTextTest, WrappedLinesStandOneVerticalSpaceBelowEachOther) {
  RichText* text = wrapped(100, 100);
  text->setVerticalSpace(5);
  auto* first = block(80, 20);
  auto* second = block(80, 30);
  auto* third = block(15, 10);
  text->pushBackElement(first);
  text->pushBackElement(second);
  text->pushBackElement(third);
  text->formatText();
  // Each line drops by its height plus the vertical space, including the first: 100 - 20 - 5 = 75,
  // then 75 - 30 - 5 = 40. The second block no longer fits beside the first (80 + 80 > 100), while
  // the third does (80 + 15 <= 100).
  EXPECT_EQ(first->getCustomNode()->getPosition(), Point(0, 75));
  EXPECT_EQ(second->getCustomNode()->getPosition(), Point(0, 40));
  EXPECT_EQ(third->getCustomNode()->getPosition(), Point(80, 40));
  EXPECT_EQ(first->getCustomNode()->getTag(), 0);
  EXPECT_EQ(second->getCustomNode()->getTag(), 10);
  EXPECT_EQ(third->getCustomNode()->getTag(), 11);
  EXPECT_EQ(text->getSize(), Size(100, 100));
  EXPECT_EQ(text->getRendererContainer()->getContentSize(), Size(100, 100));
  EXPECT_EQ(text->getRendererContainer()->getPosition(), Point(50, 50));

  // The vertical space shows only after the next mark.
  text->setVerticalSpace(10);
  text->formatText();
  // Without the dirty mark formatText keeps the old layout, so the new spacing is not yet applied.
  EXPECT_EQ(first->getCustomNode()->getPosition(), Point(0, 75));
  text->setTextDirty(true);
  text->formatText();
  // With spacing 10: 100 - 20 - 10 = 70, and 70 - 30 - 10 = 30.
  EXPECT_EQ(first->getCustomNode()->getPosition(), Point(0, 70));
  EXPECT_EQ(second->getCustomNode()->getPosition(), Point(0, 30));
}

TEST_F(RichTextTest, AnElementWiderThanTheLineStandsAloneOnANewLine) {
  RichText* text = wrapped(100, 100);
  auto* wide = block(150, 20);
  auto* after = block(10, 10);
  text->pushBackElement(wide);
  text->pushBackElement(after);
  text->formatText();
  // The first line stays empty (no height); the wide node leaves no room after it.
  EXPECT_EQ(wide->getCustomNode()->getPosition(), Point(0, 80));
  EXPECT_EQ(wide->getCustomNode()->getTag(), 10);
  EXPECT_EQ(after->getCustomNode()->getPosition(), Point(0, 70));
  EXPECT_EQ(after->getCustomNode()->getTag(), 20);
}

TEST_F(RichTextTest, ALongTextIsSplitInProportionWithoutCuttingACharacter) {
  // A monospaced font: every character is equally wide, so the estimate is exact enough
  // to know where the cut falls. 55% of 30 characters fit: 16 stay, 14 move on.
  const std::string line = "abcdefghijklmnopqrstuvwxyz0123";
  const float width = monoWidth(line, 16);
  // The line takes floor(55%) of the text's width, so 0.55 x 30 = 16.5 characters fit and 16 stay;
  // flooring the width only shrinks it a little and keeps 16.
  RichText* text = wrapped(std::floor(width * 0.55f), 100);
  text->pushBackElement(RichElementText::create(0, Color3B::GREEN, 200, line, kRichMonoFont, 16));
  text->formatText();
  std::vector<Node*> placed = renderers(text);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(static_cast<Label*>(placed[0])->getString(), line.substr(0, 16));
  EXPECT_EQ(static_cast<Label*>(placed[1])->getString(), line.substr(16));
  EXPECT_EQ(placed[0]->getTag(), 0);
  EXPECT_EQ(placed[1]->getTag(), 10);
  // The second piece keeps the element's colour and opacity.
  EXPECT_EQ(placed[1]->getColor(), Color3B::GREEN);
  EXPECT_EQ(placed[1]->getOpacity(), 200);

  // Two-byte characters: every part is whole and the parts give the text back.
  std::string accents;
  for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
  // Removing and pushing again marks the text dirty, so the next formatText rebuilds.
  text->removeElement(0);
  text->pushBackElement(
      RichElementText::create(0, Color3B::WHITE, 255, accents, kRichMonoFont, 16));
  text->formatText();
  std::string joined;
  for (Node* part : renderers(text)) {
    const std::string& piece = static_cast<Label*>(part)->getString();
    // Each character is two bytes, so an odd-sized piece would mean a character was cut in half.
    EXPECT_EQ(piece.size() % 2, 0u) << piece;
    joined += piece;
  }
  EXPECT_EQ(joined, accents);
  EXPECT_GE(renderers(text).size(), 2u);
}

TEST_F(RichTextTest, TextThatFitsNowhereStillTakesOneCharacterPerLine) {
  // On a one-point line the kept count is 0, yet the expectations show one character moved to each
  // line, giving "a", "b" and "c".
  RichText* text = wrapped(1, 100);
  text->pushBackElement(RichElementText::create(0, Color3B::WHITE, 255, "abc", kRichMonoFont, 16));
  // A node wider than the line before it leaves a negative width for the text after it.
  auto* wide = block(40, 5);
  RichText* after = wrapped(30, 100);
  after->pushBackElement(wide);
  // The 40-wide block on a 30-wide line leaves a negative width, -10, for the text after it.
  after->pushBackElement(RichElementText::create(0, Color3B::WHITE, 255, "xy", kRichMonoFont, 16));
  text->formatText();
  after->formatText();
  std::vector<std::string> parts;
  for (Node* part : renderers(text)) parts.push_back(static_cast<Label*>(part)->getString());
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
  std::string rest;
  for (Node* part : renderers(after)) {
    // The text pieces are joined regardless of how they were split, and the wide block is skipped.
    if (part != wide->getCustomNode()) rest += static_cast<Label*>(part)->getString();
  }
  EXPECT_EQ(rest, "xy");
  // The last piece ends up below the wide block.
  EXPECT_LT(renderers(after).back()->getPosition().y, wide->getCustomNode()->getPosition().y);
}

TEST_F(RichTextTest, WrappedModeLeavesImagesAndHiddenNodesAsTheyAre) {
  for (bool oneLine : {true, false}) {
    SCOPED_TRACE(oneLine ? "one line" : "wrapped");
    RichText* text = RichText::create();
    if (!oneLine) {
      text->ignoreContentAdaptWithSize(false);
      text->setSize(Size(60, 60));
    }
    auto* image = RichElementImage::create(0, Color3B::RED, 100, "ui_solid_blue.png");
    auto* hidden = block(10, 10);
    hidden->getCustomNode()->setVisible(false);
    auto* clear = block(10, 10);
    clear->getCustomNode()->setOpacity(0);
    text->pushBackElement(image);
    text->pushBackElement(hidden);
    text->pushBackElement(clear);
    text->formatText();
    const std::vector<Node*> placed = renderers(text);
    ASSERT_FALSE(placed.empty());
    auto* sprite = dynamic_cast<kite::Sprite*>(placed[0]);
    ASSERT_NE(sprite, nullptr);
    // Only in one-line mode does the image take the element's colour and opacity; in wrapped mode
    // it stays white and fully opaque.
    EXPECT_EQ(sprite->getColor(), oneLine ? Color3B::RED : Color3B::WHITE);
    EXPECT_EQ(sprite->getOpacity(), oneLine ? 100 : 255);
    // The expectations show that wrapped mode leaves a hidden node, or one with opacity 0, without
    // a parent, and one-line mode adds both.
    EXPECT_EQ(hidden->getCustomNode()->getParent() != nullptr, oneLine);
    EXPECT_EQ(clear->getCustomNode()->getParent() != nullptr, oneLine);
    EXPECT_EQ(placed.size(), oneLine ? 3u : 1u);
  }
}

TEST_F(RichTextTest, IndicesOutOfRangeChangeNothingAndAreLogged) {
  RichText* text = RichText::create();
  auto* first = block(1, 1, 1);
  auto* second = block(1, 1, 2);
  text->pushBackElement(first);
  // Index 0 puts the second element in front of the first.
  text->insertElement(second, 0);
  ASSERT_EQ(text->getElements().size(), 2);
  EXPECT_EQ(text->getElements().at(0), second);
  text->formatText();

  // Rejected indices are reported on stdout, so the output is captured to check the messages.
  testing::internal::CaptureStdout();
  // Index 3 in a list of 2, negative indices and a null element are each rejected, and the list
  // and dirty flag stay unchanged.
  text->insertElement(block(1, 1), 3);
  text->insertElement(block(1, 1), -1);
  text->removeElement(2);
  text->removeElement(-1);
  text->insertElement(nullptr, 0);
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text->getElements().size(), 2);
  EXPECT_FALSE(text->isTextDirty());
  EXPECT_NE(logged.find("no element inserted at index 3 of a list of 2 elements"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("no element inserted at index -1"), std::string::npos) << logged;
  EXPECT_NE(logged.find("no element removed at index 2 of a list of 2 elements"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("a null element is not inserted"), std::string::npos) << logged;

  // Removing an element that is not there still marks the text dirty.
  text->removeElement(block(1, 1));
  EXPECT_TRUE(text->isTextDirty());
  EXPECT_EQ(text->getElements().size(), 2);
  text->removeElement(second);
  // After removal by pointer and then by index 0, the list is empty.
  text->removeElement(0);
  EXPECT_EQ(text->getElements().size(), 0);
}

TEST_F(RichTextTest, ADisabledRichTextIsNeitherRebuiltNorDrawn) {
  kite::ui::Layout* root = kite::ui::Layout::create();
  root->setSize(Size(kUiSize, kUiSize));
  RichText* text = RichText::create();
  text->pushBackElement(RichElementImage::create(0, Color3B::WHITE, 255, "ui_solid_blue.png"));
  text->setPosition(Point(40, 40));
  root->addChild(text);
  // Entering the running scene rebuilds the text, which clears the dirty flag.
  runWithRoot(root);
  EXPECT_FALSE(text->isTextDirty());  // rebuilt on entering
  // The size is that of the single image.
  EXPECT_EQ(text->getSize(), Size(8, 8));
  test::RgbaImage picture = drawFrame();
  // Channel 2 is blue; the image covers the text's position.
  EXPECT_EQ(picture.at(40, 40)[2], 255);

  text->setEnabled(false);
  text->pushBackElement(block(4, 4));
  picture = drawFrame();
  // Disabled, the text neither rebuilds on draw nor shows its image at (40, 40).
  EXPECT_TRUE(text->isTextDirty());
  EXPECT_EQ(picture.at(40, 40)[2], 0);
  text->setEnabled(true);
  drawFrame();
  EXPECT_FALSE(text->isTextDirty());
  // Re-enabled, the next frame rebuilds on one line: width 8 + 4 = 12, height max(8, 4) = 8.
  EXPECT_EQ(text->getSize(), Size(12, 8));
}

TEST_F(RichTextTest, AWrappedRichTextDrawsLikeItsGolden) {
  kite::ui::Layout* root = kite::ui::Layout::create();
  root->setSize(Size(kUiSize, kUiSize));
  RichText* text = wrapped(72, 72);
  text->setVerticalSpace(2);
  text->pushBackElement(
      RichElementText::create(0, Color3B(255, 80, 80), 255, "Rich text ", kRichSansFont, 12));
  text->pushBackElement(
      RichElementText::create(1, Color3B(80, 255, 80), 255, "wraps in lines", kRichSansFont, 12));
  text->pushBackElement(RichElementImage::create(2, Color3B::RED, 255, "ui_frame.png"));
  text->pushBackElement(
      RichElementText::create(3, Color3B(120, 160, 255), 160, "of its width.", kRichSansFont, 12));
  text->setPosition(Point(40, 40));
  root->addChild(text);
  runWithRoot(root);
  const test::RgbaImage picture = drawFrame();
  // There are four elements, so more than four renderers means some run was split across lines.
  EXPECT_GT(renderers(text).size(), 4u);  // at least one run was split
  // The drawn frame is compared against the stored golden image of that name.
  EXPECT_TRUE(test::matchesGolden(picture, "ui_rich_text_wrapped"));
}

}  // namespace
