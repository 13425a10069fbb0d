/*
 * Implements the item kinds that a menu drives through selected, unselected and activate. The base
 * item stores a callback and the enabled and selected flags; its activate runs the callback and,
 * when a script type is set, sends a menu-click script event. The label item zooms its label while
 * selected and greys it while disabled. The font item builds a system-font label from defaults
 * shared by all font items. The sprite item shows one of up to three child images, and the image
 * item loads those images from files or frames. The toggle item shows one sub-item at a time and
 * steps to the next on each activation.
 */
#include "kite/2d/MenuItem.h"

#include "kite/2d/Sprite.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/StringUtils.h"

namespace kite {

namespace {

template <typename T>
T* finish(T* object, bool ok) {
  if (ok) {
    object->autorelease();
    return object;
  }
  delete object;
  return nullptr;
}

}  // namespace

// --- MenuItem ---

MenuItem* MenuItem::create() { return create(MenuCallback()); }

MenuItem* MenuItem::create(const MenuCallback& callback) {
  auto* item = new MenuItem();
  return finish(item, item->initWithCallback(callback));
}

bool MenuItem::initWithCallback(const MenuCallback& callback) {
  setAnchorPoint(Point(0.5f, 0.5f));
  _callback = callback;
  _enabled = true;
  _selected = false;
  return true;
}

std::string MenuItem::getDescription() const {
  return StringUtils::format("<MenuItem | tag = %d>", _tag);
}

// The bottom-left corner comes from the anchor offset, and scale is not applied. Position (100,
// 50), size 40 by 20 and anchor (0.5, 0.5) give (80, 40, 40, 20).
Rect MenuItem::rect() const {
  return Rect(_position.x - _contentSize.width * _anchorPoint.x,
              _position.y - _contentSize.height * _anchorPoint.y, _contentSize.width,
              _contentSize.height);
}

void MenuItem::activate() {
  // A disabled item runs neither the callback nor the script event.
  if (!_enabled) return;
  // The item is held across the callback, which may drop the last other reference to it.
  retain();
  if (_callback) _callback(this);
  if (_scriptType != kScriptTypeNone) {
    // Without a script engine, the event is skipped.
    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
      BasicScriptData data(this);
      ScriptEvent event(kMenuClickedEvent, &data);
      engine->sendEvent(&event);
    }
  }
  release();
}

void MenuItem::selected() { _selected = true; }

void MenuItem::unselected() { _selected = false; }

void MenuItem::setEnabled(bool enabled) { _enabled = enabled; }

// --- MenuItemLabel ---

MenuItemLabel* MenuItemLabel::create(Node* label) { return create(label, MenuCallback()); }

MenuItemLabel* MenuItemLabel::create(Node* label, const MenuCallback& callback) {
  auto* item = new MenuItemLabel();
  return finish(item, item->initWithLabel(label, callback));
}

bool MenuItemLabel::initWithLabel(Node* label, const MenuCallback& callback) {
  // initWithCallback returns true in every case and sets the centre anchor that the label item
  // keeps.
  initWithCallback(callback);
  _originalScale = 1.0f;
  _colorBackup = Color3B::WHITE;
  _disabledColor = Color3B(126, 126, 126);
  setLabel(label);
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
  return true;
}

void MenuItemLabel::setLabel(Node* label) {
  if (label) {
    // Anchored at its origin, the label fills the item's content, which takes the label's size.
    label->setAnchorPoint(Point::ZERO);
    setContentSize(label->getContentSize());
    addChild(label);
  }
  // The new label is added before the old one is removed with cleanup. A null label only removes
  // the old one and leaves the content size as it was.
  if (_label) removeChild(_label, true);
  _label = label;
}

void MenuItemLabel::setString(const std::string& text) {
  // Only a label node that implements LabelProtocol can take text. The content size then follows
  // the new text.
  auto* textNode = dynamic_cast<LabelProtocol*>(_label);
  if (!textNode) {
    log("MenuItemLabel::setString: the item shows no text node");
    return;
  }
  textNode->setString(text);
  setContentSize(_label->getContentSize());
}

void MenuItemLabel::activate() {
  if (!_enabled) return;
  // A running zoom is stopped and the scale restored before the callback runs.
  stopAllActions();
  setScale(_originalScale);
  MenuItem::activate();
}

