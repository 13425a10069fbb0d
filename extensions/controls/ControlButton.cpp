/*
 * Implements a push button whose title text, title colour, title label and background sprite are
 * kept in separate tables per state. Each lookup falls back to the NORMAL entry when the state has
 * none. The label and sprite tables retain their nodes and add them as hidden children.
 * needsLayout then takes the entries for the current _state, shows only those, sizes the
 * background to the title or to a preferred size, and resizes the button to fit both. The touch
 * handlers move the highlight, which changes _state and runs a short zoom, and send the control
 * events that match where the touch is.
 */
#include "extensions/controls/ControlButton.h"

#include "extensions/controls/ControlUtils.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/2d/labels/Label.h"
#include "kite/2d/labels/LabelProtocol.h"
#include "kite/ui/Scale9Sprite.h"

namespace kite::extension {

namespace {

Label* systemLabel(const std::string& text, const std::string& font, float size) {
  return Label::createWithSystemFont(text, font, size, Size::ZERO, TextHAlignment::LEFT,
                                     TextVAlignment::TOP);
}

}  // namespace

ControlButton* ControlButton::create() {
  auto* button = new ControlButton();
  return autoreleasedOrNull(button, button->init());
}

ControlButton* ControlButton::create(Node* label, Scale9Sprite* backgroundSprite) {
  auto* button = new ControlButton();
  return autoreleasedOrNull(button,
                            button->initWithLabelAndBackgroundSprite(label, backgroundSprite));
}

ControlButton* ControlButton::create(const std::string& title, const std::string& fontName,
                                     float fontSize) {
  auto* button = new ControlButton();
  return autoreleasedOrNull(button,
                            button->initWithTitleAndFontNameAndFontSize(title, fontName, fontSize));
}

ControlButton* ControlButton::create(Scale9Sprite* sprite) {
  auto* button = new ControlButton();
  return autoreleasedOrNull(button, button->initWithBackgroundSprite(sprite));
}

template <class T>
void ControlButton::releaseTable(std::unordered_map<int, T*>& table) {
  // Drops the retain that setTitleLabelForState or setBackgroundSpriteForState took for each node
  // in the table.
  for (auto& entry : table) {
    if (entry.second) entry.second->release();
  }
  table.clear();
}

ControlButton::~ControlButton() {
  // These pointers hold their own retain from setTitleLabel and setBackgroundSprite, separate from
  // the retains held by the tables.
  if (_titleLabel) _titleLabel->release();
  if (_backgroundSprite) _backgroundSprite->release();
  releaseTable(_titleLabelDispatchTable);
  releaseTable(_backgroundSpriteDispatchTable);
}

bool ControlButton::init() {
  // The default button has an empty 12-point Helvetica title on an empty Scale9Sprite.
  return initWithLabelAndBackgroundSprite(systemLabel("", "Helvetica", 12), Scale9Sprite::create());
}

bool ControlButton::initWithLabelAndBackgroundSprite(Node* label, Scale9Sprite* backgroundSprite) {
  auto* labelProtocol = dynamic_cast<LabelProtocol*>(label);
  // The label must implement LabelProtocol, because its text is read and later replaced. Both
  // checks run before any initialisation.
  if (!labelProtocol || !backgroundSprite) return false;
  if (!Control::init()) return false;

  // This is set only after Control::init, so the layouts that the base setters trigger during
  // Control::init return early.
  _parentInited = true;
  _isPushed = false;
  setAdjustBackgroundImage(true);
  setPreferredSize(Size::ZERO);
  _zoomOnTouchDown = true;
  _scaleRatio = 1.1f;
  ignoreAnchorPointForPosition(false);
  setAnchorPoint(Point(0.5f, 0.5f));

  setTitleLabel(label);
  setBackgroundSprite(backgroundSprite);
  setColor(Color3B::WHITE);
  setOpacity(255);
  setOpacityModifyRGB(true);

  // The NORMAL entries are filled from the given label and sprite. Every other state falls back to
  // them until it gets its own.
  setTitleForState(labelProtocol->getString(), NORMAL);
  setTitleColorForState(label->getColor(), NORMAL);
  setTitleLabelForState(label, NORMAL);
  setBackgroundSpriteForState(backgroundSprite, NORMAL);
  setLabelAnchorPoint(Point(0.5f, 0.5f));
  needsLayout();
  return true;
}

bool ControlButton::initWithTitleAndFontNameAndFontSize(const std::string& title,
                                                        const std::string& fontName,
                                                        float fontSize) {
  return initWithLabelAndBackgroundSprite(systemLabel(title, fontName, fontSize),
                                          Scale9Sprite::create());
}

bool ControlButton::initWithBackgroundSprite(Scale9Sprite* sprite) {
  // A button made from a sprite alone gets an empty 30-point Arial title.
  return initWithLabelAndBackgroundSprite(systemLabel("", "Arial", 30), sprite);
}

// --- Per-state entries ---

std::string ControlButton::getTitleForState(int state) {
  // A state without its own title shows NORMAL's title, e.g. HIGHLIGHTED with nothing set. With
  // neither, the result is empty.
  auto found = _titleDispatchTable.find(state);
  if (found != _titleDispatchTable.end()) return found->second;
  found = _titleDispatchTable.find(NORMAL);
  return found != _titleDispatchTable.end() ? found->second : std::string();
}

void ControlButton::setTitleForState(const std::string& title, int state) {
  // An empty title removes the state's entry, so the state falls back to NORMAL again.
  _titleDispatchTable.erase(state);
  if (!title.empty()) _titleDispatchTable[state] = title;
  // Layout runs only when the changed state is the one on screen.
  if (getState() == state) needsLayout();
}

Color3B ControlButton::getTitleColorForState(int state) const {
  auto found = _titleColorDispatchTable.find(state);
  if (found != _titleColorDispatchTable.end()) return found->second;
  found = _titleColorDispatchTable.find(NORMAL);
  // With no entry for the state and none for NORMAL, the title is white.
  return found != _titleColorDispatchTable.end() ? found->second : Color3B::WHITE;
}

void ControlButton::setTitleColorForState(const Color3B& color, int state) {
  _titleColorDispatchTable[state] = color;
  if (getState() == state) needsLayout();
}

Node* ControlButton::getTitleLabelForState(int state) {
  auto found = _titleLabelDispatchTable.find(state);
  if (found != _titleLabelDispatchTable.end() && found->second) return found->second;
  found = _titleLabelDispatchTable.find(NORMAL);
  return found != _titleLabelDispatchTable.end() ? found->second : nullptr;
}

void ControlButton::setTitleLabelForState(Node* label, int state) {
  // A label being replaced is removed from the children and loses the table's retain.
  auto found = _titleLabelDispatchTable.find(state);
  if (found != _titleLabelDispatchTable.end()) {
    Node* previous = found->second;
    _titleLabelDispatchTable.erase(found);
    if (previous) {
      removeChild(previous, true);
      previous->release();
    }
  }
  // A null label only clears the state's entry, so the state falls back to NORMAL's label.
  if (label) {
    label->retain();
    _titleLabelDispatchTable[state] = label;
    label->setVisible(false);
    label->setAnchorPoint(Point(0.5f, 0.5f));
    // Labels are added at z-order 1, above the background sprites, which use the default order.
    addChild(label, 1);
  }
  if (getState() == state) needsLayout();
}

void ControlButton::setTitleTTFForState(const std::string& fontName, int state) {
  // The new 12-point label takes the title this state currently shows, which may be NORMAL's.
  setTitleLabelForState(systemLabel(getTitleForState(state), fontName, 12), state);
}

std::string ControlButton::getTitleTTFForState(int state) {
  // Labels that are not Label objects give an empty font name here and size 0 below.
  auto* label = dynamic_cast<Label*>(getTitleLabelForState(state));
  return label ? label->getSystemFontName() : std::string();
}

void ControlButton::setTitleTTFSizeForState(float size, int state) {
  // A state without its own label resizes NORMAL's label, which it shares. No layout follows.
  if (auto* label = dynamic_cast<Label*>(getTitleLabelForState(state))) {
    label->setSystemFontSize(size);
  }
}

float ControlButton::getTitleTTFSizeForState(int state) {
  auto* label = dynamic_cast<Label*>(getTitleLabelForState(state));
  return label ? label->getSystemFontSize() : 0;
}

void ControlButton::setTitleBMFontForState(const std::string& fntFile, int state) {
  setTitleLabelForState(Label::createWithBMFont(fntFile, getTitleForState(state),
                                                TextHAlignment::LEFT, 0, Point::ZERO),
                        state);
}

std::string ControlButton::getTitleBMFontForState(int state) {
  auto* label = dynamic_cast<Label*>(getTitleLabelForState(state));
  return label ? label->getBMFontFilePath() : std::string();
}

Scale9Sprite* ControlButton::getBackgroundSpriteForState(int state) {
  auto found = _backgroundSpriteDispatchTable.find(state);
  if (found != _backgroundSpriteDispatchTable.end() && found->second) return found->second;
  found = _backgroundSpriteDispatchTable.find(NORMAL);
  return found != _backgroundSpriteDispatchTable.end() ? found->second : nullptr;
}

void ControlButton::setBackgroundSpriteForState(Scale9Sprite* sprite, int state) {
  auto found = _backgroundSpriteDispatchTable.find(state);
  if (found != _backgroundSpriteDispatchTable.end()) {
    Scale9Sprite* previous = found->second;
    _backgroundSpriteDispatchTable.erase(found);
    if (previous) {
      removeChild(previous, true);
      previous->release();
    }
  }
  if (sprite) {
    sprite->retain();
    _backgroundSpriteDispatchTable[state] = sprite;
    sprite->setVisible(false);
    sprite->setAnchorPoint(Point(0.5f, 0.5f));
    addChild(sprite);
    // A preferred size is applied only when it is not 0×0. The sprite passes through size+1 first
    // and ends at _preferredSize, e.g. 101×41 and then 100×40.
    if (_preferredSize.width != 0 || _preferredSize.height != 0) {
      sprite->setPreferredSize(Size(_preferredSize.width + 1, _preferredSize.height + 1));
      sprite->setPreferredSize(_preferredSize);
    }
  }
  if (getState() == state) needsLayout();
}

void ControlButton::setBackgroundSpriteFrameForState(SpriteFrame* spriteFrame, int state) {
  // If no sprite can be made from the frame, the state keeps its current background.
  if (Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrame(spriteFrame)) {
    setBackgroundSpriteForState(sprite, state);
  }
}

// --- Plain settings ---

void ControlButton::setMargins(int marginH, int marginV) {
  // The margins matter only while the background is adjusted to the title, which makes it
  // 2×marginH wider and 2×marginV taller.
  _marginV = marginV;
  _marginH = marginH;
  needsLayout();
}

void ControlButton::setTitleLabel(Node* label) {
  // Retaining before releasing keeps the object alive when the current label is passed in again.
  if (label) label->retain();
  if (_titleLabel) _titleLabel->release();
  _titleLabel = label;
}

void ControlButton::setBackgroundSprite(Scale9Sprite* sprite) {
  if (sprite) sprite->retain();
  if (_backgroundSprite) _backgroundSprite->release();
  _backgroundSprite = sprite;
}

void ControlButton::setPreferredSize(const Size& size) {
  // 0×0 means "fit the title": the background follows the title size. Any other size fixes every
  // state's sprite to it, and sprites added later get it in setBackgroundSpriteForState.
  if (size.width == 0 && size.height == 0) {
    _doesAdjustBackgroundImage = true;
  } else {
    _doesAdjustBackgroundImage = false;
    for (auto& entry : _backgroundSpriteDispatchTable) {
      if (entry.second) entry.second->setPreferredSize(size);
    }
  }
  _preferredSize = size;
  needsLayout();
}

void ControlButton::setAdjustBackgroundImage(bool adjust) {
  _doesAdjustBackgroundImage = adjust;
  needsLayout();
}

void ControlButton::setLabelAnchorPoint(const Point& point) {
  _labelAnchorPoint = point;
  // Only the label currently shown takes the anchor now. needsLayout applies the stored point
  // again on each layout.
  if (_titleLabel) _titleLabel->setAnchorPoint(point);
}

void ControlButton::setOpacity(uint8_t opacity) {
  Control::setOpacity(opacity);
  // Opacity and colour go to every state's sprite, so a state switch keeps the same look.
  for (auto& entry : _backgroundSpriteDispatchTable) {
    if (entry.second) entry.second->setOpacity(opacity);
  }
}

void ControlButton::setColor(const Color3B& color) {
  Control::setColor(color);
  for (auto& entry : _backgroundSpriteDispatchTable) {
    if (entry.second) entry.second->setColor(color);
  }
}

void ControlButton::setEnabled(bool enabled) {
  // Disabling sets the state to DISABLED, so the layout shows DISABLED's entries or NORMAL's.
  Control::setEnabled(enabled);
  needsLayout();
}

void ControlButton::setSelected(bool selected) {
  Control::setSelected(selected);
  needsLayout();
}

void ControlButton::setHighlighted(bool highlighted) {
  // The state is set before the base call because that call runs needsLayout, which reads _state.
  _state = highlighted ? HIGHLIGHTED : NORMAL;
  Control::setHighlighted(highlighted);
  // A zoom still running from an earlier change is stopped so two scale actions do not fight.
  if (getActionByTag(kZoomActionTag)) stopActionByTag(kZoomActionTag);
  needsLayout();
  if (_zoomOnTouchDown) {
    // The button grows to _scaleRatio (1.1 by default) only while highlighted, enabled and not
    // selected. Every other case scales back to 1.0 over 0.05 s.
    const float scale = (isHighlighted() && isEnabled() && !isSelected()) ? _scaleRatio : 1.0f;
    Action* zoom = ScaleTo::create(0.05f, scale);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
  }
}

// --- Layout ---

void ControlButton::needsLayout() {
  if (!_parentInited) return;
  // The outgoing label and sprite are hidden before the swap, so only the current state's nodes
  // end up visible.
  if (_titleLabel) _titleLabel->setVisible(false);
  if (_backgroundSprite) _backgroundSprite->setVisible(false);
  setLabelAnchorPoint(_labelAnchorPoint);

  _currentTitle = getTitleForState(_state);
  _currentTitleColor = getTitleColorForState(_state);
  setTitleLabel(getTitleLabelForState(_state));

  const Point centre(_contentSize.width / 2, _contentSize.height / 2);
  if (auto* labelProtocol = dynamic_cast<LabelProtocol*>(_titleLabel)) {
    // An empty title leaves the label's own text as it is.
    if (!_currentTitle.empty()) labelProtocol->setString(_currentTitle);
  }
  if (_titleLabel) {
    _titleLabel->setColor(_currentTitleColor);
    _titleLabel->setPosition(centre);
  }
  setBackgroundSprite(getBackgroundSpriteForState(_state));
  if (_backgroundSprite) _backgroundSprite->setPosition(centre);

  Size titleSize;
  if (_titleLabel) titleSize = _titleLabel->getBoundingBox().size;
  if (_backgroundSprite) {
    if (_doesAdjustBackgroundImage) {
      // Adjusted background: a title 80×20 with margins 10 and 5 gives 100×30.
      _backgroundSprite->setContentSize(
          Size(titleSize.width + _marginH * 2, titleSize.height + _marginV * 2));
    } else {
      Size preferred = _backgroundSprite->getPreferredSize();
      // A preferred size of 0 or less on either side takes the title's size on that side.
      if (preferred.width <= 0) preferred.width = titleSize.width;
      if (preferred.height <= 0) preferred.height = titleSize.height;
      _backgroundSprite->setContentSize(preferred);
    }
  }

  const Rect titleBox = _titleLabel ? _titleLabel->getBoundingBox() : Rect::ZERO;
  const Rect backgroundBox = _backgroundSprite ? _backgroundSprite->getBoundingBox() : Rect::ZERO;
  // The button's size becomes the union of the title and background boxes. Both nodes are then
  // centred again for the new size.
  const Rect area = ControlUtils::RectUnion(titleBox, backgroundBox);
  setContentSize(area.size);

  const Point newCentre(_contentSize.width / 2, _contentSize.height / 2);
  if (_titleLabel) {
    _titleLabel->setPosition(newCentre);
    _titleLabel->setVisible(true);
  }
  if (_backgroundSprite) {
    _backgroundSprite->setPosition(newCentre);
    _backgroundSprite->setVisible(true);
  }
}

// --- Touches ---

bool ControlButton::onTouchBegan(Touch* touch, Event*) {
  // Touches outside the button, on a disabled button, or on a button that is hidden or has a
  // hidden ancestor, are left for other listeners.
  if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !hasVisibleParents()) {
    return false;
  }
  _isPushed = true;
  setHighlighted(true);
  sendActionsForControlEvents(TOUCH_DOWN);
  return true;
}

