/*
 * Builds a horizontal slider from four retained sprites and maps a float value to a thumb position
 * along the background's width. Each touch handler converts the touch to node space, turns its x
 * into a value with valueForLocation and stores it through setValue. setValue clamps the value to
 * [minimum, maximum], lays out the thumb and progress bar in needsLayout and sends VALUE_CHANGED.
 * The allowed bounds limit only values derived from touches; setValue ignores them.
 */
#include "extensions/controls/ControlSlider.h"

#include <algorithm>

#include "extensions/controls/ControlUtils.h"
#include "kite/2d/Sprite.h"
#include "kite/base/Touch.h"

namespace kite::extension {

namespace {

// Retains the new sprite before releasing the old one, so passing the sprite already held keeps it
// alive. A null on either side is skipped, which lets the destructor clear a slot by passing null.
void replaceRetained(Sprite*& slot, Sprite* sprite) {
  if (sprite) sprite->retain();
  if (slot) slot->release();
  slot = sprite;
}

}  // namespace

ControlSlider* ControlSlider::create(const std::string& bgFile, const std::string& progressFile,
                                     const std::string& thumbFile) {
  return create(spriteFromExistingFile(bgFile), spriteFromExistingFile(progressFile),
                spriteFromExistingFile(thumbFile));
}

ControlSlider* ControlSlider::create(Sprite* backgroundSprite, Sprite* progressSprite,
                                     Sprite* thumbSprite) {
  auto* slider = new ControlSlider();
  return autoreleasedOrNull(slider,
                            slider->initWithSprites(backgroundSprite, progressSprite, thumbSprite));
}

ControlSlider* ControlSlider::create(const std::string& bgFile, const std::string& progressFile,
                                     const std::string& thumbFile,
                                     const std::string& selectedThumbSpriteFile) {
  return create(spriteFromExistingFile(bgFile), spriteFromExistingFile(progressFile),
                spriteFromExistingFile(thumbFile), spriteFromExistingFile(selectedThumbSpriteFile));
}

ControlSlider* ControlSlider::create(Sprite* backgroundSprite, Sprite* progressSprite,
                                     Sprite* thumbSprite, Sprite* selectedThumbSprite) {
  auto* slider = new ControlSlider();
  return autoreleasedOrNull(slider, slider->initWithSprites(backgroundSprite, progressSprite,
                                                            thumbSprite, selectedThumbSprite));
}

ControlSlider::~ControlSlider() {
  replaceRetained(_thumbSprite, nullptr);
  replaceRetained(_selectedThumbSprite, nullptr);
  replaceRetained(_progressSprite, nullptr);
  replaceRetained(_backgroundSprite, nullptr);
}

bool ControlSlider::initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite,
                                    Sprite* thumbSprite) {
  // The thumb is checked first because its texture and texture rect are copied to build the
  // selected thumb, so both show the same image region.
  if (!thumbSprite) return false;
  Sprite* selected =
      Sprite::createWithTexture(thumbSprite->getTexture(), thumbSprite->getTextureRect(), false);
  if (!selected) return false;
  selected->setColor(Color3B(166, 166, 166));
  return initWithSprites(backgroundSprite, progressSprite, thumbSprite, selected);
}

bool ControlSlider::initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite,
                                    Sprite* thumbSprite, Sprite* selectedThumbSprite) {
  // All four sprites are checked before Control::init, so a null argument fails the init without
  // retaining anything.
  if (!backgroundSprite || !progressSprite || !thumbSprite || !selectedThumbSprite) return false;
  if (!Control::init()) return false;
  ignoreAnchorPointForPosition(false);
  setBackgroundSprite(backgroundSprite);
  setProgressSprite(progressSprite);
  setThumbSprite(thumbSprite);
  setSelectedThumbSprite(selectedThumbSprite);

  // The content size covers the background and the thumb as their bounding boxes stand before any
  // of them is repositioned.
  const Rect area =
      ControlUtils::RectUnion(backgroundSprite->getBoundingBox(), thumbSprite->getBoundingBox());
  setContentSize(area.size);

  backgroundSprite->setAnchorPoint(Point(0.5f, 0.5f));
  backgroundSprite->setPosition(Point(_contentSize.width / 2, _contentSize.height / 2));
  addChild(backgroundSprite);
  // The progress bar is anchored at its left edge at x 0, so the narrower texture rect set in
  // needsLayout trims it from the right.
  progressSprite->setAnchorPoint(Point(0.0f, 0.5f));
  progressSprite->setPosition(Point(0.0f, _contentSize.height / 2));
  addChild(progressSprite);
  thumbSprite->setPosition(Point(0.0f, _contentSize.height / 2));
  addChild(thumbSprite);
  selectedThumbSprite->setPosition(Point(0.0f, _contentSize.height / 2));
  selectedThumbSprite->setVisible(false);
  addChild(selectedThumbSprite);

  // The range is set before setValue so the clamp uses [0, 1]. setValue(0) then places the thumb
  // and progress bar, and it already sends a VALUE_CHANGED during init.
  _minimumValue = 0;
  _maximumValue = 1;
  _minimumAllowedValue = 0;
  _maximumAllowedValue = 1;
  setValue(0);
  return true;
}