void MenuItemLabel::selected() {
  if (!_enabled) return;
  MenuItem::selected();
  // A zoom still running means _originalScale already holds the resting scale, and reading
  // getScale then would store a mid-zoom value. At scale 1, the item zooms to 1.2 over 0.1
  // seconds.
  if (Action* zoom = getActionByTag(kZoomActionTag)) {
    stopAction(zoom);
  } else {
    _originalScale = getScale();
  }
  Action* zoomIn = ScaleTo::create(0.1f, _originalScale * 1.2f);
  zoomIn->setTag(kZoomActionTag);
  runAction(zoomIn);
}

void MenuItemLabel::unselected() {
  if (!_enabled) return;
  MenuItem::unselected();
  // A zoom-in that is still running is stopped before the item zooms back to the stored scale.
  stopActionByTag(kZoomActionTag);
  Action* zoomOut = ScaleTo::create(0.1f, _originalScale);
  zoomOut->setTag(kZoomActionTag);
  runAction(zoomOut);
}

void MenuItemLabel::setEnabled(bool enabled) {
  // Only a change swaps colours, so a second disable does not overwrite the backup with the grey
  // (126, 126, 126).
  if (_enabled != enabled) {
    if (!enabled) {
      _colorBackup = getColor();
      setColor(_disabledColor);
    } else {
      setColor(_colorBackup);
    }
  }
  MenuItem::setEnabled(enabled);
}

// --- MenuItemFont ---

namespace {

int& menuFontSize() {
  // These are function-local statics shared by every font item. Each item copies them at init, so
  // changing them affects only items created later.
  static int size = 32;
  return size;
}

std::string& menuFontName() {
  static std::string name = "Marker Felt";
  return name;
}

}  // namespace

void MenuItemFont::setFontSize(int size) { menuFontSize() = size; }

int MenuItemFont::getFontSize() { return menuFontSize(); }

void MenuItemFont::setFontName(const std::string& name) { menuFontName() = name; }

const std::string& MenuItemFont::getFontName() { return menuFontName(); }

MenuItemFont* MenuItemFont::create(const std::string& value) {
  return create(value, MenuCallback());
}

MenuItemFont* MenuItemFont::create(const std::string& value, const MenuCallback& callback) {
  auto* item = new MenuItemFont();
  return finish(item, item->initWithString(value, callback));
}

bool MenuItemFont::initWithString(const std::string& value, const MenuCallback& callback) {
  _fontName = menuFontName();
  _fontSize = menuFontSize();
  // The label is built from the copied defaults and handed to initWithLabel, which adds it as a
  // child and takes its size.
  Label* label = Label::createWithSystemFont(value, _fontName, float(_fontSize), Size::ZERO,
                                             TextHAlignment::LEFT, TextVAlignment::TOP);
  return initWithLabel(label, callback);
}

void MenuItemFont::setFontSizeObj(int size) {
  // This needs a Label; any other node given as the label is refused with a log line, and the
  // stored size stays unchanged. On success, the content size follows the label's new size.
  auto* label = dynamic_cast<Label*>(_label);
  if (!label) {
    log("MenuItemFont::setFontSizeObj: the item shows no label");
    return;
  }
  _fontSize = size;
  label->setSystemFontSize(float(size));
  setContentSize(label->getContentSize());
}

void MenuItemFont::setFontNameObj(const std::string& name) {
  auto* label = dynamic_cast<Label*>(_label);
  if (!label) {
    log("MenuItemFont::setFontNameObj: the item shows no label");
    return;
  }
  _fontName = name;
  label->setSystemFontName(name);
  setContentSize(label->getContentSize());
}

// --- MenuItemSprite ---

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite,
                                       Node* disabledSprite) {
  return create(normalSprite, selectedSprite, disabledSprite, MenuCallback());
}

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite,
                                       Node* disabledSprite, const MenuCallback& callback) {
  auto* item = new MenuItemSprite();
  return finish(item,
                item->initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, callback));
}

bool MenuItemSprite::initWithNormalSprite(Node* normalSprite, Node* selectedSprite,
                                          Node* disabledSprite, const MenuCallback& callback) {
  // setNormalImage refuses null, so an item created with no normal image has none to show and
  // keeps its content size.
  initWithCallback(callback);
  setNormalImage(normalSprite);
  setSelectedImage(selectedSprite);
  setDisabledImage(disabledSprite);
  if (_normalImage) setContentSize(_normalImage->getContentSize());
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
  return true;
}

