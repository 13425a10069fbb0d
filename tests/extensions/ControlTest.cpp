// The extension controls driven by fingers through the GL view and the event dispatcher:
// the control events each touch sequence sends, the values they set and the looks they
// change; the dispatch rules of the control base and the colour conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ExtensionFixture.h"
#include "extensions/controls/ControlButton.h"
#include "extensions/controls/ControlColourPicker.h"
#include "extensions/controls/ControlPotentiometer.h"
#include "extensions/controls/ControlSlider.h"
#include "extensions/controls/ControlStepper.h"
#include "extensions/controls/ControlSwitch.h"
#include "kite/2d/Layer.h"
#include "kite/2d/ProgressTimer.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/labels/Label.h"

namespace {

using kite::Color3B;
using kite::Point;
using kite::Ref;
using kite::Size;
using kite::Sprite;
using kite::extension::Control;
using kite::extension::controlAction;
using kite::extension::ControlButton;
using kite::extension::ControlColourPicker;
using kite::extension::ControlPotentiometer;
using kite::extension::ControlSlider;
using kite::extension::ControlStepper;
using kite::extension::ControlSwitch;
using kite::extension::ControlUtils;

// Keeps the events a control sends, one entry per action call; may remove the sender from
// its parent when it hears an event (a close button).
class ControlEventJournal : public Ref {
 public:
  // Records the event before acting on it, so the last test still journals TOUCH_UP_INSIDE (32)
  // although that action removes the button.
  void onEvent(Ref* sender, int event) {
    events.push_back(event);
    // Every registration goes through listenTo on a Control, hence the cast; removeSenderOn is set
    // only in the last test.
    if (removeSenderOn == event) static_cast<Control*>(sender)->removeFromParent();
  }
  // The default mask 0x1FF sets bits 0 to 8, covering every event value these tests check, from
  // TOUCH_DOWN (1) up to VALUE_CHANGED (256).
  void listenTo(Control* control, int mask = 0x1FF) {
    control->addTargetWithActionForControlEvents(this, controlAction(&ControlEventJournal::onEvent),
                                                 mask);
  }
  // Swapping with an empty vector hands back the recorded events and clears the journal in one
  // step, so each check sees only the events since the last take.
  std::vector<int> take() {
    std::vector<int> out;
    out.swap(events);
    return out;
  }
  std::vector<int> events;
  int removeSenderOn = 0;
};

class ControlTest : public test::ExtensionSceneTest {
 protected:
  // The root layer stays off stage until a test hands it to runWithRoot, so controls can be built
  // and wired to the journal first.
  void SetUp() override {
    ExtensionSceneTest::SetUp();
    _journal = new ControlEventJournal();
    _root = kite::Layer::create();
  }
  void TearDown() override {
    ExtensionSceneTest::TearDown();
    _journal->release();
  }
  // Advances the clock frame by frame (60 a second) up to `seconds` after the hold began.
  void holdUntil(double seconds) {
    // The 1e-9 slack lets a frame run whose end meets `seconds` only up to rounding in the summed
    // 1/60 steps; _held carries over between calls, so a test resets it to 0 when each hold
    // begins.
    while (_held + 1.0 / 60 <= seconds + 1e-9) {
      tick(1.0 / 60);
      _held += 1.0 / 60;
    }
  }
  ControlEventJournal* _journal = nullptr;
  kite::Layer* _root = nullptr;
  double _held = 0;
};

TEST(ControlDispatchTest, MasksAddAndRemoveOneInvocationPerEvent) {
  Control* control = Control::create();
  ASSERT_NE(control, nullptr);
  auto* journal = new ControlEventJournal();
  journal->listenTo(control, Control::TOUCH_DOWN | Control::TOUCH_UP_INSIDE);
  // A mask of 0 selects no event, and bits 9 and 12 lie outside the 0x1FF the control uses, so
  // neither call reaches the journal.
  control->sendActionsForControlEvents(0);
  control->sendActionsForControlEvents(1 << 9 | 1 << 12);
  EXPECT_TRUE(journal->events.empty()) << "no bit of 0 to 8";
  control->sendActionsForControlEvents(Control::TOUCH_DOWN | Control::TOUCH_UP_INSIDE);
  EXPECT_EQ(journal->take(), (std::vector<int>{1, 32}));

  // A target with a null action removes that target's entries only for the masked event, so its
  // TOUCH_DOWN entry survives and 0x1FF below reaches it once.
  control->removeTargetWithActionForControlEvents(journal, nullptr, Control::TOUCH_UP_INSIDE);
  control->sendActionsForControlEvents(0x1FF);
  EXPECT_EQ(journal->take(), (std::vector<int>{1})) << "the event 1 action stays";

  // An action without a target removes that action of every target; null and null empty.
  auto* other = new ControlEventJournal();
  other->listenTo(control, Control::TOUCH_DOWN);
  control->removeTargetWithActionForControlEvents(
      nullptr, controlAction(&ControlEventJournal::onEvent), Control::TOUCH_DOWN);
  control->sendActionsForControlEvents(Control::TOUCH_DOWN);
  EXPECT_TRUE(journal->events.empty() && other->events.empty());
  journal->listenTo(control, Control::VALUE_CHANGED);
  journal->listenTo(control, Control::VALUE_CHANGED);
  control->sendActionsForControlEvents(Control::VALUE_CHANGED);
  EXPECT_EQ(journal->take().size(), 2u) << "a pair added twice is called twice";
  control->removeTargetWithActionForControlEvents(nullptr, nullptr, Control::VALUE_CHANGED);
  control->sendActionsForControlEvents(Control::VALUE_CHANGED);
  EXPECT_TRUE(journal->events.empty());
  journal->release();
  other->release();
}

TEST(ControlUtilsTest, ColourConversionsAndRectUnion) {
  struct Case {
    kite::extension::RGBA rgb;
    double h, s, v;
  };
  // Hue is in degrees, s and v from 0 to 1: red gives 0 and blue 240; (0, 0.5, 0.5) has max 0.5
  // and min 0, so s = 0.5 / 0.5 = 1, v = 0.5 and hue 180; black is expected to report hue −1.
  for (const Case& c : {Case{{1, 0, 0, 1}, 0, 1, 1}, Case{{0, 0, 1, 1}, 240, 1, 1},
                        Case{{0, 0, 0, 1}, -1, 0, 0}, Case{{0, 0.5, 0.5, 1}, 180, 1, 0.5}}) {
    const kite::extension::HSV hsv = ControlUtils::HSVfromRGB(c.rgb);
    EXPECT_NEAR(hsv.h, c.h, 1e-9);
    EXPECT_NEAR(hsv.s, c.s, 1e-9);
    EXPECT_NEAR(hsv.v, c.v, 1e-9);
  }
  // A mid grey has max equal to min, so saturation is 0 and the expected hue is NaN, unlike
  // black's −1.
  const kite::extension::HSV grey = ControlUtils::HSVfromRGB({0.5, 0.5, 0.5, 1});
  EXPECT_TRUE(std::isnan(grey.h));
  EXPECT_EQ(grey.s, 0);

  struct Back {
    kite::extension::HSV hsv;
    double r, g, b;
  };
  // Hue 360 wraps round to red; saturation 0 gives the grey v = 0.5 whatever the hue, NaN
  // included; a NaN hue at full saturation is expected to give red; alpha is 1 in every case.
  for (const Back& c : {Back{{360, 1, 1}, 1, 0, 0}, Back{{120, 0, 0.5}, 0.5, 0.5, 0.5},
                        Back{{grey.h, 0, 0.5}, 0.5, 0.5, 0.5}, Back{{120, 1, 1}, 0, 1, 0},
                        Back{{NAN, 1, 1}, 1, 0, 0}}) {
    const kite::extension::RGBA rgb = ControlUtils::RGBfromHSV(c.hsv);
    EXPECT_NEAR(rgb.r, c.r, 1e-9) << c.hsv.h;
    EXPECT_NEAR(rgb.g, c.g, 1e-9) << c.hsv.h;
    EXPECT_NEAR(rgb.b, c.b, 1e-9) << c.hsv.h;
    EXPECT_EQ(rgb.a, 1);
  }
  // The first rect spans x 0..10 and y 0..10, the second x 5..15 and y −5..5, so the union spans x
  // 0..15 and y −5..10: origin (0, −5), size 15 by 15.
  const kite::Rect rect =
      ControlUtils::RectUnion(kite::Rect(0, 0, 10, 10), kite::Rect(5, -5, 10, 10));
  EXPECT_EQ(rect.origin, Point(0, -5));
  EXPECT_EQ(rect.size, Size(15, 15));
}

TEST_F(ControlTest, ButtonTouchSequencesSendTheirMasks) {
  ControlButton* button = ControlButton::create("Go", "Arial", 24);
  ASSERT_NE(button, nullptr);
  button->setPosition(Point(160, 120));
  _root->addChild(button);
  _journal->listenTo(button);
  runWithRoot(_root);

  // The background is the label grown by the margins, both centred.
  const Size label = button->getTitleLabel()->getBoundingBox().size;
  EXPECT_EQ(button->getBackgroundSprite()->getContentSize(),
            Size(label.width + 16, label.height + 4));
  EXPECT_EQ(button->getContentSize(), button->getBackgroundSprite()->getContentSize());

  enum Step { BEGIN, MOVE, END, CANCEL };
  struct Touch {
    Step step;
    float x;
    std::vector<int> masks;
  };
  // The first sequence begins inside (1), moves inside (2), drags out to x 300 (16), moves outside
  // again (4), comes back to x 161 (8) and ends inside (32); the second ends outside after leaving
  // (64); the third is cancelled (128).
  const std::vector<std::vector<Touch>> sequences = {
      {{BEGIN, 160, {1}},
       {MOVE, 162, {2}},
       {MOVE, 300, {16}},
       {MOVE, 301, {4}},
       {MOVE, 161, {8}},
       {END, 161, {32}}},
      {{BEGIN, 160, {1}}, {MOVE, 300, {16}}, {END, 300, {64}}},
      {{BEGIN, 160, {1}}, {CANCEL, 160, {128}}},
      {{BEGIN, 20, {}}, {END, 20, {}}},  // outside: not claimed
  };
  for (const auto& sequence : sequences) {
    for (const Touch& touch : sequence) {
      switch (touch.step) {
        case BEGIN:
          touchBegin(touch.x, 120);
          break;
        case MOVE:
          touchMove(touch.x, 120);
          break;
        case END:
          touchEnd(touch.x, 120);
          break;
        case CANCEL:
          touchCancel(touch.x, 120);
          break;
      }
      // take() also empties the journal, so a step that must send nothing, like both steps at x
      // 20, compares against an empty list.
      EXPECT_EQ(_journal->take(), touch.masks) << "step at x " << touch.x;
    }
    EXPECT_FALSE(button->isPushed());
  }
}

TEST_F(ControlTest, ButtonZoomsWhilePressedUnlessDisabledOrSelected) {
  ControlButton* button = ControlButton::create("Zoom", "Arial", 24);
  button->setPosition(Point(160, 120));
  _root->addChild(button);
  runWithRoot(_root);
  touchBegin(160, 120);
  EXPECT_EQ(button->getState(), Control::HIGHLIGHTED);
  // Four ticks of 0.03 s, 0.12 s in all, are expected to complete the zoom to 1.1; the release
  // below gets the same time to return to 1.0.
  for (int i = 0; i < 4; ++i) tick(0.03);
  EXPECT_FLOAT_EQ(button->getScale(), 1.1f);
  touchEnd(160, 120);
  for (int i = 0; i < 4; ++i) tick(0.03);
  EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
  EXPECT_EQ(button->getState(), Control::NORMAL);

  button->setSelected(true);
  touchBegin(160, 120);
  tick(0.06);
  EXPECT_FLOAT_EQ(button->getScale(), 1.0f) << "selected: no zoom";
  touchEnd(160, 120);
  button->setSelected(false);
  button->setEnabled(false);
  touchBegin(160, 120);
  tick(0.06);
  EXPECT_FALSE(button->isPushed()) << "disabled: touch refused";
  touchEnd(160, 120);
}

TEST_F(ControlTest, ButtonStateTitlesBackgroundsAndFailedCreation) {
  ControlButton* button = ControlButton::create("Normal", "Arial", 20);
  // Off the stage a running zoom would hold the button past the test.
  button->setZoomOnTouchDown(false);
  // Only HIGHLIGHTED gets its own title; the current title follows the state and falls back to the
  // NORMAL title when the state has none.
  button->setTitleForState("Pressed", Control::HIGHLIGHTED);
  EXPECT_EQ(button->getCurrentTitle(), "Normal");
  button->setHighlighted(true);
  EXPECT_EQ(button->getCurrentTitle(), "Pressed");
  button->setTitleForState("", Control::HIGHLIGHTED);
  EXPECT_EQ(button->getCurrentTitle(), "Normal") << "an empty title removes the state's own";
  button->setHighlighted(false);

  button->setPreferredSize(Size(200, 60));
  EXPECT_EQ(button->getBackgroundSprite()->getContentSize(), Size(200, 60));
  EXPECT_EQ(button->getContentSize(), Size(200, 60));

  auto* first = kite::extension::Scale9Sprite::create("ext_button.png");
  auto* second = kite::extension::Scale9Sprite::create("ext_button.png");
  button->setBackgroundSpriteForState(first, Control::DISABLED);
  button->setBackgroundSpriteForState(second, Control::DISABLED);
  EXPECT_EQ(first->getParent(), nullptr) << "the first background left the button";
  EXPECT_EQ(second->getParent(), button);
  EXPECT_EQ(second->getContentSize(), Size(200, 60));

  // create returns null rather than a half-built button for a null background and for a title that
  // is a plain Node.
  EXPECT_EQ(ControlButton::create(static_cast<kite::extension::Scale9Sprite*>(nullptr)), nullptr);
  EXPECT_EQ(ControlButton::create(kite::Node::create(),
                                  kite::extension::Scale9Sprite::create("ext_button.png")),
            nullptr)
      << "a label without text";
}

TEST_F(ControlTest, SliderFollowsTheFingerWithinTheAllowedRange) {
  ControlSlider* slider =
      ControlSlider::create("ext_track.png", "ext_progress.png", "ext_thumb.png");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->getContentSize(), Size(200, 20));
  slider->setPosition(Point(110, 120));  // the track runs from x 10 to 210
  _root->addChild(slider);
  _journal->listenTo(slider, Control::VALUE_CHANGED);
  runWithRoot(_root);

