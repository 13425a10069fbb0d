/*
 * Checks menu items built on labels: font items that copy the static font defaults when they are
 * made, items whose node is not a Label, the zoom on selection and the grey of a disabled item,
 * and a small menu compared with a stored picture. Actions are stepped by hand through the
 * director's action manager rather than by running frames. The static font name and size are
 * shared by all tests, so TearDown restores them before the fixture's own cleanup runs.
 */
#include <gtest/gtest.h>

#include "LabelFixture.h"
#include "kite/2d/Menu.h"
#include "kite/2d/MenuItem.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/2d/labels/Label.h"
#include "support/GoldenImage.h"

namespace test {

using kite::Label;
using kite::MenuItemFont;
using kite::MenuItemLabel;

class MenuItemLabelTest : public LabelTest {
 protected:
  // Runs the item actions for `seconds` (an action's first step takes no time).
  void advanceActions(float seconds) {
    // The zero-time update lets newly started actions take their first step, so the second update
    // advances them by the full time.
    _director->getActionManager()->update(0);
    _director->getActionManager()->update(seconds);
  }

  void TearDown() override {
    // These are the defaults the first test expects; a test that changed them would otherwise leak
    // into later ones.
    MenuItemFont::setFontName("Marker Felt");
    MenuItemFont::setFontSize(32);
    LabelTest::TearDown();
  }
};

TEST_F(MenuItemLabelTest, FontItemsTakeTheDefaultsOfTheirTime) {
  MenuItemFont* before = MenuItemFont::create("before");
  // Made before any change, this item holds the default name and size.
  EXPECT_EQ("Marker Felt", before->getFontNameObj());
  EXPECT_EQ(32, before->getFontSizeObj());
  MenuItemFont::setFontSize(20);
  MenuItemFont::setFontName("sans-serif");
  MenuItemFont* after = MenuItemFont::create("after");
  EXPECT_EQ(20, after->getFontSizeObj());
  EXPECT_EQ("sans-serif", after->getFontNameObj());
  // New defaults do not reach items made earlier.
  EXPECT_EQ(32, before->getFontSizeObj());
  auto* label = static_cast<Label*>(after->getLabel());
  EXPECT_EQ(20, label->getSystemFontSize());
  // The item takes its label's size.
  EXPECT_EQ(label->getContentSize(), after->getContentSize());

  before->setFontSizeObj(12);
  EXPECT_EQ(12, static_cast<Label*>(before->getLabel())->getSystemFontSize());
  const kite::Size small = before->getContentSize();
  // Changing the item's size resizes both its label and the item.
  before->setFontSizeObj(40);
  EXPECT_GT(before->getContentSize().height, small.height);
}

TEST_F(MenuItemLabelTest, ItemsWhoseNodeIsNoLabelIgnoreTextCalls) {
  MenuItemFont* item = MenuItemFont::create("text");
  kite::Sprite* sprite = kite::Sprite::create();
  // With a Sprite in place of a label, text and font calls do nothing, and the size stays 32.
  item->setLabel(sprite);
  item->setString("ignored");
  item->setFontSizeObj(50);
  item->setFontNameObj("serif");
  EXPECT_EQ(32, item->getFontSizeObj());
  // A null node also leaves setString without effect.
  item->setLabel(nullptr);
  item->setString("ignored");
  EXPECT_EQ(nullptr, item->getLabel());

  MenuItemLabel* labelItem = MenuItemLabel::create(Label::createWithTTF("go", dejaVuSans(), 20));
  labelItem->setString("longer text");
  // The item passes the text on to its label and takes the label's new size.
  EXPECT_EQ("longer text", static_cast<Label*>(labelItem->getLabel())->getString());
  EXPECT_EQ(labelItem->getLabel()->getContentSize(), labelItem->getContentSize());
}

TEST_F(MenuItemLabelTest, SelectionZoomsAndDisablingGreys) {
  MenuItemLabel* item = MenuItemLabel::create(Label::createWithTTF("Zoom", dejaVuSans(), 20));
  item->onEnter();
  item->selected();
  advanceActions(0.05f);
  // After 0.05 seconds the zoom is already past 1.05.
  EXPECT_GT(item->getScale(), 1.05f);
  // A second selection stops the running zoom without taking its scale as the rest scale.
  item->selected();
  advanceActions(0.2f);
  // Ending at 1.2 shows the zoom was measured from the rest scale of 1.
  EXPECT_FLOAT_EQ(1.2f, item->getScale());
  item->unselected();
  advanceActions(0.2f);
  // Unselecting zooms back to the rest scale.
  EXPECT_FLOAT_EQ(1.0f, item->getScale());

  // The default disabled colour is a mid grey of 126.
  EXPECT_EQ(kite::Color3B(126, 126, 126), item->getDisabledColor());
  item->setColor(kite::Color3B(10, 200, 30));
  item->setEnabled(false);
  // Disabling shows the disabled colour over the one just set.
  EXPECT_EQ(kite::Color3B(126, 126, 126), item->getColor());
  item->selected();
  // A disabled item ignores selection.
  EXPECT_FALSE(item->isSelected());
  item->setEnabled(true);
  // Enabling again restores the colour set before disabling.
  EXPECT_EQ(kite::Color3B(10, 200, 30), item->getColor());
  item->onExit();
}

TEST_F(MenuItemLabelTest, MenuOfFontAndLabelItems) {
  MenuItemFont::setFontName("sans-serif");
  MenuItemFont::setFontSize(18);
  MenuItemFont* start = MenuItemFont::create("Start");
  MenuItemFont* quit = MenuItemFont::create("Quit");
  Label* optionsLabel = Label::createWithTTF("Options", dejaVuSans(), 18);
  optionsLabel->setTextColor(kite::Color4B(120, 220, 255, 255));
  MenuItemLabel* options = MenuItemLabel::create(optionsLabel);
  kite::Vector<kite::MenuItem*> items;
  items.pushBack(start);
  items.pushBack(options);
  items.pushBack(quit);
  kite::Menu* menu = kite::Menu::createWithArray(items);
  menu->alignItemsVertically();
  // Items are stacked before quit is disabled, so the picture shows all three with quit in the
  // disabled colour.
  quit->setEnabled(false);
  menu->onEnter();
  options->selected();
  // Options reaches its full 1.2 zoom before the frame is drawn.
  advanceActions(0.2f);
  const RgbaImage image = render(menu);
  EXPECT_FLOAT_EQ(1.2f, options->getScale());
  EXPECT_TRUE(matchesGolden(image, "labels_menu_items"));
  menu->onExit();
}

}  // namespace test