bool MenuItemSprite::replaceImage(Node*& slot, Node* image, int tag) {
  // Any parent counts, this item included, so an image serves in one slot of one item at a time.
  if (image && image->getParent()) {
    log("MenuItemSprite: %s already has a parent; the image is not used",
        loggedText(image->getDescription()).c_str());
    return false;
  }
  if (image) {
    // The new image is added before the old one is removed with cleanup; a null image just empties
    // the slot. Images sit at their origin anchor, covering the item from its bottom-left corner.
    addChild(image, 0, tag);
    image->setAnchorPoint(Point(0, 0));
  }
  if (slot) removeChild(slot, true);
  slot = image;
  return true;
}

void MenuItemSprite::setNormalImage(Node* image) {
  // Passing the current normal image changes nothing.
  if (image == _normalImage) return;
  if (!image) {
    log("MenuItemSprite::setNormalImage: an item keeps its normal image; null refused");
    return;
  }
  if (!replaceImage(_normalImage, image, kNormalTag)) return;
  setContentSize(_normalImage->getContentSize());
  updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
  // The normal image is turned away quietly here; replaceImage would refuse it anyway, since this
  // item is already its parent.
  if (image == _normalImage || image == _selectedImage) return;
  if (replaceImage(_selectedImage, image, kSelectedTag)) updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
  if (image == _normalImage || image == _disabledImage) return;
  if (replaceImage(_disabledImage, image, kDisabledTag)) updateImagesVisibility();
}

void MenuItemSprite::selected() {
  MenuItem::selected();
  if (!_normalImage) return;
  if (_disabledImage) _disabledImage->setVisible(false);
  // The selected image takes the normal image's place; without one, the normal image stays up.
  if (_selectedImage) {
    _normalImage->setVisible(false);
    _selectedImage->setVisible(true);
  } else {
    _normalImage->setVisible(true);
  }
}

void MenuItemSprite::unselected() {
  MenuItem::unselected();
  if (!_normalImage) return;
  _normalImage->setVisible(true);
  if (_selectedImage) _selectedImage->setVisible(false);
  if (_disabledImage) _disabledImage->setVisible(false);
}

void MenuItemSprite::setEnabled(bool enabled) {
  // With no change there is no visibility reset, so a selected image stays shown.
  if (_enabled == enabled) return;
  MenuItem::setEnabled(enabled);
  updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
  // A disabled item without a disabled image keeps showing its normal image.
  const bool showDisabled = !_enabled && _disabledImage;
  if (_normalImage) _normalImage->setVisible(!showDisabled);
  if (_selectedImage) _selectedImage->setVisible(false);
  if (_disabledImage) _disabledImage->setVisible(showDisabled);
}

// --- MenuItemImage ---

MenuItemImage* MenuItemImage::create() {
  auto* item = new MenuItemImage();
  return finish(item, item->init());
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage,
                                     const std::string& selectedImage) {
  return create(normalImage, selectedImage, "", MenuCallback());
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage,
                                     const std::string& selectedImage,
                                     const std::string& disabledImage,
                                     const MenuCallback& callback) {
  auto* item = new MenuItemImage();
  return finish(item,
                item->initWithNormalImage(normalImage, selectedImage, disabledImage, callback));
}

bool MenuItemImage::init() { return initWithNormalImage("", "", "", MenuCallback()); }

