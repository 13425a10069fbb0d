// Check boxes, sliders and loading bars: their events after the touch callbacks, what a
// scrolling parent's take-over does to them, percents and their clamping, and how their
// renderers are cropped, scaled and placed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/ui/CheckBox.h"
#include "kite/ui/LoadingBar.h"
#include "kite/ui/Scale9Sprite.h"
#include "kite/ui/ScrollView.h"
#include "kite/ui/Slider.h"

namespace {

using kite::Color3B;
using kite::Point;
using kite::Size;
using kite::Sprite;
using kite::ui::CheckBox;
using kite::ui::LoadingBar;
using kite::ui::ScrollView;
using kite::ui::Slider;

// One line per callback, in order: "touch <code>", "box <code>", "slider <percent>".
class ValueJournal : public kite::Ref {
 public:
  // Appends the raw numeric touch code; the expectations below read 0 as the press, 1 as a move
  // and 2 as the release.
  void onTouch(kite::Ref*, kite::ui::TouchEventType code) {
    lines.push_back("touch " + std::to_string(code));
  }
  void onBox(kite::Ref*, kite::ui::CheckBoxEventType code) {
    lines.push_back("box " + std::to_string(code));
  }
  // Records the sender's percent at the moment of the callback rather than the event code, so each
  // line shows the value the slider has already taken; the cast holds because only sliders
  // register this selector.
  void onSlider(kite::Ref* sender, kite::ui::SliderEventType) {
    lines.push_back("slider " + std::to_string(static_cast<Slider*>(sender)->getPercent()));
  }
  std::vector<std::string> lines;
};

// Each test gets its own journal. It is released only after the base TearDown has ended the
// director and cleared the current pool, so it is still alive while that teardown runs over the
// widgets that name it as their listener target.
class ValueWidgetTest : public test::UiSceneTest {
 protected:
  void SetUp() override {
    UiSceneTest::SetUp();
    _journal = new ValueJournal();
  }
  void TearDown() override {
    UiSceneTest::TearDown();
    _journal->release();
  }
  // The five images are normal, pressed, front cross, disabled and disabled cross, found through
  // the fixture's search path. As the tests read them, renderers 0 to 4 follow the same order.
  // Both listeners go to the journal so the order between touch and check-box events can be
  // checked.
  CheckBox* listenedBox() {
    CheckBox* box =
        CheckBox::create("ui_check_box.png", "ui_check_box_pressed.png", "ui_check_cross.png",
                         "ui_check_box_disabled.png", "ui_check_cross_disabled.png");
    box->addTouchEventListener(_journal,
                               static_cast<kite::ui::TouchEventSelector>(&ValueJournal::onTouch));
    box->addEventListenerCheckBox(
        _journal, static_cast<kite::ui::CheckBoxEventSelector>(&ValueJournal::onBox));
    return box;
  }
  // A 200 × 30 slider whose node space is the scene's.
  Slider* listenedSlider() {
    Slider* slider = Slider::create();
    slider->loadBarTexture("ui_slider_bar.png");
    slider->loadSlidBallTextures("ui_slider_ball.png", "ui_slider_ball_pressed.png",
                                 "ui_slider_ball_disabled.png");
    slider->loadProgressBarTexture("ui_slider_progress.png");
    // Size adaptation must be off before setSize; otherwise the slider keeps its bar image's size.
    // With the default centre anchor, 200 × 30 at (100, 15) spans 0 .. 200 by 0 .. 30, so scene
    // points equal slider points.
    slider->ignoreContentAdaptWithSize(false);
    slider->setSize(Size(200, 30));
    slider->setPosition(Point(100, 15));
    slider->addEventListenerSlider(
        _journal, static_cast<kite::ui::SliderEventSelector>(&ValueJournal::onSlider));
    return slider;
  }
  static Sprite* renderer(CheckBox* box, int index) { return box->getRenderer(index); }