  struct Step {
    bool begin;
    float x;
    float value;
  };
  // value = (x − 10) / 200 on the 0 to 1 range: x 60 gives 0.25 and x 110 gives 0.5, while −10 and
  // 270 lie off the track and clamp to 0 and 1; each step, clamped or not, sends VALUE_CHANGED
  // (256) once.
  for (const Step& step :
       {Step{true, 60, 0.25f}, Step{false, -10, 0}, Step{false, 270, 1}, Step{false, 110, 0.5f}}) {
    if (step.begin) {
      touchBegin(step.x, 120);
      EXPECT_FALSE(slider->getThumbSprite()->isVisible());
      EXPECT_TRUE(slider->getSelectedThumbSprite()->isVisible());
    } else {
      touchMove(step.x, 120);
    }
    EXPECT_FLOAT_EQ(slider->getValue(), step.value) << "x " << step.x;
    EXPECT_EQ(_journal->take(), (std::vector<int>{256}));
  }
  // The progress sprite is cut to the value: half of the 200 track is 100.
  EXPECT_FLOAT_EQ(slider->getProgressSprite()->getTextureRect().size.width, 100);
  touchEnd(110, 120);
  EXPECT_TRUE(slider->getThumbSprite()->isVisible());
  EXPECT_FALSE(slider->isSelected());