void ControlSlider::setThumbSprite(Sprite* sprite) { replaceRetained(_thumbSprite, sprite); }
void ControlSlider::setSelectedThumbSprite(Sprite* sprite) {
  replaceRetained(_selectedThumbSprite, sprite);
}
void ControlSlider::setProgressSprite(Sprite* sprite) { replaceRetained(_progressSprite, sprite); }
void ControlSlider::setBackgroundSprite(Sprite* sprite) {
  replaceRetained(_backgroundSprite, sprite);
}

void ControlSlider::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  if (_thumbSprite) _thumbSprite->setOpacity(enabled ? 255 : 128);
}

void ControlSlider::setValue(float value) {
  if (value < _minimumValue) value = _minimumValue;
  if (value > _maximumValue) value = _maximumValue;
  _value = value;
  needsLayout();
  sendActionsForControlEvents(VALUE_CHANGED);
}

// Also resets the allowed minimum, and pushes the maximum one above the minimum if the range would
// be empty or inverted. With maximum 1, setMinimumValue(3) gives [3, 4] and the value is clamped
// to 3.
void ControlSlider::setMinimumValue(float value) {
  _minimumValue = value;
  _minimumAllowedValue = value;
  if (_minimumValue >= _maximumValue) _maximumValue = _minimumValue + 1.0f;
  setValue(_value);
}

// Works like setMinimumValue in the other direction: with minimum 0, setMaximumValue(-2) gives
// [-3, -2] and the value becomes -2.
void ControlSlider::setMaximumValue(float value) {
  _maximumValue = value;
  _maximumAllowedValue = value;
  if (_maximumValue <= _minimumValue) _minimumValue = _maximumValue - 1.0f;
  setValue(_value);
}

bool ControlSlider::isTouchInside(Touch* touch) {
  Point location = touch->getLocation();
  // The bounding box is in the parent's space, so the touch is converted there. The widening below
  // lets a thumb that hangs past either end still be grabbed: a box spanning x 100 to 300 with a
  // 20-wide thumb accepts 90 to 310.
  if (_parent) location = _parent->convertToNodeSpace(location);
  Rect box = getBoundingBox();
  const float thumbWidth = _thumbSprite ? _thumbSprite->getContentSize().width : 0;
  box.size.width += thumbWidth;
  box.origin.x -= thumbWidth / 2;
  return box.containsPoint(location);
}

Point ControlSlider::locationFromTouch(Touch* touch) {
  Point location = convertToNodeSpace(touch->getLocation());
  const float width = _backgroundSprite ? _backgroundSprite->getContentSize().width : 0;
  // Clamping to [0, track width] keeps a finger past either end at that end. std::max keeps the
  // upper bound non-negative so that the clamp's low-not-above-high precondition holds.
  location.x = std::clamp(location.x, 0.0f, std::max(width, 0.0f));
  return location;
}

float ControlSlider::valueForLocation(const Point& location) const {
  const float width = _backgroundSprite ? _backgroundSprite->getContentSize().width : 0;
  float value = _minimumValue;
  // Maps track x linearly to a value: width 200, range [0, 10] and x 50 give 2.5. The allowed
  // bounds are applied afterwards, with the minimum last, so the minimum wins if the two bounds
  // cross.
  if (width > 0) value += location.x / width * (_maximumValue - _minimumValue);
  value = std::min(value, _maximumAllowedValue);
  return std::max(value, _minimumAllowedValue);
}

void ControlSlider::needsLayout() {
  if (!_thumbSprite || !_selectedThumbSprite || !_backgroundSprite || !_progressSprite) return;
  const float range = _maximumValue - _minimumValue;
  // This is the fraction of the range, or 0 for an empty range. Range [0, 10] with value 2.5 gives
  // 0.25, so on a 200-wide track the thumb x becomes 50 and the progress texture rect is cut to
  // width 50.
  const float percent = range != 0 ? (_value - _minimumValue) / range : 0;
  Point position = _thumbSprite->getPosition();
  position.x = percent * _backgroundSprite->getContentSize().width;
  _thumbSprite->setPosition(position);
  _selectedThumbSprite->setPosition(position);

  Rect textureRect = _progressSprite->getTextureRect();
  textureRect.size.width = position.x;
  _progressSprite->setTextureRect(textureRect, _progressSprite->isTextureRectRotated(),
                                  textureRect.size);
}

bool ControlSlider::onTouchBegan(Touch* touch, Event*) {
  // Returning false leaves the touch unclaimed when it misses the widened box, or when the slider
  // is disabled or hidden.
  if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
  sliderBegan(locationFromTouch(touch));
  return true;
}

void ControlSlider::onTouchMoved(Touch* touch, Event*) { sliderMoved(locationFromTouch(touch)); }

void ControlSlider::onTouchEnded(Touch*, Event*) { sliderEnded(Point::ZERO); }

void ControlSlider::sliderBegan(const Point& location) {
  setSelected(true);
  _thumbSprite->setVisible(false);
  _selectedThumbSprite->setVisible(true);
  setValue(valueForLocation(location));
}

void ControlSlider::sliderMoved(const Point& location) { setValue(valueForLocation(location)); }

void ControlSlider::sliderEnded(const Point&) {
  // Re-derives the value from the thumb's x, which needsLayout placed in proportion to the value.
  // The value therefore stays the same up to rounding, but it is clamped to the allowed bounds and
  // VALUE_CHANGED is sent again.
  if (isSelected()) setValue(valueForLocation(_thumbSprite->getPosition()));
  _thumbSprite->setVisible(true);
  _selectedThumbSprite->setVisible(false);
  setSelected(false);
}

}  // namespace kite::extension
