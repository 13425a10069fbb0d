#pragma once

#include <functional>
#include <string>

#include "kite/2d/Node.h"
#include "kite/base/Vector.h"
#include "kite/math/Color.h"

namespace kite {

class SpriteFrame;

// Called with the item when it is activated.
using MenuCallback = std::function<void(Ref*)>;

// A clickable child of a `Menu`. The menu calls `selected` when a finger comes onto the
// item, `unselected` when it leaves, and `activate` when it lifts over the item.
// Activation calls the native callback, then sends the scripts a menu-clicked event.
// `create` functions return autoreleased items. Main thread only.
class MenuItem : public Node {
 public:
  // An item without a callback.
  static MenuItem* create();
  static MenuItem* create(const MenuCallback& callback);

  // "<MenuItem | tag = %d>", for every kind of item.
  std::string getDescription() const override;

  // When enabled: the callback, then the menu-clicked script event. The item is kept
  // alive for the call, so a callback may remove it from its menu.
  virtual void activate();
  virtual void selected();
  virtual void unselected();
  virtual bool isEnabled() const { return _enabled; }
  virtual void setEnabled(bool enabled);
  virtual bool isSelected() const { return _selected; }

  void setCallback(const MenuCallback& callback) { _callback = callback; }

  // The item's rectangle in its parent's space.
  Rect rect() const;

  bool initWithCallback(const MenuCallback& callback);

 protected:
  MenuItem() = default;

  bool _selected = false;
  bool _enabled = false;
  MenuCallback _callback;
};

// An item that shows a text node (normally a `Label`), zooming it to 1.2 times its scale
// while selected and greying it while disabled. The label is a child of the item with its
// anchor at the bottom left; the item takes its content size.
class MenuItemLabel : public MenuItem {
 public:
  // The tag of the zoom action.
  static constexpr int kZoomActionTag = static_cast<int>(0xC0C05002u);

  static MenuItemLabel* create(Node* label);
  static MenuItemLabel* create(Node* label, const MenuCallback& callback);

  // Replaces the label node (the old one is removed with cleanup).
  void setLabel(Node* label);
  Node* getLabel() const { return _label; }
  // Passes the text to the label; nothing, with one log line, when the item's node is not
  // a text node.
  void setString(const std::string& text);
  void setDisabledColor(const Color3B& color) { _disabledColor = color; }
  const Color3B& getDisabledColor() const { return _disabledColor; }

  void activate() override;
  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;

  bool initWithLabel(Node* label, const MenuCallback& callback);

 protected:
  MenuItemLabel() = default;

  Node* _label = nullptr;
  float _originalScale = 1.0f;
  Color3B _colorBackup = Color3B::WHITE;
  Color3B _disabledColor = Color3B(126, 126, 126);
};

// A label item over a character-map label; made by that label's family.
class MenuItemAtlasFont : public MenuItemLabel {
 protected:
  MenuItemAtlasFont() = default;
};

// A label item that builds its own system-font `Label` from a text. New items take the
// class-wide font name and size ("Marker Felt", 32) as they are when the item is made.
class MenuItemFont : public MenuItemLabel {
 public:
  static MenuItemFont* create(const std::string& value = "");
  static MenuItemFont* create(const std::string& value, const MenuCallback& callback);

  static void setFontSize(int size);
  static int getFontSize();
  static void setFontName(const std::string& name);
  static const std::string& getFontName();

  // This item's size and name, passed on to its label; nothing, with one log line, when the
  // item's node is not a `Label`.
  void setFontSizeObj(int size);
  int getFontSizeObj() const { return _fontSize; }
  void setFontNameObj(const std::string& name);
  const std::string& getFontNameObj() const { return _fontName; }

  bool initWithString(const std::string& value, const MenuCallback& callback);

 protected:
  MenuItemFont() = default;

  int _fontSize = 0;
  std::string _fontName;
};

// An item shown by up to three nodes: the normal image, and optionally the image shown
// while selected and the one shown while disabled. The images are children of the item
// (tags 1, 2 and 3) with their anchor at the bottom left; the item takes the normal
// image's content size. An image node must not have a parent when it is handed over.
class MenuItemSprite : public MenuItem {
 public:
  static constexpr int kNormalTag = 1;
  static constexpr int kSelectedTag = 2;
  static constexpr int kDisabledTag = 3;

  static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite,
                                Node* disabledSprite = nullptr);
  static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                const MenuCallback& callback);

  Node* getNormalImage() const { return _normalImage; }
  Node* getSelectedImage() const { return _selectedImage; }
  Node* getDisabledImage() const { return _disabledImage; }
  // Replacing the normal image with null is refused: the item's size comes from it.
  void setNormalImage(Node* image);
  void setSelectedImage(Node* image);
  void setDisabledImage(Node* image);

  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;
  // Shows the normal image, or the disabled one when the item is disabled and has one.
  virtual void updateImagesVisibility();

  bool initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                            const MenuCallback& callback);

 protected:
  MenuItemSprite() = default;

  // Swaps `slot` for `image` as the child under `tag`. False when the image is refused.
  bool replaceImage(Node*& slot, Node* image, int tag);

  Node* _normalImage = nullptr;
  Node* _selectedImage = nullptr;
  Node* _disabledImage = nullptr;
};

// A sprite item whose images are sprites made from image files or sprite frames. An
// empty file name means no image of that kind.
class MenuItemImage : public MenuItemSprite {
 public:
  // An item without images or callback, to be given images later.
  static MenuItemImage* create();
  static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage);
  static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                               const std::string& disabledImage, const MenuCallback& callback);

  bool init() override;
  bool initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                           const std::string& disabledImage, const MenuCallback& callback);

  void setNormalSpriteFrame(SpriteFrame* frame);
  void setSelectedSpriteFrame(SpriteFrame* frame);
  void setDisabledSpriteFrame(SpriteFrame* frame);

 protected:
  MenuItemImage() = default;
};

// An item that cycles through sub-items: each activation shows the next one before the
// callback runs. The shown sub-item is a child of the toggle under kCurrentItemTag; the
// toggle retains every sub-item in its list and takes the shown one's content size.
class MenuItemToggle : public MenuItem {
 public:
  static constexpr int kCurrentItemTag = static_cast<int>(0xC0C05001u);
  // The selected index before any sub-item was shown.
  static constexpr unsigned int kNoSelection = ~0u;

  // A toggle without sub-items (or with `item` as its only one), showing nothing until a
  // sub-item is added and selected.
  static MenuItemToggle* create();
  static MenuItemToggle* create(MenuItem* item);
  static MenuItemToggle* createWithCallback(const MenuCallback& callback,
                                            const Vector<MenuItem*>& subItems);

  ~MenuItemToggle() override;

  void addSubItem(MenuItem* item);
  // Replaces the list and shows the new sub-item at the selected index while the index is
  // in range, else the first. An empty list changes nothing on screen: the shown sub-item
  // stays until sub-items are added and selected; the index becomes kNoSelection.
  void setSubItems(const Vector<MenuItem*>& items);
  Vector<MenuItem*>& getSubItems() { return _subItems; }
  // Shows the sub-item at `index`; an index past the list is refused.
  void setSelectedIndex(unsigned int index);
  unsigned int getSelectedIndex() const { return _selectedIndex; }
  // The shown sub-item, or null when none is shown.
  MenuItem* getSelectedItem() const;

  void activate() override;
  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;

  bool initWithItem(MenuItem* item);

 protected:
  MenuItemToggle() = default;

  unsigned int _selectedIndex = kNoSelection;
  Vector<MenuItem*> _subItems;
};

}  // namespace kite