  slider->setMaximumAllowedValue(0.5f);
  // x 209 would give (209 − 10) / 200 = 0.995, but a touch cannot go past the allowed maximum 0.5.
  touchBegin(209, 120);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
  touchEnd(209, 120);
  slider->setValue(2);
  EXPECT_FLOAT_EQ(slider->getValue(), 1) << "stored up to the maximum";
  touchBegin(3, 120);  // left of the track, within half a thumb
  EXPECT_TRUE(slider->isSelected());
  touchEnd(3, 120);
  // A minimum of 5 above the maximum 1 pushes the maximum to 6, one above it, and lifts the value
  // to the new minimum.
  slider->setMinimumValue(5);
  EXPECT_FLOAT_EQ(slider->getMaximumValue(), 6);
  EXPECT_FLOAT_EQ(slider->getValue(), 5);
  slider->setEnabled(false);
  EXPECT_EQ(slider->getThumbSprite()->getOpacity(), 128);

  // A track of no width gives the minimum rather than dividing by zero.
  Sprite* empty = Sprite::create("ext_track.png");
  empty->setTextureRect(kite::Rect(0, 0, 0, 20));
  ControlSlider* flat = ControlSlider::create(empty, Sprite::create("ext_progress.png"),
                                              Sprite::create("ext_thumb.png"));
  ASSERT_NE(flat, nullptr);
  EXPECT_FLOAT_EQ(flat->valueForLocation(Point(50, 0)), 0);
  EXPECT_EQ(ControlSlider::create("missing.png", "ext_progress.png", "ext_thumb.png"), nullptr);
}