void ControlButton::onTouchMoved(Touch* touch, Event*) {
  // A touch that is no longer valid only drops the highlight and sends no event.
  if (!isEnabled() || !isPushed() || isSelected()) {
    if (isHighlighted()) setHighlighted(false);
    return;
  }
  // Inside and not highlighted means DRAG_ENTER. Inside and highlighted means DRAG_INSIDE. Outside
  // and highlighted means DRAG_EXIT. Outside and not highlighted means DRAG_OUTSIDE.
  const bool inside = isTouchInside(touch);
  if (inside && !isHighlighted()) {
    setHighlighted(true);
    sendActionsForControlEvents(DRAG_ENTER);
  } else if (inside && isHighlighted()) {
    sendActionsForControlEvents(DRAG_INSIDE);
  } else if (!inside && isHighlighted()) {
    setHighlighted(false);
    sendActionsForControlEvents(DRAG_EXIT);
  } else {
    sendActionsForControlEvents(DRAG_OUTSIDE);
  }
}

void ControlButton::onTouchEnded(Touch* touch, Event*) {
  _isPushed = false;
  // The highlight is cleared before the event is sent, so actions see the button in its NORMAL
  // state. The event depends on where the touch ends.
  setHighlighted(false);
  sendActionsForControlEvents(isTouchInside(touch) ? TOUCH_UP_INSIDE : TOUCH_UP_OUTSIDE);
}

void ControlButton::onTouchCancelled(Touch*, Event*) {
  _isPushed = false;
  setHighlighted(false);
  sendActionsForControlEvents(TOUCH_CANCEL);
}

}  // namespace kite::extension