  ValueJournal* _journal = nullptr;
};

TEST_F(ValueWidgetTest, CheckBoxTogglesAfterTheTouchCallbackAndHidesItsCross) {
  // A box built with no textures still starts unselected and touchable, with its cross hidden.
  CheckBox* fresh = CheckBox::create();
  EXPECT_FALSE(fresh->getSelectedState());
  EXPECT_TRUE(fresh->isTouchEnabled());
  EXPECT_FALSE(renderer(fresh, 2)->isVisible());
  EXPECT_EQ(fresh->getDescription(), "CheckBox");

  CheckBox* box = listenedBox();
  box->setPosition(Point(40, 40));
  runWithRoot(box);
  // While the finger is down, the pressed image (1) replaces the normal one (0).
  touchBegin(40, 40);
  EXPECT_FALSE(renderer(box, 0)->isVisible());
  EXPECT_TRUE(renderer(box, 1)->isVisible());
  touchEnd(40, 40);
  EXPECT_TRUE(box->getSelectedState());
  EXPECT_TRUE(renderer(box, 2)->isVisible());
  touchBegin(40, 40);
  touchEnd(40, 40);
  // The check-box event comes after the release's touch callback: selecting reports 0, unselecting
  // reports 1.
  EXPECT_EQ(_journal->lines, (std::vector<std::string>{"touch 0", "touch 2", "box 0", "touch 0",
                                                       "touch 2", "box 1"}));
  EXPECT_FALSE(renderer(box, 2)->isVisible());

  _journal->lines.clear();
  // Setting the state from code shows the cross but sends no event.
  box->setSelectedState(true);
  EXPECT_TRUE(renderer(box, 2)->isVisible());
  EXPECT_TRUE(_journal->lines.empty());

  // The disabled look shows the disabled cross; the normal look does not bring back the
  // front cross.
  box->setBright(false);
  EXPECT_TRUE(renderer(box, 3)->isVisible());
  EXPECT_TRUE(renderer(box, 4)->isVisible());
  EXPECT_FALSE(renderer(box, 2)->isVisible());
  box->setBright(true);
  EXPECT_TRUE(renderer(box, 0)->isVisible());
  EXPECT_FALSE(renderer(box, 4)->isVisible());
  EXPECT_FALSE(renderer(box, 2)->isVisible());

  // The colour goes to the box image only; the cross keeps white.
  box->setColor(Color3B(10, 20, 30));
  EXPECT_TRUE(renderer(box, 0)->getColor() == Color3B(10, 20, 30));
  EXPECT_TRUE(renderer(box, 2)->getColor() == Color3B::WHITE);
  box->loadTextureFrontCross("");
  EXPECT_TRUE(renderer(box, 2)->getContentSize().equals(Size(16, 16)));
}

TEST_F(ValueWidgetTest, CheckBoxInAScrollViewThatTookTheTouchNeitherTogglesNorReports) {
  ScrollView* view = ScrollView::create();
  view->setSize(Size(80, 80));
  // A 200-high inner container in an 80-high view, so the view can scroll vertically.
  view->setInnerContainerSize(Size(80, 200));
  CheckBox* box = listenedBox();
  box->setPosition(Point(40, 160));  // (40, 40) in the view
  view->addChild(box);
  runWithRoot(view);
  // A 10-point move is enough for the scroll view to take the touch, so the release never reaches
  // the box.
  touchBegin(40, 40);
  touchMove(40, 50);
  touchEnd(40, 50);
  EXPECT_FALSE(box->getSelectedState());
  // The move still reaches the touch callback; the release reaches nothing.
  EXPECT_EQ(_journal->lines, (std::vector<std::string>{"touch 0", "touch 1"}));
}

TEST_F(ValueWidgetTest, CheckBoxRenderersFitTheWidgetSizeCentred) {
  CheckBox* box = listenedBox();
  box->ignoreContentAdaptWithSize(false);
  box->setSize(Size(40, 40));
  runWithRoot(box);
  for (int i = 0; i < 5; ++i) {
    // The 16 × 16 images fill 40 × 40: 40 / 16 = 2.5. The position (20, 20) is the centre of the
    // widget's node space.
    EXPECT_FLOAT_EQ(renderer(box, i)->getScaleX(), 2.5f) << "renderer " << i;
    EXPECT_TRUE(renderer(box, i)->getPosition().equals(Point(20, 20))) << "renderer " << i;
  }
}

TEST_F(ValueWidgetTest, SliderPercentIsClampedSilentlyAndFollowsTheBallInSinglePrecision) {
  Slider* slider = listenedSlider();
  // Out-of-range values are clamped, 150 to 100 and −5 to 0, and setPercent reports nothing.
  slider->setPercent(150);
  EXPECT_EQ(slider->getPercent(), 100);
  slider->setPercent(-5);
  EXPECT_EQ(slider->getPercent(), 0);
  EXPECT_TRUE(_journal->lines.empty());

  slider->setPercent(25);
  runWithRoot(slider);
  // The bar length is the slider's width: 200.
  EXPECT_FLOAT_EQ(slider->getBarLength(), 200.0f);
  // 25 % of 200 puts the ball at x 50; y 15 is half the height of 30.
  EXPECT_TRUE(slider->getSlidBallRenderer()->getPosition().equals(Point(50, 15)));
  // On the bar, off the ball: not claimed.
  touchBegin(150, 15);
  touchEnd(150, 15);
  EXPECT_TRUE(_journal->lines.empty());

  // A touch through the GL view lands a few millionths of a point short of where it is
  // given: 50.01 stands for 50.
  touchBegin(50.01f, 15);
  // The press on the ball reports its current percent, 25, and shows the pressed ball.
  EXPECT_TRUE(slider->getSlidBallPressedRenderer()->isVisible());
  touchMove(149.9f, 15);
  touchEnd(149.9f, 15);
  // The move to about 149.9 gives 149.9 / 200 × 100 ≈ 74.95, kept as 74. The release adds no line.
  EXPECT_EQ(_journal->lines, (std::vector<std::string>{"slider 25", "slider 74"}));
  EXPECT_EQ(slider->getPercent(), 74);
  EXPECT_TRUE(slider->getSlidBallNormalRenderer()->isVisible());

  // The colour goes to the bar renderer, not to the ball.
  slider->setColor(Color3B(1, 2, 3));
  EXPECT_TRUE(slider->getVirtualRenderer()->getColor() == Color3B(1, 2, 3));
  EXPECT_TRUE(slider->getSlidBallNormalRenderer()->getColor() == Color3B::WHITE);
}

TEST_F(ValueWidgetTest, SliderShowsThePercentOfItsProgressImageAndRestoresIgnoreSize) {
  Slider* slider = Slider::create();
  slider->loadBarTexture("ui_slider_bar.png");
  // With size adaptation on by default, the slider takes the bar image's 40 × 6.
  EXPECT_TRUE(slider->getSize().equals(Size(40, 6)));
  slider->loadProgressBarTexture("ui_slider_progress.png");
  slider->setPercent(50);
  runWithRoot(slider);
  auto* progress = static_cast<Sprite*>(slider->getProgressBarRenderer());
  // The progress image is cropped to 50 % of its 40-point width.
  EXPECT_FLOAT_EQ(progress->getTextureRect().size.width, 20.0f);

  slider->setScale9Enabled(true);
  // Turning on scale 9 turns size adaptation off, and asking to turn it back on is refused while
  // scale 9 stays on.
  EXPECT_FALSE(slider->isIgnoreContentAdaptWithSize());
  slider->ignoreContentAdaptWithSize(true);
  EXPECT_FALSE(slider->isIgnoreContentAdaptWithSize());
  slider->setSize(Size(100, 6));
  tick();
  auto* scale9 = static_cast<kite::extension::Scale9Sprite*>(slider->getProgressBarRenderer());
  // At 50 % of a 100 × 6 slider, the stretched progress prefers 50 × 6.
  EXPECT_TRUE(scale9->getPreferredSize().equals(Size(50, 6)));
  slider->setScale9Enabled(false);
  // Turning scale 9 off brings back the adaptation it took away.
  EXPECT_TRUE(slider->isIgnoreContentAdaptWithSize());
}

TEST_F(ValueWidgetTest, SliderWithoutABarGivesPercentZero) {
  Slider* slider = listenedSlider();
  slider->setPercent(60);
  runWithRoot(slider);
  slider->ignoreContentAdaptWithSize(false);
  slider->setSize(Size(0, 30));
  tick();
  ASSERT_FLOAT_EQ(slider->getBarLength(), 0.0f);
  // (4, 4) is the centre of the 8 × 8 ball, taken to scene points so the touch lands on the ball.
  const Point ball = slider->getSlidBallNormalRenderer()->convertToWorldSpace(Point(4, 4));
  touchBegin(ball.x, ball.y);
  touchEnd(ball.x, ball.y);
  // With a bar length of 0, the press on the ball reports percent 0 instead of keeping 60.
  EXPECT_EQ(_journal->lines, (std::vector<std::string>{"slider 0"}));
}

TEST_F(ValueWidgetTest, SliderInsideAScrollViewNeverScrollsIt) {
  ScrollView* view = ScrollView::create();
  view->setSize(Size(300, 100));
  view->setDirection(kite::ui::SCROLLVIEW_DIR_BOTH);
  // Content larger than the view in both directions, so either axis could scroll.
  view->setInnerContainerSize(Size(600, 300));
  Slider* slider = listenedSlider();
  slider->setPosition(Point(200, 150));  // (100, 50) in the view
  slider->setPercent(50);
  view->addChild(slider);
  runWithRoot(view);
  view->jumpToContainerPosition(Point(-100, -100));
  // The press lands on the ball at 50 % (slider x 100). The moves, which would otherwise scroll,
  // stay with the slider. The last one is at container x 141, which is slider x 41, and 41 / 200
  // gives 20 %.
  touchBegin(100, 50);
  touchMove(160, 90);
  touchMove(41, 10);
  touchEnd(41, 10);
  EXPECT_TRUE(view->getInnerContainer()->getPosition().equals(Point(-100, -100)));
  EXPECT_EQ(slider->getPercent(), 20);
}

TEST_F(ValueWidgetTest, LoadingBarIgnoresPercentsOutsideTheRangeAndCropsOrFlipsItsImage) {
  LoadingBar* bar = LoadingBar::create();
  // A new bar is full, fills from the left, has no scale 9 and takes no touches.
  EXPECT_EQ(bar->getPercent(), 100);
  EXPECT_EQ(bar->getDirection(), kite::ui::LOADINGBAR_DIR_LEFT);
  EXPECT_FALSE(bar->isScale9Enabled());
  EXPECT_FALSE(bar->isTouchEnabled());

  bar->loadTexture("ui_loading_bar.png");
  bar->setPercent(25);
  // Unlike a slider, a loading bar drops percents above 100 or below 0 and keeps 25.
  bar->setPercent(101);
  bar->setPercent(-1);
  EXPECT_EQ(bar->getPercent(), 25);
  runWithRoot(bar);
  auto* sprite = static_cast<Sprite*>(bar->getVirtualRenderer());
  // 25 % of the image's 40-point width is 10.
  EXPECT_FLOAT_EQ(sprite->getTextureRect().size.width, 10.0f);
  // Anchored at its left edge, at half the 8-point height.
  EXPECT_TRUE(sprite->getPosition().equals(Point(0, 4)));
  bar->setDirection(kite::ui::LOADINGBAR_DIR_RIGHT);
  bar->setSize(Size(40, 8));
  tick();
  // Filling from the right flips the image and anchors it at its right edge, x 40.
  EXPECT_TRUE(sprite->isFlippedX());
  EXPECT_TRUE(sprite->getAnchorPoint().equals(Point(1, 0.5f)));
  EXPECT_TRUE(sprite->getPosition().equals(Point(40, 4)));
  bar->setPercent(0);
  EXPECT_FLOAT_EQ(sprite->getTextureRect().size.width, 0.0f);

  bar->setScale9Enabled(true);
  // Toggling scale 9 keeps the percent and switches size adaptation as the slider does.
  EXPECT_EQ(bar->getPercent(), 0);
  EXPECT_FALSE(bar->isIgnoreContentAdaptWithSize());
  bar->setScale9Enabled(false);
  EXPECT_TRUE(bar->isIgnoreContentAdaptWithSize());

  // An image that did not load keeps scale 1.
  LoadingBar* empty = LoadingBar::create();
  empty->ignoreContentAdaptWithSize(false);
  empty->setSize(Size(50, 10));
  runWithRoot(empty);
  EXPECT_FLOAT_EQ(empty->getVirtualRenderer()->getScaleX(), 1.0f);
}

}  // namespace
