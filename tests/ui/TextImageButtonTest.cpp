// The text, image and button widgets: defaults, fitting their renderers to the widget size,
// press looks (scaling and swapped shader programs, drawn headless) and title nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "UiFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/labels/Label.h"
#include "kite/renderer/GLProgram.h"
#include "kite/ui/Button.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/Scale9Sprite.h"
#include "kite/ui/Text.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Node;
using kite::Point;
using kite::Size;
using kite::ui::Button;
using kite::ui::ImageView;
using kite::ui::Text;
using kite::ui::Widget;

// A plain widget filling the view, holding the widgets under test.
class TextImageButtonTest : public test::UiSceneTest {
 protected:
  Widget* stage() {
    // The root is built off-scene; each test puts it in the scene itself with runWithRoot.
    Widget* root = Widget::create();
    root->ignoreContentAdaptWithSize(false);
    root->setSize(Size(kUiSize, kUiSize));
    root->setPosition(Point(kUiSize / 2.0f, kUiSize / 2.0f));
    return root;
  }
  static ::testing::AssertionResult viewPixel(const test::RgbaImage& picture, int x, int y,
                                              const Color4B& expected) {
    // Allows each channel to differ by up to 3 and adds the coordinates to the failure message.
    return test::colourNear(test::pixel(picture, x, y), expected, 3)
           << " at (" << x << ", " << y << ")";
  }
};

TEST_F(TextImageButtonTest, NewTextHasTheDefaultFontAndFollowsItsLabel) {
  Text* text = Text::create();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->getFontName(), "Thonburi");
  EXPECT_EQ(text->getFontSize(), 10);
  EXPECT_TRUE(text->isIgnoreContentAdaptWithSize());
  EXPECT_EQ(text->getStringValue(), "");
  EXPECT_EQ(text->getDescription(), "Label");
  EXPECT_FALSE(text->isTouchScaleChangeEnabled());

  text->setFontSize(20);
  text->setText("Shop");
  const Size labelSize = text->getVirtualRenderer()->getContentSize();
  EXPECT_GT(labelSize.width, 0);
  EXPECT_EQ(text->getSize(), labelSize);
  // Three two-byte characters.
  text->setText("\xC3\xA9\xC3\xA9\xC3\xA9");
  // The length counts bytes, so three two-byte characters give 6.
  EXPECT_EQ(text->getStringLength(), 6u);
}