TEST_F(ControlTest, SwitchTogglesOnTapAndSnapsToTheReleaseSide) {
  ControlSwitch* control = ControlSwitch::create(
      Sprite::create("ext_switch_mask.png"), Sprite::create("ext_switch_on.png"),
      Sprite::create("ext_switch_off.png"), Sprite::create("ext_switch_thumb.png"));
  ASSERT_NE(control, nullptr);
  control->setPosition(Point(160, 120));  // node space starts at (130, 105)
  _root->addChild(control);
  _journal->listenTo(control, Control::VALUE_CHANGED);
  runWithRoot(_root);
  auto* strip = control->getSwitchSprite();
  EXPECT_FLOAT_EQ(strip->getOffPosition(), -40) << "thumb 40 wide, on image 60";
  EXPECT_TRUE(control->isOn());

  // A tap that never moves toggles the switch, sends one VALUE_CHANGED and starts the strip
  // sliding toward the off end.
  tap(160, 120);
  EXPECT_FALSE(control->isOn());
  EXPECT_EQ(_journal->take(), (std::vector<int>{256}));
  tick(0.1);
  EXPECT_GT(strip->getSliderXPosition(), -40) << "still sliding";
  // After 0.4 s in all the slide has stopped at the off end, −40.
  for (int i = 0; i < 3; ++i) tick(0.1);
  EXPECT_FLOAT_EQ(strip->getSliderXPosition(), -40);

  // Drags: the strip follows within its ends; the release side decides.
  struct Drag {
    float endX;  // node space
    bool on;
  };
  // Releases at node x 29.5 and 1 end off, at 30 and 59 end on, though every drag first hits both
  // ends; each release sends 256 once and restores the thumb to white.
  for (const Drag& drag : {Drag{29.5f, false}, Drag{30, true}, Drag{59, true}, Drag{1, false}}) {
    touchBegin(150, 120);
    EXPECT_EQ(strip->getThumbSprite()->getColor(), Color3B(166, 166, 166));
    touchMove(130 + drag.endX, 120);
    touchMove(400, 120);
    EXPECT_FLOAT_EQ(strip->getSliderXPosition(), 0) << "stops at the on end";
    touchMove(-200, 120);
    EXPECT_FLOAT_EQ(strip->getSliderXPosition(), -40) << "stops at the off end";
    touchEnd(130 + drag.endX, 120);
    EXPECT_EQ(control->isOn(), drag.on) << "released at " << drag.endX;
    EXPECT_EQ(_journal->take(), (std::vector<int>{256}));
    EXPECT_EQ(strip->getThumbSprite()->getColor(), Color3B::WHITE);
    for (int i = 0; i < 4; ++i) tick(0.1);
  }
  control->setOn(true);
  EXPECT_EQ(_journal->take(), (std::vector<int>{256})) << "already on still sends";
  const int state = control->getState();
  control->setEnabled(false);
  EXPECT_EQ(strip->getOpacity(), 128);
  EXPECT_EQ(control->getState(), state);
  tap(160, 120);
  EXPECT_TRUE(_journal->events.empty()) << "disabled";
}