bool MenuItemImage::initWithNormalImage(const std::string& normalImage,
                                        const std::string& selectedImage,
                                        const std::string& disabledImage,
                                        const MenuCallback& callback) {
  auto sprite = [](const std::string& file) -> Node* {
    // An empty name gives no image. init passes three empty names, so setNormalImage logs its
    // refusal and the item has no images.
    return file.empty() ? nullptr : Sprite::create(file);
  };
  return initWithNormalSprite(sprite(normalImage), sprite(selectedImage), sprite(disabledImage),
                              callback);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) {
  // Whatever sprite results goes through setNormalImage, which refuses null.
  setNormalImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
  setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame) {
  setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

// --- MenuItemToggle ---

MenuItemToggle* MenuItemToggle::create() { return create(nullptr); }

MenuItemToggle* MenuItemToggle::create(MenuItem* item) {
  auto* toggle = new MenuItemToggle();
  // create() passes null, so the toggle starts with no sub-items and no selection.
  return finish(toggle, toggle->initWithItem(item));
}

MenuItemToggle* MenuItemToggle::createWithCallback(const MenuCallback& callback,
                                                   const Vector<MenuItem*>& subItems) {
  // The sub-items are set after creation. setSubItems then shows index 0, since the empty toggle
  // holds no selection.
  MenuItemToggle* toggle = create();
  if (!toggle) return nullptr;
  toggle->setCallback(callback);
  toggle->setSubItems(subItems);
  return toggle;
}

MenuItemToggle::~MenuItemToggle() {
  // Each sub-item is cleaned up, whether shown or not.
  for (MenuItem* item : _subItems) item->cleanup();
}

bool MenuItemToggle::initWithItem(MenuItem* item) {
  initWithCallback(MenuCallback());
  if (item) _subItems.pushBack(item);
  _selectedIndex = kNoSelection;
  // The index is cleared first, so index 0 differs from it and the first sub-item is shown.
  setSelectedIndex(0);
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
  return true;
}

void MenuItemToggle::addSubItem(MenuItem* item) {
  if (item) _subItems.pushBack(item);
}

void MenuItemToggle::setSubItems(const Vector<MenuItem*>& items) {
  _subItems = items;
  if (_subItems.empty()) {
    // Nothing is selected any more, so that the next selection shows its sub-item.
    _selectedIndex = kNoSelection;
    return;
  }
  const unsigned int count = static_cast<unsigned int>(_subItems.size());
  // A kept index survives: index 1 stays with three new sub-items, while index 3 with two falls
  // back to 0.
  const unsigned int index = _selectedIndex < count ? _selectedIndex : 0;
  // Shown again even when the index stays: the sub-item there may be a new one.
  _selectedIndex = kNoSelection;
  setSelectedIndex(index);
}

void MenuItemToggle::setSelectedIndex(unsigned int index) {
  if (index == _selectedIndex || _subItems.empty()) return;
  if (index >= static_cast<unsigned int>(_subItems.size())) {
    log("MenuItemToggle::setSelectedIndex: index %u past the %zd sub-items", index,
        _subItems.size());
    return;
  }
  MenuItem* item = _subItems.at(index);
  // A sub-item already shown here passes. One owned by another parent is refused, and the
  // selection stays.
  if (item->getParent() && item->getParent() != this) {
    log("MenuItemToggle::setSelectedIndex: %s already has a parent",
        loggedText(item->getDescription()).c_str());
    return;
  }
  _selectedIndex = index;
  // The previous sub-item, found by its tag, is removed without cleanup.
  if (Node* shown = getChildByTag(kCurrentItemTag)) removeChild(shown, false);
  addChild(item, 0, kCurrentItemTag);
  const Size size = item->getContentSize();
  // The toggle takes the sub-item's size and centres it: a 60 by 30 sub-item goes to (30, 15),
  // which matches the centre anchor that MenuItem sets.
  setContentSize(size);
  item->setPosition(size.width / 2, size.height / 2);
}

MenuItem* MenuItemToggle::getSelectedItem() const {
  // This is null while nothing is selected, as kNoSelection is past any count.
  if (_selectedIndex >= static_cast<unsigned int>(_subItems.size())) return nullptr;
  return _subItems.at(_selectedIndex);
}

void MenuItemToggle::activate() {
  // The selection moves before the callback, so the callback sees the new sub-item; with three
  // sub-items, index 2 goes to 0.
  if (_enabled && !_subItems.empty()) {
    // Before the first selection the index is all ones: the next one wraps to 0.
    setSelectedIndex((_selectedIndex + 1) % static_cast<unsigned int>(_subItems.size()));
  }
  MenuItem::activate();
}

void MenuItemToggle::selected() {
  MenuItem::selected();
  // Forwarded so that the shown sub-item plays its own selection feedback.
  if (MenuItem* item = getSelectedItem()) item->selected();
}

void MenuItemToggle::unselected() {
  MenuItem::unselected();
  if (MenuItem* item = getSelectedItem()) item->unselected();
}

void MenuItemToggle::setEnabled(bool enabled) {
  if (_enabled == enabled) return;
  MenuItem::setEnabled(enabled);
  // Every sub-item follows, so label sub-items grey out with the toggle.
  for (MenuItem* item : _subItems) item->setEnabled(enabled);
}

}  // namespace kite