TEST_F(TextImageButtonTest, PressedTextGrowsByTheOffsetAndShrinksBackOnRelease) {
  Widget* root = stage();
  Text* text = Text::create("OK", "Thonburi", 20);
  text->setTouchEnabled(true);
  text->setTouchScaleChangeEnabled(true);
  text->setPosition(Point(40, 40));
  root->addChild(text);
  runWithRoot(root);
  drawFrame();
  Node* label = text->getVirtualRenderer();
  EXPECT_FLOAT_EQ(label->getScaleX(), 1.0f);
  touchBegin(40, 40);
  // Pressing scales the label from 1.0 to 1.5 on both axes; the release sets it back to 1.0.
  EXPECT_FLOAT_EQ(label->getScaleX(), 1.5f);
  EXPECT_FLOAT_EQ(label->getScaleY(), 1.5f);
  touchEnd(40, 40);
  EXPECT_FLOAT_EQ(label->getScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(label->getScaleY(), 1.0f);
}

TEST_F(TextImageButtonTest, TextWithoutIgnoreSizeFitsItsLabelIntoTheTextArea) {
  Widget* root = stage();
  Text* text = Text::create("Fitted", "Thonburi", 12);
  text->ignoreContentAdaptWithSize(false);
  text->setSize(Size(60.5f, 30));
  root->addChild(text);
  runWithRoot(root);
  drawFrame();
  auto* label = static_cast<kite::Label*>(text->getVirtualRenderer());
  // The label's dimensions take the area's sides truncated, 60.5 to 60, while its scale stretches
  // the content to the exact 60.5 × 30.
  EXPECT_EQ(label->getDimensions(), Size(60, 30));
  const Size content = label->getContentSize();
  ASSERT_GT(content.width, 0);
  EXPECT_NEAR(content.width * label->getScaleX(), 60.5f, 0.01f);
  EXPECT_NEAR(content.height * label->getScaleY(), 30.0f, 0.01f);
  // The label sits at the centre of the 60.5 × 30 area.
  EXPECT_EQ(label->getPosition(), Point(30.25f, 15));

  // The same string again changes nothing.
  const Size before = text->getSize();
  // Setting the same string again does not change the size.
  text->setText("Fitted");
  EXPECT_EQ(text->getSize(), before);
}

TEST_F(TextImageButtonTest, ImageViewShowsTheImageAtItsSizeAndScaledToTheWidget) {
  Widget* root = stage();
  ImageView* image = ImageView::create("ui_solid_blue.png");
  ASSERT_NE(image, nullptr);
  image->setPosition(Point(20, 20));
  root->addChild(image);
  runWithRoot(root);
  EXPECT_EQ(image->getSize(), Size(8, 8));
  test::RgbaImage picture = drawFrame();
  // The 8 × 8 image centred at (20, 20) covers 16..24, so (25, 20) shows the black background.
  EXPECT_TRUE(viewPixel(picture, 20, 20, Color4B(0, 0, 255, 255)));
  EXPECT_TRUE(viewPixel(picture, 25, 20, Color4B(0, 0, 0, 255)));

  image->ignoreContentAdaptWithSize(false);
  image->setSize(Size(16, 16));
  picture = drawFrame();
  // Fitting 8 points into 16 scales by 2; the image then covers 12..28, so (13, 13) and (27, 27)
  // are blue and (30, 20) is black.
  EXPECT_FLOAT_EQ(image->getVirtualRenderer()->getScaleX(), 2.0f);
  EXPECT_TRUE(viewPixel(picture, 13, 13, Color4B(0, 0, 255, 255)));
  EXPECT_TRUE(viewPixel(picture, 27, 27, Color4B(0, 0, 255, 255)));
  EXPECT_TRUE(viewPixel(picture, 30, 20, Color4B(0, 0, 0, 255)));
}

TEST_F(TextImageButtonTest, NineSliceImageRefusesToIgnoreSizeAndRestoresTheSettingWhenOff) {
  Widget* root = stage();
  ImageView* image = ImageView::create("ui_cells.png");
  image->setPosition(Point(40, 40));
  root->addChild(image);
  runWithRoot(root);
  ASSERT_TRUE(image->isIgnoreContentAdaptWithSize());
  image->setScale9Enabled(true);
  // Nine-slice forces the ignore setting off and refuses requests to turn it back on.
  EXPECT_FALSE(image->isIgnoreContentAdaptWithSize());
  image->ignoreContentAdaptWithSize(true);
  EXPECT_FALSE(image->isIgnoreContentAdaptWithSize());
  ASSERT_NE(dynamic_cast<kite::extension::Scale9Sprite*>(image->getVirtualRenderer()), nullptr);
  image->setSize(Size(60, 40));
  const test::RgbaImage picture = drawFrame();
  // Corners keep their size: the top-left cell (red) 30 × 10 in the corner of 60 × 40.
  EXPECT_TRUE(viewPixel(picture, 12, 58, Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(viewPixel(picture, 68, 58, Color4B(0, 0, 255, 255)));
  image->setScale9Enabled(false);
  // Turning nine-slice off restores the ignore setting, and the size returns to the image's own 90
  // × 30.
  EXPECT_TRUE(image->isIgnoreContentAdaptWithSize());
  EXPECT_EQ(image->getSize(), Size(90, 30));
}

TEST_F(TextImageButtonTest, ImageWithoutTextureKeepsScaleOneAndItsPlace) {
  Widget* root = stage();
  ImageView* image = ImageView::create();
  image->ignoreContentAdaptWithSize(false);
  image->setSize(Size(30, 30));
  root->addChild(image);
  runWithRoot(root);
  drawFrame();
  EXPECT_FLOAT_EQ(image->getVirtualRenderer()->getScaleX(), 1.0f);
  // Without a texture the renderer keeps scale 1 and its origin position.
  EXPECT_EQ(image->getVirtualRenderer()->getPosition(), Point(0, 0));
  // A missing file or frame leaves the previous image.
  image->loadTexture("no_such_image.png");
  EXPECT_EQ(image->getVirtualRendererSize(), Size(0, 0));
  image->loadTexture("ui_frame.png");
  image->loadTexture("no_such_image.png");
  image->loadTexture("no_such_frame.png", kite::ui::TEXTURE_SPRITE_FRAME);
  // Each failed load keeps the last loaded 12 × 12 image, for the image view and the button alike.
  EXPECT_EQ(image->getVirtualRendererSize(), Size(12, 12));
  Button* button = Button::create("ui_frame.png");
  button->loadTextureNormal("no_such_image.png");
  EXPECT_EQ(button->getVirtualRendererSize(), Size(12, 12));
}

TEST_F(TextImageButtonTest, ButtonTakesTouchesAndZoomsOnPress) {
  Widget* root = stage();
  Button* button = Button::create("ui_solid_blue.png");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isTouchEnabled());
  EXPECT_EQ(button->getDescription(), "Button");
  button->setPressedActionEnabled(true);
  // Enabling zoom turns the pressed action off again, as the next line checks.
  button->setZoomActionEnabled(true);
  EXPECT_FALSE(button->isPressedActionEnabled());
  button->setPosition(Point(40, 40));
  root->addChild(button);
  runWithRoot(root);
  drawFrame();
  Node* renderer = button->getVirtualRenderer();
  touchBegin(40, 40);
  // A zoom press scales the renderer by 1.1; the release sets it back to 1.0 immediately for this
  // plain button.
  EXPECT_FLOAT_EQ(renderer->getScaleX(), 1.1f);
  EXPECT_FLOAT_EQ(renderer->getScaleY(), 1.1f);
  touchEnd(40, 40);
  EXPECT_FLOAT_EQ(renderer->getScaleX(), 1.0f);
}

TEST_F(TextImageButtonTest, NineSliceButtonDarkensOnPressAndScalesBackOverTheZoomTime) {
  Widget* root = stage();
  Button* button = Button::create("ui_solid_blue.png");
  button->setScale9Enabled(true);
  button->setSize(Size(20, 20));
  button->setZoomActionEnabled(true);
  button->setPosition(Point(40, 40));
  root->addChild(button);
  runWithRoot(root);
  drawFrame();
  Node* renderer = button->getVirtualRenderer();
  ASSERT_NE(dynamic_cast<kite::extension::Scale9Sprite*>(renderer), nullptr);
  touchBegin(40, 40);
  EXPECT_FLOAT_EQ(renderer->getScaleX(), 1.1f);
  // The nine-slice press also tints the renderer to 166 grey, and the release restores white.
  EXPECT_EQ(renderer->getColor(), Color3B(166, 166, 166));
  touchEnd(40, 40);
  EXPECT_EQ(renderer->getColor(), Color3B::WHITE);
  // The release keeps 1.1 here and shrinks it over the following ticks: between sizes after 0.04
  // s, at 1.0 after 0.09 s.
  EXPECT_FLOAT_EQ(renderer->getScaleX(), 1.1f);
  tick(0.02);
  tick(0.02);
  EXPECT_GT(renderer->getScaleX(), 1.0f);
  EXPECT_LT(renderer->getScaleX(), 1.1f);
  tick(0.05);
  EXPECT_FLOAT_EQ(renderer->getScaleX(), 1.0f);
}

TEST_F(TextImageButtonTest, PressedActionSwapsTheBrightAndGreyProgramsAndGivesTheOwnOneBack) {
  // Each pass builds its own stage and button, so the plain and nine-slice runs do not share
  // state.
  for (bool scale9 : {false, true}) {
    SCOPED_TRACE(scale9 ? "nine-slice" : "plain");
    Widget* root = stage();
    Button* button = Button::create("ui_solid_blue.png");
    button->setScale9Enabled(scale9);
    button->setSize(Size(16, 16));
    button->setPressedActionEnabled(true);
    button->setPosition(Point(40, 40));
    root->addChild(button);
    runWithRoot(root);
    Node* renderer = button->getVirtualRenderer();
    kite::GLProgram* own = renderer->getShaderProgram();
    EXPECT_TRUE(viewPixel(drawFrame(), 40, 40, Color4B(0, 0, 255, 255)));

    touchBegin(40, 40);
    EXPECT_EQ(button->getShaderState(), 3);
    EXPECT_NE(renderer->getShaderProgram(), own);
    // Bright: 0.2 added to each channel, capped.
    EXPECT_TRUE(viewPixel(drawFrame(), 40, 40, Color4B(51, 51, 255, 255)));
    touchEnd(40, 40);
    // The release puts back the exact program the renderer had before the press.
    EXPECT_EQ(renderer->getShaderProgram(), own);
    EXPECT_TRUE(viewPixel(drawFrame(), 40, 40, Color4B(0, 0, 255, 255)));

    button->setBright(false);
    // Setting bright off switches to the grey program even without a press.
    EXPECT_EQ(button->getShaderState(), 2);
    // Grey: 0.114 of the blue.
    EXPECT_TRUE(viewPixel(drawFrame(), 40, 40, Color4B(29, 29, 29, 255)));
    button->setBright(true);
    EXPECT_EQ(renderer->getShaderProgram(), own);
  }
}

TEST_F(TextImageButtonTest, BrightAndGreyProgramsDrawLikeTheirGolden) {
  // Top row plain, bottom row nine-slice; left to right: own program, pressed (bright),
  // disabled (grey). The framed picture shows white, red and green through each program.
  Widget* root = stage();
  Button* pressed[2] = {nullptr, nullptr};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      Button* button = Button::create("ui_frame.png");
      button->setScale9Enabled(row == 1);
      button->setSize(Size(20, 20));
      button->ignoreContentAdaptWithSize(false);
      button->setPressedActionEnabled(true);
      // Columns sit at x 14, 40 and 66, rows at y 56 and 24, so (40, 56) and (40, 24) hit the two
      // middle buttons.
      button->setPosition(Point(14 + 26 * column, 56 - 32 * row));
      root->addChild(button);
      if (column == 1) pressed[row] = button;
      if (column == 2) button->setBright(false);
    }
  }
  runWithRoot(root);
  drawFrame();
  // Separate touch ids keep both presses held at the same time for the same frame.
  touchBegin(40, 56, 1);
  touchBegin(40, 24, 2);
  EXPECT_EQ(pressed[0]->getShaderState(), 3);
  EXPECT_EQ(pressed[1]->getShaderState(), 3);
  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(test::matchesGolden(picture, "ui_button_programs"));
  touchEnd(40, 56, 1);
  touchEnd(40, 24, 2);
}