TEST_F(ControlTest, StepperAutorepeatsOnItsScheduleAndWraps) {
  auto* stepper =
      ControlStepper::create(Sprite::create("ext_minus.png"), Sprite::create("ext_plus.png"));
  ASSERT_NE(stepper, nullptr);
  stepper->setPosition(Point(160, 120));  // minus from x 120 to 160, plus to 200
  _root->addChild(stepper);
  _journal->listenTo(stepper, Control::VALUE_CHANGED);
  runWithRoot(_root);
  // At value 0 the minus label has one colour; the tap below lifts the value and changes it.
  EXPECT_EQ(stepper->getMinusLabel()->getColor(), Color3B(147, 147, 147));

  tap(180, 120);
  EXPECT_EQ(stepper->getValue(), 1);
  EXPECT_EQ(_journal->take(), (std::vector<int>{256}));
  EXPECT_EQ(stepper->getMinusLabel()->getColor(), Color3B(55, 55, 55));

  // Held: steps just after 0.45, 0.9, 1.35, 1.8 s, then every 0.15 s.
  stepper->setValue(0);
  _journal->take();
  touchBegin(180, 120);
  _held = 0;
  struct Boundary {
    double time;
    double value;
  };
  // Each probe sits a few hundredths before or after a step: 0.43 and 0.48 around 0.45, 0.88 and
  // 0.93 around 0.9, 1.78 and 1.83 around 1.8; the last three probes, 0.15 s apart, each find one
  // step more.
  for (const Boundary& b :
       {Boundary{0.43, 0}, Boundary{0.48, 1}, Boundary{0.88, 1}, Boundary{0.93, 2},
        Boundary{1.38, 3}, Boundary{1.78, 3}, Boundary{1.83, 4}, Boundary{2.28, 5},
        Boundary{2.43, 6}, Boundary{2.58, 7}}) {
    holdUntil(b.time);
    EXPECT_EQ(stepper->getValue(), b.value) << "at " << b.time << " s";
  }
  EXPECT_EQ(_journal->take().size(), 7u) << "continuous: every step sends";
  touchEnd(180, 120);
  EXPECT_EQ(stepper->getValue(), 8) << "the release steps once more";

  // With continuous off the value still steps while held, but VALUE_CHANGED waits for the release,
  // which sends it once.
  stepper->setContinuous(false);
  stepper->setValue(0);
  _journal->take();
  touchBegin(180, 120);
  _held = 0;
  holdUntil(1.0);
  // Steps at 0.45 and 0.9 s give 2 within the 1.0 s hold.
  EXPECT_EQ(stepper->getValue(), 2);
  EXPECT_TRUE(_journal->events.empty()) << "silent steps";
  touchEnd(180, 120);
  EXPECT_EQ(_journal->take(), (std::vector<int>{256}));

  // Dragging out stops the repetition.
  stepper->setValue(0);
  touchBegin(180, 120);
  // Moving to x 300, past the plus half, before the hold starts stops the repetition, so the 1.0 s
  // hold adds nothing.
  touchMove(300, 120);
  _held = 0;
  holdUntil(1.0);
  EXPECT_EQ(stepper->getValue(), 0);
  touchEnd(300, 120);

  // At 100 a plus step is refused without wrapping; with wrapping the same step lands on 0.
  stepper->setValue(100);
  tap(180, 120);
  EXPECT_EQ(stepper->getValue(), 100);
  stepper->setWraps(true);
  tap(180, 120);
  EXPECT_EQ(stepper->getValue(), 0);
}

