// Scroll, page and value widgets drawn headless and compared with reference pictures: a
// clipped list scrolled part way, a page view in mid-turn, check boxes in each look, and
// sliders and loading bars at a percent.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "kite/ui/CheckBox.h"
#include "kite/ui/Layout.h"
#include "kite/ui/ListView.h"
#include "kite/ui/LoadingBar.h"
#include "kite/ui/PageView.h"
#include "kite/ui/Slider.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Point;
using kite::Size;
using kite::ui::Layout;

const Color4B kViewBackdrop(40, 40, 40, 255);

class ViewDrawingTest : public test::UiSceneTest {
 protected:
  // The whole view, dark grey.
  static Layout* backdrop() {
    Layout* root = Layout::create();
    root->setSize(Size(kUiSize, kUiSize));
    root->setBackGroundColorType(kite::ui::BG_COLOR_SOLID);
    root->setBackGroundColor(Color3B(40, 40, 40));
    return root;
  }
  static Layout* colourBlock(const Size& size, const Color3B& colour) {
    Layout* block = Layout::create();
    block->setSize(size);
    block->setBackGroundColorType(kite::ui::BG_COLOR_SOLID);
    block->setBackGroundColor(colour);
    return block;
  }
  // Pixel x of a row counted from the top, as the pictures are looked at.
  static ::testing::AssertionResult at(const test::RgbaImage& picture, int x, int row,
                                       const Color4B& expected) {
    return test::colourNear(test::pixel(picture, x, kUiSize - 1 - row), expected, 3)
           << " at x " << x << ", row " << row;
  }
};

TEST_F(ViewDrawingTest, ClippedListScrolledPartWay) {
  Layout* root = backdrop();
  kite::ui::ListView* list = kite::ui::ListView::create();
  list->setSize(Size(60, 60));
  list->setPosition(Point(10, 10));
  list->setItemsMargin(5);
  const Color3B colours[] = {Color3B(255, 0, 0), Color3B(0, 255, 0), Color3B(0, 0, 255),
                             Color3B(255, 255, 0)};
  for (const Color3B& colour : colours) list->pushBackCustomItem(colourBlock(Size(60, 25), colour));
  root->addChild(list);
  runWithRoot(root);
  ASSERT_FLOAT_EQ(list->getInnerContainerSize().height, 115.0f);
  list->jumpToPercentVertical(40);  // the content at y −33
  const test::RgbaImage picture = drawFrame();
  // Rows from the top of the view: the list spans rows 10 .. 69.
  EXPECT_TRUE(at(picture, 40, 5, kViewBackdrop));  // above the list: clipped
  EXPECT_TRUE(at(picture, 40, 11, Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(at(picture, 40, 15, kViewBackdrop));  // the margin
  EXPECT_TRUE(at(picture, 40, 30, Color4B(0, 255, 0, 255)));
  EXPECT_TRUE(at(picture, 40, 60, Color4B(0, 0, 255, 255)));
  EXPECT_TRUE(at(picture, 40, 74, kViewBackdrop));  // below the list: clipped
  EXPECT_TRUE(test::matchesGolden(picture, "ui_list_view_scrolled"));
}

TEST_F(ViewDrawingTest, PageViewInMidTurn) {
  Layout* root = backdrop();
  kite::ui::PageView* pages = kite::ui::PageView::create();
  pages->setSize(Size(60, 40));
  pages->setPosition(Point(10, 20));
  pages->addPage(colourBlock(Size(60, 40), Color3B(255, 0, 0)));
  pages->addPage(colourBlock(Size(60, 40), Color3B(0, 255, 0)));
  root->addChild(pages);
  runWithRoot(root);
  pages->scrollToPage(1);
  tick(0.1 - 1.0 / 60);
  // The drawn frame makes it 0.1 s: the pages have moved half the width.
  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(at(picture, 25, 40, Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(at(picture, 55, 40, Color4B(0, 255, 0, 255)));
  EXPECT_TRUE(at(picture, 75, 40, kViewBackdrop));
  EXPECT_TRUE(test::matchesGolden(picture, "ui_page_view_mid_turn"));
}

TEST_F(ViewDrawingTest, CheckBoxesInEachLook) {
  Layout* root = backdrop();
  kite::ui::CheckBox* boxes[4];
  for (int i = 0; i < 4; ++i) {
    boxes[i] = kite::ui::CheckBox::create("ui_check_box.png", "ui_check_box_pressed.png",
                                          "ui_check_cross.png", "ui_check_box_disabled.png",
                                          "ui_check_cross_disabled.png");
    boxes[i]->setPosition(Point(10 + 20 * i, 40));
    root->addChild(boxes[i]);
  }
  boxes[1]->setSelectedState(true);
  boxes[2]->setFocused(true);
  boxes[3]->setSelectedState(true);
  boxes[3]->setBright(false);
  runWithRoot(root);
  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(at(picture, 10, 40, Color4B(160, 160, 160, 255)));  // unselected: no cross
  EXPECT_TRUE(at(picture, 30, 40, Color4B(0, 255, 0, 255)));      // selected: the cross
  EXPECT_TRUE(at(picture, 30, 34, Color4B(160, 160, 160, 255)));
  EXPECT_TRUE(at(picture, 50, 34, Color4B(255, 255, 0, 255)));  // pressed
  EXPECT_TRUE(at(picture, 70, 40, Color4B(128, 0, 0, 255)));    // disabled, selected
  EXPECT_TRUE(at(picture, 70, 34, Color4B(60, 60, 60, 255)));
  EXPECT_TRUE(test::matchesGolden(picture, "ui_check_boxes"));
}

TEST_F(ViewDrawingTest, SlidersAtHalfAndLoadingBarsAtAQuarter) {
  Layout* root = backdrop();
  for (const bool scale9 : {false, true}) {
    kite::ui::Slider* slider = kite::ui::Slider::create();
    slider->setScale9Enabled(scale9);
    slider->loadBarTexture("ui_slider_bar.png");
    slider->loadProgressBarTexture("ui_slider_progress.png");
    slider->loadSlidBallTextures("ui_slider_ball.png", "ui_slider_ball_pressed.png",
                                 "ui_slider_ball_disabled.png");
    slider->ignoreContentAdaptWithSize(false);
    slider->setSize(Size(60, 6));
    slider->setPercent(50);
    slider->setPosition(Point(40, scale9 ? 50 : 66));
    root->addChild(slider);
  }
  for (const int direction : {0, 1}) {
    kite::ui::LoadingBar* bar = kite::ui::LoadingBar::create("ui_loading_bar.png", 25);
    bar->setDirection(direction);
    bar->ignoreContentAdaptWithSize(false);
    bar->setSize(Size(60, 8));
    bar->setPosition(Point(40, direction == 0 ? 30 : 14));
    root->addChild(bar);
  }
  runWithRoot(root);
  const test::RgbaImage picture = drawFrame();
  // Plain slider (rows 11 .. 16): the progress's orange half over the bar's left half.
  EXPECT_TRUE(at(picture, 15, 14, Color4B(255, 128, 0, 255)));
  EXPECT_TRUE(at(picture, 60, 14, Color4B(0, 0, 255, 255)));
  // Bars (25 %): from the left, the red quarter stretched over 15 points at the left end;
  // from the right, flipped to the right end.
  EXPECT_TRUE(at(picture, 14, 50, Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(at(picture, 30, 50, kViewBackdrop));
  EXPECT_TRUE(at(picture, 65, 66, Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(at(picture, 50, 66, kViewBackdrop));
  EXPECT_TRUE(test::matchesGolden(picture, "ui_sliders_and_loading_bars"));
}

}  // namespace