TEST_F(TextImageButtonTest, TitleNodeReplacesTheTitleLabelUntilRemoved) {
  Button* button = Button::create("ui_solid_blue.png");
  button->setTitleText("Buy");
  button->setTitleFontSize(14);
  button->setTitleColor(Color3B(255, 0, 0));
  EXPECT_EQ(button->getTitleText(), "Buy");
  EXPECT_FLOAT_EQ(button->getTitleFontSize(), 14);
  EXPECT_EQ(button->getButtonLabel()->getDisplayedColor(), Color3B(255, 0, 0));
  EXPECT_EQ(button->getTitleColor(), Color3B::WHITE);
  // The title label sits at (4, 4), the centre of the 8 × 8 button.
  EXPECT_EQ(button->getButtonLabel()->getPosition(), Point(4, 4));

  kite::Sprite* icon = kite::Sprite::create("ui_frame.png");
  // The title node takes the label's place: it gets the label's position, and the label leaves the
  // button.
  button->setTilteNode(icon);
  EXPECT_EQ(icon->getParent(), button);
  EXPECT_EQ(icon->getPosition(), Point(4, 4));
  EXPECT_EQ(button->getButtonLabel()->getParent(), nullptr);
  // Removing the node detaches it and puts the label back, with its text kept.
  button->removeTitleNode();
  EXPECT_EQ(icon->getParent(), nullptr);
  EXPECT_EQ(button->getTitleNode(), nullptr);
  EXPECT_EQ(button->getButtonLabel()->getParent(), button);
  EXPECT_EQ(button->getTitleText(), "Buy");
}