TEST_F(ControlTest, PotentiometerTurnsWithTheSweptAngle) {
  auto* knob = ControlPotentiometer::create("ext_knob_track.png", "ext_knob_progress.png",
                                            "ext_knob_thumb.png");
  ASSERT_NE(knob, nullptr);
  knob->setPosition(Point(160, 120));  // the centre
  _root->addChild(knob);
  _journal->listenTo(knob, Control::VALUE_CHANGED);
  runWithRoot(_root);

  // The touch starts 40 above the centre, at 12 o'clock; the quarter turn follows in two 45-degree
  // moves, first to (28.28, 28.28) from the centre, then to (40, 0).
  touchBegin(160, 160);
  EXPECT_EQ(knob->getThumbSprite()->getColor(), Color3B(166, 166, 166));
  touchMove(188.28f, 148.28f);
  touchMove(200, 120);
  EXPECT_NEAR(knob->getValue(), 0.25f, 1e-4) << "a quarter turn clockwise";
  EXPECT_NEAR(knob->getThumbSprite()->getRotation(), 90, 0.05);
  EXPECT_NEAR(knob->getProgressTimer()->getPercentage(), 25, 0.01);
  touchMove(160, 160);
  EXPECT_NEAR(knob->getValue(), 0, 1e-4);
  // Past 6 o'clock: a small step, not a full turn.
  touchMove(160, 80);
  const float below = knob->getValue();
  // One unit across, 40 below the centre, sweeps about 1.4 degrees, a value change near 0.004,
  // well under 0.01.
  touchMove(161, 80);
  EXPECT_LT(std::fabs(knob->getValue() - below), 0.01f);
  touchEnd(161, 80);
  EXPECT_EQ(knob->getThumbSprite()->getColor(), Color3B::WHITE);

  _journal->take();
  touchBegin(198, 158);  // the corner of the square, outside the circle
  EXPECT_TRUE(_journal->events.empty());
  touchEnd(198, 158);
  knob->setMinimumValue(2);
  EXPECT_FLOAT_EQ(knob->getMaximumValue(), 3);
  EXPECT_FLOAT_EQ(knob->getValue(), 3);
  knob->setMaximumValue(10);
  EXPECT_FLOAT_EQ(knob->getValue(), 2);
}

