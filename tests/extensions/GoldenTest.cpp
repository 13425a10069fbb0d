// The extension widgets drawn headless and compared with reference pictures: controls in
// their states, the colour picker, nested scroll views with a table view, and edit boxes.
#include <gtest/gtest.h>

#include "ExtensionFixture.h"
#include "extensions/controls/ControlButton.h"
#include "extensions/controls/ControlColourPicker.h"
#include "extensions/controls/ControlPotentiometer.h"
#include "extensions/controls/ControlSlider.h"
#include "extensions/controls/ControlStepper.h"
#include "extensions/controls/ControlSwitch.h"
#include "extensions/editbox/EditBox.h"
#include "extensions/scroll/ScrollView.h"
#include "extensions/scroll/TableView.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/Sprite.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color4B;
using kite::LayerColor;
using kite::Point;
using kite::Size;
using kite::Sprite;
using namespace kite::extension;

// Builds a switch from its mask, on, off and thumb sprites and places it; callers change its state
// or drag it afterwards.
ControlSwitch* goldenSwitch(const Point& position) {
  ControlSwitch* control = ControlSwitch::create(
      Sprite::create("ext_switch_mask.png"), Sprite::create("ext_switch_on.png"),
      Sprite::create("ext_switch_off.png"), Sprite::create("ext_switch_thumb.png"));
  control->setPosition(position);
  return control;
}

// Rows coloured by index, 30 high.
class StripeSource : public TableViewDataSource {
 public:
  // Every row asks for 100 × 30 whatever its index, so the 200-high table holds whole and partial
  // stripes of one height.
  Size tableCellSizeForIndex(TableView*, ssize_t) override { return Size(100, 30); }
  TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override {
    // A reused cell already carries its colour layer under tag 1, so only a new cell gets one; at
    // 28 high in a 30 row, each stripe leaves a 2-point gap.
    TableViewCell* cell = table->dequeueCell();
    if (!cell) {
      cell = TableViewCell::create();
      cell->addChild(LayerColor::create(Color4B(0, 0, 0, 255), 100, 28), 0, 1);
    }
    // The shade cycles with period six: index 0 gives 40, index 5 gives 240, index 6 gives 40
    // again, and green 255 - 40 = 215 keeps each stripe in byte range.
    const GLubyte shade = GLubyte(40 + (idx % 6) * 40);
    cell->getChildByTag(1)->setColor(kite::Color3B(shade, 255 - shade, 128));
    return cell;
  }
  ssize_t numberOfCellsInTableView(TableView*) override { return 50; }
};

class GoldenTest : public test::ExtensionSceneTest {};

TEST_F(GoldenTest, ControlsInTheirStates) {
  auto* root = LayerColor::create(Color4B(30, 30, 40, 255));
  ControlButton* pressed = ControlButton::create("Pressed", "Arial", 18);
  pressed->setPosition(Point(60, 200));
  root->addChild(pressed);
  ControlButton* plain = ControlButton::create(Scale9Sprite::create("ext_button.png"));
  plain->setTitleForState("Button", Control::NORMAL);
  plain->setPreferredSize(Size(100, 36));
  plain->setPosition(Point(60, 150));
  root->addChild(plain);
  ControlSlider* slider =
      ControlSlider::create("ext_track.png", "ext_progress.png", "ext_thumb.png");
  slider->setPosition(Point(210, 200));
  slider->setValue(0.25f);
  root->addChild(slider);
  ControlSwitch* on = goldenSwitch(Point(150, 150));
  ControlSwitch* off = goldenSwitch(Point(220, 150));
  off->setOn(false);
  ControlSwitch* dragged = goldenSwitch(Point(285, 150));
  root->addChild(on);
  root->addChild(off);
  root->addChild(dragged);
  auto* stepper =
      ControlStepper::create(Sprite::create("ext_minus.png"), Sprite::create("ext_plus.png"));
  stepper->setPosition(Point(60, 90));
  stepper->setValue(50);
  root->addChild(stepper);
  auto* knob = ControlPotentiometer::create("ext_knob_track.png", "ext_knob_progress.png",
                                            "ext_knob_thumb.png");
  knob->setPosition(Point(220, 60));
  knob->setValue(0.25f);
  root->addChild(knob);
  runWithRoot(root);

  // Finger 1 holds the button down and finger 2 drags the third switch 15 points left, from 290 to
  // 275; four ticks of 0.03 s let the animations run before the frame is drawn.
  touchBegin(60, 200, 1);   // the pressed button zooms
  touchBegin(290, 150, 2);  // the third switch halfway through a drag
  touchMove(275, 150, 2);
  for (int i = 0; i < 4; ++i) tick(0.03);
  EXPECT_TRUE(matchesGolden(drawFrame(), "extensions_controls"));
  // Both fingers lift only after the picture is taken, so the golden shows the pressed and
  // mid-drag states, and no touch stays down into teardown.
  touchEnd(60, 200, 1);
  touchEnd(275, 150, 2);
}