TEST_F(TextImageButtonTest, ClonesCarryTheClassProperties) {
  Button* button = Button::create("ui_solid_blue.png");
  button->setScale9Enabled(true);
  button->setTitleText("Again");
  button->setPressedActionEnabled(true);
  auto* copy = dynamic_cast<Button*>(button->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isScale9Enabled());
  EXPECT_EQ(copy->getTitleText(), "Again");
  EXPECT_TRUE(copy->isPressedActionEnabled());
  // The copy's renderer size is the 8 × 8 size of the source image.
  EXPECT_EQ(copy->getVirtualRendererSize(), Size(8, 8));

  Text* text = Text::create("Copy", "Thonburi", 16);
  text->setTextAreaSize(Size(50, 20));
  auto* textCopy = dynamic_cast<Text*>(text->clone());
  ASSERT_NE(textCopy, nullptr);
  EXPECT_EQ(textCopy->getStringValue(), "Copy");
  EXPECT_EQ(textCopy->getFontSize(), 16);
  EXPECT_EQ(textCopy->getTextAreaSize(), Size(50, 20));
  // Sides from a file that are negative or not a number mean no limit.
  text->setTextAreaSize(Size(-2, std::nanf("")));
  // Both sides end up 0.
  EXPECT_EQ(text->getTextAreaSize(), Size(0, 0));

  ImageView* image = ImageView::create("ui_frame.png");
  auto* imageCopy = dynamic_cast<ImageView*>(image->clone());
  ASSERT_NE(imageCopy, nullptr);
  EXPECT_EQ(imageCopy->getVirtualRendererSize(), Size(12, 12));
}

}  // namespace
