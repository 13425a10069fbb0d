// Sprite, image and toggle items: which image shows in each state, how toggles cycle, and
// the safety of handing them odd images, indices and sub-item lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuFixture.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/Menu.h"
#include "kite/2d/MenuItem.h"
#include "kite/2d/Scene.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/renderer/Texture2D.h"

namespace {

using kite::MenuItem;
using kite::MenuItemImage;
using kite::MenuItemSprite;
using kite::MenuItemToggle;
using kite::Node;
using kite::Point;
using kite::Size;

// A plain node with only a content size, enough to serve as an item image whose size and parent
// can be checked.
Node* box(float width, float height) {
  Node* node = Node::create();
  node->setContentSize(Size(width, height));
  return node;
}

// "N", "S", "D" for each image shown, in that order.
std::string shown(const MenuItemSprite* item) {
  // The letters always come in N, S, D order, so a result such as "NS" shows that two images are
  // visible at once.
  std::string text;
  if (item->getNormalImage() && item->getNormalImage()->isVisible()) text += "N";
  if (item->getSelectedImage() && item->getSelectedImage()->isVisible()) text += "S";
  if (item->getDisabledImage() && item->getDisabledImage()->isVisible()) text += "D";
  return text;
}

using MenuItemTest = test::MenuSceneTest;

TEST_F(MenuItemTest, PlainItemsHaveACentredAnchorAndARectInTheirParent) {
  MenuItem* item = MenuItem::create();
  EXPECT_EQ(item->getAnchorPoint(), Point(0.5f, 0.5f));
  EXPECT_TRUE(item->isEnabled());
  EXPECT_FALSE(item->isSelected());
  item->setContentSize(Size(20, 10));
  item->setPosition(100, 50);
  // Position (100, 50) less half of the 20 × 10 size gives the rect origin (90, 45).
  EXPECT_EQ(item->rect(), kite::Rect(90, 45, 20, 10));
  item->setTag(7);
  EXPECT_EQ(item->getDescription(), "<MenuItem | tag = 7>");
  item->activate();  // no callback, no script engine: nothing happens
}

TEST_F(MenuItemTest, SpriteItemsShowOneImagePerState) {
  Node* normal = box(30, 12);
  Node* selected = box(40, 40);
  Node* disabled = box(5, 5);
  MenuItemSprite* item = MenuItemSprite::create(normal, selected, disabled);
  EXPECT_EQ(item->getContentSize(), Size(30, 12)) << "the normal image gives the size";
  // The three images become children under tags 1, 2 and 3, for normal, selected and disabled.
  EXPECT_EQ(item->getChildByTag(1), normal);
  EXPECT_EQ(item->getChildByTag(2), selected);
  EXPECT_EQ(item->getChildByTag(3), disabled);
  EXPECT_EQ(normal->getAnchorPoint(), Point(0, 0));
  EXPECT_EQ(shown(item), "N");

  // Selecting shows only the selected image; unselecting brings back the normal one.
  item->selected();
  EXPECT_EQ(shown(item), "S");
  item->unselected();
  EXPECT_EQ(shown(item), "N");
  // Disabling shows only the disabled image, and enabling again returns to the normal one.
  item->setEnabled(false);
  EXPECT_EQ(shown(item), "D");
  item->setEnabled(true);
  EXPECT_EQ(shown(item), "N");

  // Without a selected image the normal one stays; without a disabled one too.
  MenuItemSprite* plain = MenuItemSprite::create(box(10, 10), nullptr);
  // With no selected image, selecting keeps the normal image visible; with no disabled image,
  // disabling does the same.
  plain->selected();
  EXPECT_EQ(shown(plain), "N");
  plain->setEnabled(false);
  EXPECT_EQ(shown(plain), "N");
}

TEST_F(MenuItemTest, ImageSettersReplaceAndRefuseWhatWouldBreakTheItem) {
  MenuItemSprite* item = MenuItemSprite::create(box(30, 12), box(40, 40));
  Node* oldSelected = item->getSelectedImage();
  // The extra retain keeps the old selected image alive after the item lets it go, so its parent
  // can be checked; the release at the end balances it.
  oldSelected->retain();

  Node* bigger = box(50, 20);
  item->setNormalImage(bigger);
  // A new normal image resizes the item to 50 × 20 and takes over tag 1; two children remain, so
  // the old normal image was removed.
  EXPECT_EQ(item->getContentSize(), Size(50, 20));
  EXPECT_EQ(item->getChildByTag(1), bigger);
  EXPECT_EQ(item->getChildrenCount(), 2);

  // The normal image cannot be dropped: the item's size comes from it.
  item->setNormalImage(nullptr);
  EXPECT_EQ(item->getNormalImage(), bigger);

  // The normal image is not also the selected one; an image of another parent is refused.
  item->setSelectedImage(bigger);
  EXPECT_EQ(item->getSelectedImage(), oldSelected);
  Node* elsewhere = box(1, 1);
  Node::create()->addChild(elsewhere);
  item->setDisabledImage(elsewhere);
  EXPECT_EQ(item->getDisabledImage(), nullptr);
  // An image already held by this item is refused too, so the disabled slot stays empty.
  item->setDisabledImage(oldSelected);  // already this item's selected image
  EXPECT_EQ(item->getDisabledImage(), nullptr);

  Node* replacement = box(2, 2);
  item->setSelectedImage(replacement);
  EXPECT_EQ(item->getSelectedImage(), replacement);
  // Replacing the selected image takes the old one off the item.
  EXPECT_EQ(oldSelected->getParent(), nullptr);
  EXPECT_EQ(item->getContentSize(), Size(50, 20)) << "only the normal image sizes the item";
  oldSelected->release();
}

TEST_F(MenuItemTest, ImageItemsLoadTheirFiles) {
  // The fixture's search path points at the test image folder; rgb.png gives the item its 13 × 9
  // size.
  MenuItemImage* item = MenuItemImage::create("rgb.png", "rgba.png");
  ASSERT_NE(item, nullptr);
  auto* normal = dynamic_cast<kite::Sprite*>(item->getNormalImage());
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(item->getContentSize(), Size(13, 9));
  ASSERT_NE(item->getSelectedImage(), nullptr);
  EXPECT_EQ(item->getDisabledImage(), nullptr) << "an empty name means no image";

  int calls = 0;
  MenuItemImage* withCallback =
      MenuItemImage::create("rgb.png", "", "grey2.png", [&calls](kite::Ref*) { ++calls; });
  EXPECT_EQ(withCallback->getSelectedImage(), nullptr);
  ASSERT_NE(withCallback->getDisabledImage(), nullptr);
  // Activating an enabled item calls its callback exactly once.
  withCallback->activate();
  EXPECT_EQ(calls, 1);

  MenuItemImage* empty = MenuItemImage::create();
  EXPECT_EQ(empty->getNormalImage(), nullptr);
  EXPECT_EQ(empty->getContentSize(), Size(0, 0));
  // A 6 × 4 frame cut from the first item's texture becomes the normal image and sets the size.
  empty->setNormalSpriteFrame(
      kite::SpriteFrame::createWithTexture(normal->getTexture(), kite::Rect(0, 0, 6, 4)));
  EXPECT_EQ(empty->getContentSize(), Size(6, 4));
  empty->setDisabledSpriteFrame(
      kite::SpriteFrame::createWithTexture(normal->getTexture(), kite::Rect(0, 0, 3, 3)));
  // With a disabled frame set, disabling shows only D.
  empty->setEnabled(false);
  EXPECT_EQ(shown(empty), "D");
}

TEST_F(MenuItemTest, TheImageOfTheStateIsWhatIsDrawn) {
  using kite::Color4B;
  using kite::LayerColor;
  // Three solid 20 × 20 layers in red, green and blue, so the centre pixel tells which state image
  // is drawn.
  MenuItemSprite* item =
      MenuItemSprite::create(LayerColor::create(Color4B(255, 0, 0, 255), 20, 20),
                             LayerColor::create(Color4B(0, 255, 0, 255), 20, 20),
                             LayerColor::create(Color4B(0, 0, 255, 255), 20, 20));
  kite::Scene* scene = kite::Scene::create();
  scene->addChild(kite::Menu::create(item, nullptr));  // item centred at GL (60, 40)
  runScene(scene);
  auto centre = [&] {
    const test::RgbaImage image = render(scene);
    // The picture's top row comes first, so GL y 40 is row 80 − 1 − 40 = 39.
    const uint8_t* p = image.at(60, kHeight - 1 - 40);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(centre(), (std::vector<int>{255, 0, 0}));
  // Putting a finger on the item selects it, so green shows.
  touchBegin(1000, 60, 40);
  EXPECT_EQ(centre(), (std::vector<int>{0, 255, 0}));
  // Sliding the finger off unselects the item and brings back red, before the finger even lifts.
  touchMove(1000, 5, 5);
  EXPECT_EQ(centre(), (std::vector<int>{255, 0, 0}));
  touchEnd(1000, 5, 5);
  item->setEnabled(false);
  EXPECT_EQ(centre(), (std::vector<int>{0, 0, 255}));
  // A disabled item is not selected by a touch, so blue stays.
  touchBegin(1000, 60, 40);  // disabled: not selected
  EXPECT_EQ(centre(), (std::vector<int>{0, 0, 255}));
}

// A toggle of three 10-, 20- and 30-unit-wide sub-items.
class ToggleTest : public test::MenuSceneTest {
 protected:
  void SetUp() override {
    MenuSceneTest::SetUp();
    // A skipped base SetUp leaves no view, so no items are built.
    if (IsSkipped()) return;
    for (int i = 0; i < 3; ++i) {
      _subs[i] = MenuItem::create();
      // Sub-item widths are 10, 20 and 30; every height is 8.
      _subs[i]->setContentSize(Size(10.0f * (i + 1), 8));
    }
    // The callback records the index after the switch, which shows that the toggle moves on before
    // calling back.
    _toggle = MenuItemToggle::createWithCallback(
        [this](kite::Ref* sender) {
          EXPECT_EQ(sender, _toggle);
          _seen.push_back(_toggle->getSelectedIndex());
        },
        {_subs[0], _subs[1], _subs[2]});
  }

  // The sub-item shown under the toggle's tag.
  Node* current() const { return _toggle->getChildByTag(MenuItemToggle::kCurrentItemTag); }

  MenuItem* _subs[3] = {};
  MenuItemToggle* _toggle = nullptr;
  std::vector<unsigned int> _seen;
};

TEST_F(ToggleTest, ShowsItsFirstSubItemCentredAndSizedLikeIt) {
  EXPECT_EQ(MenuItemToggle::kCurrentItemTag, static_cast<int>(0xC0C05001u));
  EXPECT_EQ(_toggle->getSelectedIndex(), 0u);
  EXPECT_EQ(current(), _subs[0]);
  EXPECT_EQ(_toggle->getSelectedItem(), _subs[0]);
  // The toggle takes the size of the shown sub-item and places it at its centre: half of 10 × 8 is
  // (5, 4).
  EXPECT_EQ(_toggle->getContentSize(), Size(10, 8));
  EXPECT_EQ(_subs[0]->getPosition(), Point(5, 4));
}

TEST_F(ToggleTest, ActivationShowsTheNextSubItemBeforeTheCallbackAndWraps) {
  // Index 2 shows the 30-wide sub-item, and the toggle resizes to match.
  _toggle->setSelectedIndex(2);
  EXPECT_EQ(_toggle->getContentSize(), Size(30, 8));
  EXPECT_EQ(_subs[0]->getParent(), nullptr) << "the sub-item shown before is taken off";
  // From index 2 activation wraps to 0; three activations record 0, 1 and 2.
  _toggle->activate();
  EXPECT_EQ(current(), _subs[0]);
  _toggle->activate();
  _toggle->activate();
  EXPECT_EQ(_seen, (std::vector<unsigned int>{0, 1, 2}));
  EXPECT_EQ(_toggle->getChildrenCount(), 1);
  // Half of 30 × 8 gives the centre (15, 4).
  EXPECT_EQ(_subs[2]->getPosition(), Point(15, 4));

  // Disabled toggles do not move, and pass the flag to every sub-item.
  _toggle->setEnabled(false);
  for (MenuItem* sub : _subs) EXPECT_FALSE(sub->isEnabled());
  // A disabled toggle keeps index 2 and does not call back.
  _toggle->activate();
  EXPECT_EQ(_toggle->getSelectedIndex(), 2u);
  EXPECT_EQ(_seen.size(), 3u);
}

TEST_F(ToggleTest, SelectionIsForwardedToTheShownSubItem) {
  _toggle->setSelectedIndex(1);
  // Selection goes only to the sub-item shown at index 1.
  _toggle->selected();
  EXPECT_TRUE(_toggle->isSelected());
  EXPECT_TRUE(_subs[1]->isSelected());
  EXPECT_FALSE(_subs[0]->isSelected());
  _toggle->unselected();
  EXPECT_FALSE(_subs[1]->isSelected());
}

TEST_F(ToggleTest, IndicesPastTheListAndEmptyTogglesAreHarmless) {
  // An index past the three-item list resolves to 0, and the first sub-item is shown.
  _toggle->setSelectedIndex(3);
  EXPECT_EQ(_toggle->getSelectedIndex(), 0u);
  EXPECT_EQ(current(), _subs[0]);

  MenuItemToggle* empty = MenuItemToggle::create();
  // An empty toggle reports kNoSelection, and selecting, unselecting or activating it adds no
  // child.
  EXPECT_EQ(empty->getSelectedIndex(), MenuItemToggle::kNoSelection);
  EXPECT_EQ(empty->getSelectedItem(), nullptr);
  empty->selected();
  empty->unselected();
  empty->activate();
  EXPECT_EQ(empty->getChildrenCount(), 0);

  // Sub-items added later show from the next activation on, starting at the first.
  empty->addSubItem(MenuItem::create());
  // With one sub-item, the next activation moves to index 0.
  empty->activate();
  EXPECT_EQ(empty->getSelectedIndex(), 0u);
}

TEST_F(ToggleTest, ReplacingTheSubItemsKeepsTheIndexWhileItIsInRange) {
  MenuItem* fresh[3] = {MenuItem::create(), MenuItem::create(), MenuItem::create()};
  for (int i = 0; i < 3; ++i) fresh[i]->setContentSize(Size(40.0f + i, 6));
  struct Case {
    unsigned int before;
    size_t count;  // of the new list
    unsigned int after;
  };
  // Each case is {index before, new list length, index after}. The index stays when it fits the
  // new list and otherwise goes to 0; for example {2, 2, 0}: index 2 does not fit a list of two.
  const Case cases[] = {{1, 3, 1}, {2, 3, 2}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " of " + std::to_string(c.count));
    // Each case starts from the original list so that its starting index can be set.
    _toggle->setSubItems({_subs[0], _subs[1], _subs[2]});
    _toggle->setSelectedIndex(c.before);
    kite::Vector<MenuItem*> items;
    for (size_t i = 0; i < c.count; ++i) items.pushBack(fresh[i]);
    _toggle->setSubItems(items);
    EXPECT_EQ(_toggle->getSelectedIndex(), c.after);
    // The new sub-item at that index is the one shown; the old one left.
    EXPECT_EQ(current(), fresh[c.after]);
    EXPECT_EQ(_toggle->getSelectedItem(), fresh[c.after]);
    EXPECT_EQ(_subs[c.before]->getParent(), nullptr);
    EXPECT_EQ(_toggle->getChildrenCount(), 1);
    // The toggle's size follows the new sub-item shown.
    EXPECT_EQ(_toggle->getContentSize(), fresh[c.after]->getContentSize());
  }

  // An empty list leaves the shown sub-item on screen, and nothing is selected.
  _toggle->setSubItems({_subs[0], _subs[1], _subs[2]});
  _toggle->setSelectedIndex(0);
  _toggle->setSubItems({});
  EXPECT_EQ(current(), _subs[0]);
  EXPECT_EQ(_toggle->getSelectedItem(), nullptr);
  _toggle->selected();
  // Activating with an empty list changes nothing on screen.
  _toggle->activate();
  EXPECT_EQ(current(), _subs[0]);
  // A sub-item added then is shown by the next activation, even at the same index.
  _toggle->addSubItem(fresh[0]);
  // Index 0 is unchanged, yet activation swaps in fresh[0] and removes the old sub-item.
  _toggle->activate();
  EXPECT_EQ(_toggle->getSelectedIndex(), 0u);
  EXPECT_EQ(current(), fresh[0]);
  EXPECT_EQ(_subs[0]->getParent(), nullptr);
}

TEST_F(ToggleTest, TapsCycleThroughTheSubItems) {
  kite::Scene* scene = kite::Scene::create();
  _toggle->setPosition(0, 0);  // the window's centre, (60, 40) in GL points
  scene->addChild(kite::Menu::create(_toggle, nullptr));
  runScene(scene);
  for (int tap = 0; tap < 4; ++tap) {
    // (61, 41) lies within the narrowest 10 × 8 sub-item around (60, 40), so every tap lands
    // whatever the width. Starting at 0, four taps record 1, 2, 0, 1.
    touchBegin(1000, 61, 41);
    touchEnd(1000, 61, 41);
  }
  EXPECT_EQ(_seen, (std::vector<unsigned int>{1, 2, 0, 1}));
}

}  // namespace