TEST_F(GoldenTest, ColourPickerAfterSetColor) {
  auto* root = LayerColor::create(Color4B(0, 0, 0, 255));
  ControlColourPicker* picker = ControlColourPicker::create();
  picker->setPosition(Point(160, 120));
  picker->setColor(kite::Color3B(255, 0, 0));
  root->addChild(picker);
  runWithRoot(root);
  EXPECT_TRUE(matchesGolden(drawFrame(), "extensions_colour_picker"));
}

TEST_F(GoldenTest, NestedScrollViewsAndATableView) {
  auto* root = LayerColor::create(Color4B(0, 0, 0, 255));
  // Outer view: 140 × 120 at (10, 60), content a blue flood.
  ScrollView* outer = ScrollView::create(Size(140, 120));
  outer->setPosition(Point(10, 60));
  // 400 × 400 content in a 140 × 120 window leaves room to scroll on both axes.
  outer->setContentSize(Size(400, 400));
  outer->addChild(LayerColor::create(Color4B(0, 0, 200, 255), 400, 400));
  // Inner views inside the outer's container: one overlapping its right edge (intersected),
  // one wholly outside its window (the outer scissor stays in force).
  ScrollView* crossing = ScrollView::create(Size(80, 60));
  // At x 100 and 80 wide, this view reaches x 180 in the container, 40 points past the outer's
  // 140-point width, so the outer's window cuts it.
  crossing->setPosition(Point(100, 30));
  crossing->addChild(LayerColor::create(Color4B(0, 220, 0, 255), 300, 300));
  outer->addChild(crossing);
  ScrollView* away = ScrollView::create(Size(60, 40));
  away->setPosition(Point(20, 200));
  away->addChild(LayerColor::create(Color4B(255, 255, 0, 255), 300, 300));
  outer->addChild(away);
  root->addChild(outer);

  StripeSource source;
  // The table keeps the address of the local source, which is why it is taken out of the scene at
  // the end, before the source is destroyed.
  TableView* table = TableView::create(&source, Size(100, 200));
  table->setPosition(Point(200, 20));
  table->setVerticalFillOrder(TableView::VerticalFillOrder::TOP_DOWN);
  table->reloadData();
  // Adding 45 to the offset moves the window by one and a half 30-point rows, so the top and
  // bottom stripes are cut mid-row.
  table->setContentOffset(Point(0, table->getContentOffset().y + 45));
  root->addChild(table);
  runWithRoot(root);
  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(matchesGolden(picture, "extensions_scroll_views"));
  // Rows: the y of the image counts from the top.
  EXPECT_EQ(test::pixel(picture, 120, 240 - 120).g, 220) << "inner view inside the outer";
  // Screen x 165 lies past the outer's right edge at 10 + 140 = 150, so neither its blue flood nor
  // the crossing view's green may show there.
  EXPECT_EQ(test::pixel(picture, 165, 240 - 100).b, 0) << "clipped at the outer's edge";
  table->removeFromParent();
}

TEST_F(GoldenTest, EditBoxesInactiveAndEditing) {
  auto* root = LayerColor::create(Color4B(20, 20, 20, 255));
  // Each box is 220 wide and centred on x 160, the middle of the 320-wide view.
  auto makeBox = [&](float y) {
    EditBox* box = EditBox::create(Size(220, 40), Scale9Sprite::create("ext_edit.png"));
    box->setPosition(Point(160, y));
    root->addChild(box);
    return box;
  };
  EditBox* withText = makeBox(200);
  withText->setText("Inactive text");
  EditBox* empty = makeBox(150);
  empty->setPlaceHolder("Placeholder");
  EditBox* password = makeBox(100);
  password->setInputFlag(EditBox::InputFlag::PASSWORD);
  password->setText("secret");
  // The fourth box starts empty; the tap on its centre starts editing it, and the typed characters
  // reach it through the surface view.
  EditBox* editing = makeBox(50);
  runWithRoot(root);
  tap(160, 50);
  typeText(U"Typing");
  EXPECT_TRUE(matchesGolden(drawFrame(), "extensions_edit_boxes"));
  // Editing ends before the test does, so no box is still taking keys when the scene is torn down.
  editing->getImpl()->closeKeyboard();
}

}  // namespace