TEST_F(ControlTest, ColourPickerRingSquareAndProgrammaticColour) {
  ControlColourPicker* picker = ControlColourPicker::create();
  ASSERT_NE(picker, nullptr);
  picker->setPosition(Point(160, 120));  // node space: the panel's centre
  _root->addChild(picker);
  _journal->listenTo(picker, Control::VALUE_CHANGED);
  runWithRoot(_root);

  picker->setColor(Color3B(255, 0, 0));
  EXPECT_TRUE(_journal->events.empty()) << "programmatic colour sends nothing";
  const Point knob = picker->getHuePicker()->getSlider()->getPosition();
  EXPECT_NEAR(knob.x, -10 - 65, 1e-3) << "0 degrees: left of the ring's centre";
  EXPECT_NEAR(knob.y, 0, 1e-3);
  EXPECT_EQ(picker->getcolourPicker()->getBackground()->getColor(), Color3B(255, 0, 0));

  // The ring answers strictly between 59 and 80 from (−10, 0).
  struct Ring {
    float distance;
    bool moves;
  };
  // Each case resets the colour to red first, so a refused touch shows up as hue 0 and an accepted
  // one as 270.
  for (const Ring& ring : {Ring{58.99f, false}, Ring{80.01f, false}, Ring{70, true}}) {
    picker->setColor(Color3B(255, 0, 0));
    touchBegin(160 - 10, 120 + ring.distance);  // straight above the centre: 270 degrees
    touchEnd(160 - 10, 120 + ring.distance);
    EXPECT_NEAR(picker->getHuePicker()->getHue(), ring.moves ? 270 : 0, 1e-3)
        << "distance " << ring.distance;
  }
  // 270 lies halfway from blue at 240 to magenta at 300, so red is half of 255, here 127.
  EXPECT_EQ(picker->getColor(), Color3B(127, 0, 255)) << "hue 270, full saturation";

  // A grey keeps its grey when the hue moves.
  picker->setColor(Color3B(128, 128, 128));
  _journal->take();
  // 60 right of the panel centre is 70 right of the ring centre (−10, 0), inside the ring, so the
  // touch sets a hue.
  touchBegin(160 + 60, 120);
  touchEnd(160 + 60, 120);
  EXPECT_EQ(_journal->take(), (std::vector<int>{256}));
  const Color3B grey = picker->getColor();
  // With saturation 0 any hue gives equal r, g and b; a value above 100 shows the brightness of
  // 128 was kept rather than lost.
  EXPECT_TRUE(grey.r == grey.g && grey.g == grey.b && grey.r > 100) << int(grey.r);

  picker->setEnabled(false);
  EXPECT_FALSE(picker->getHuePicker()->isEnabled());
  EXPECT_EQ(picker->getcolourPicker()->getSlider()->getOpacity(), 128);
}

TEST_F(ControlTest, AnActionRemovingItsControlEndsTheDispatchSafely) {
  ControlButton* button = ControlButton::create("Close", "Arial", 24);
  button->setPosition(Point(160, 120));
  _root->addChild(button);
  _journal->listenTo(button, Control::TOUCH_UP_INSIDE | Control::TOUCH_DOWN);
  _journal->removeSenderOn = Control::TOUCH_UP_INSIDE;
  runWithRoot(_root);
  // The tap sends TOUCH_DOWN, then TOUCH_UP_INSIDE, whose action removes the button from the root
  // while the control is still dispatching.
  tap(160, 120);
  EXPECT_EQ(_journal->take(), (std::vector<int>{1, 32}));
  EXPECT_TRUE(_root->getChildren().empty());
  tick();
}

}  // namespace
