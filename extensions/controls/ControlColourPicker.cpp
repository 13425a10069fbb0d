/*
 * Builds a colour picker out of two sub-controls drawn from one sprite sheet: a hue ring and a
 * saturation/brightness square. Each sub-control puts its sprites on the target node it is given,
 * retains them, maps a touch location to its value and sends VALUE_CHANGED. The combined picker
 * listens to both, folds their values into its HSV and sets its own node colour from it, then
 * resends VALUE_CHANGED. setColor goes the other way, turning RGB into HSV and moving both knobs.
 * Every sprite and picker slot is swapped through the same retain-then-release helper.
 */
#include "extensions/controls/ControlColourPicker.h"

#include <algorithm>
#include <cmath>

#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteBatchNode.h"
#include "kite/2d/SpriteFrameCache.h"

namespace kite::extension {

namespace {

// Retains the new object before releasing the old one, so passing the object already in the slot
// keeps it alive; passing null only releases.
template <class T>
void replacePickerPart(T*& slot, T* object) {
  if (object) object->retain();
  if (slot) slot->release();
  slot = object;
}

// Clamps to [0, 1] before scaling and truncates, so 0.5 gives 127 and values outside the range
// give 0 or 255.
uint8_t colourByte(double component) { return uint8_t(std::clamp(component, 0.0, 1.0) * 255.0); }

Color3B colourOf(const RGBA& rgb) {
  return Color3B(colourByte(rgb.r), colourByte(rgb.g), colourByte(rgb.b));
}

constexpr float kPickerDegreesToRadians = 0.017453292f;
constexpr float kPickerRadiansToDegrees = 57.29578f;

}  // namespace

// --- Hue ring ---

ControlHuePicker* ControlHuePicker::create(Node* target, const Point& position) {
  auto* picker = new ControlHuePicker();
  return autoreleasedOrNull(picker, picker->initWithTargetAndPos(target, position));
}

ControlHuePicker::~ControlHuePicker() {
  replacePickerPart(_background, static_cast<Sprite*>(nullptr));
  replacePickerPart(_slider, static_cast<Sprite*>(nullptr));
}

bool ControlHuePicker::initWithTargetAndPos(Node* target, const Point& position) {
  if (!Control::init()) return false;
  // Both sprites go onto the target, not onto this picker; the return value of addSpriteToTarget
  // is only retained here.
  setBackground(ControlUtils::addSpriteToTarget("huePickerBackground.png", target, position,
                                                Point(0.0f, 0.0f)));
  setSlider(
      ControlUtils::addSpriteToTarget("colourPicker.png", target, position, Point(0.5f, 0.5f)));
  // A missing image fails init; whatever was retained so far is released by the destructor.
  if (!_background || !_slider) return false;
  // The starting knob position is halfway up the left edge of the background, which matches hue 0
  // in setHuePercentage.
  _slider->setPosition(
      Point(position.x, position.y + _background->getBoundingBox().size.height * 0.5f));
  _startPos = position;
  _hue = 0;
  _huePercentage = 0;
  return true;
}

void ControlHuePicker::setBackground(Sprite* sprite) { replacePickerPart(_background, sprite); }
void ControlHuePicker::setSlider(Sprite* sprite) { replacePickerPart(_slider, sprite); }

void ControlHuePicker::setHue(float hueValue) {
  _hue = hueValue;
  setHuePercentage(_hue / 360.0f);
}

// Stores both the fraction and the hue in degrees, so setHue and setHuePercentage leave the two
// fields in step, e.g. 0.25 gives hue 90.
void ControlHuePicker::setHuePercentage(float hueValueInPercent) {
  _huePercentage = hueValueInPercent;
  _hue = _huePercentage * 360.0f;
  if (!_background || !_slider) return;
  const Rect box = _background->getBoundingBox();
  const Point centre(_startPos.x + box.size.width * 0.5f, _startPos.y + box.size.height * 0.5f);
  // The knob orbits 15 points inside the ring's outer edge, e.g. a 160-wide background gives a
  // radius of 65.
  const float limit = box.size.width * 0.5f - 15.0f;
  // Fraction 0 maps to −180°, which puts the knob left of centre; 0.5 maps to 0°, right of centre.
  const float angle = (_huePercentage * 360.0f - 180.0f) * kPickerDegreesToRadians;
  _slider->setPosition(
      Point(centre.x + limit * std::cos(angle), centre.y + limit * std::sin(angle)));
}

void ControlHuePicker::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  if (_slider) _slider->setOpacity(enabled ? 255 : 128);
}

void ControlHuePicker::updateSliderPosition(const Point& location) {
  const Rect box = _background->getBoundingBox();
  const Point centre(_startPos.x + box.size.width * 0.5f, _startPos.y + box.size.height * 0.5f);
  // Adding 180° turns atan2's range into [0, 360], the inverse of setHuePercentage: a touch
  // straight right of the centre gives atan2 0, hue 180 and fraction 0.5, which puts the knob back
  // at angle 0.
  const float angle =
      std::atan2(location.y - centre.y, location.x - centre.x) * kPickerRadiansToDegrees + 180.0f;
  setHue(angle);
  sendActionsForControlEvents(VALUE_CHANGED);
}

bool ControlHuePicker::checkSliderPosition(const Point& location) {
  // The distance is taken from (−10, 0) in the picker's touch coordinates, not from the ring's
  // centre; e.g. (50, 20) is sqrt(60² + 20²) ≈ 63.2 away and moves the knob.
  const float distance = std::sqrt((location.x + 10) * (location.x + 10) + location.y * location.y);
  if (distance > 59 && distance < 80) {
    updateSliderPosition(location);
    return true;
  }
  return false;
}

bool ControlHuePicker::onTouchBegan(Touch* touch, Event*) {
  if (!isEnabled() || !isVisible() || !_background) return false;
  return checkSliderPosition(getTouchLocation(touch));
}

void ControlHuePicker::onTouchMoved(Touch* touch, Event*) {
  if (_background) checkSliderPosition(getTouchLocation(touch));
}

// --- Saturation and brightness square ---

ControlSaturationBrightnessPicker* ControlSaturationBrightnessPicker::create(
    Node* target, const Point& position) {
  auto* picker = new ControlSaturationBrightnessPicker();
  return autoreleasedOrNull(picker, picker->initWithTargetAndPos(target, position));
}

ControlSaturationBrightnessPicker::~ControlSaturationBrightnessPicker() {
  removeAllChildrenWithCleanup(true);
  replacePickerPart(_background, static_cast<Sprite*>(nullptr));
  replacePickerPart(_overlay, static_cast<Sprite*>(nullptr));
  replacePickerPart(_shadow, static_cast<Sprite*>(nullptr));
  replacePickerPart(_slider, static_cast<Sprite*>(nullptr));
}

bool ControlSaturationBrightnessPicker::initWithTargetAndPos(Node* target, const Point& position) {
  if (!Control::init()) return false;
  const Point corner(0.0f, 0.0f);
  replacePickerPart(_background, ControlUtils::addSpriteToTarget("colourPickerBackground.png",
                                                                 target, position, corner));
  replacePickerPart(_overlay, ControlUtils::addSpriteToTarget("colourPickerOverlay.png", target,
                                                              position, corner));
  replacePickerPart(
      _shadow, ControlUtils::addSpriteToTarget("colourPickerShadow.png", target, position, corner));
  replacePickerPart(_slider, ControlUtils::addSpriteToTarget("colourPicker.png", target, position,
                                                             Point(0.5f, 0.5f)));
  // A missing image fails init; partial parts are released by the destructor.
  if (!_background || !_overlay || !_shadow || !_slider) return false;
  _startPos = position;
  // The square starts 35 points in from the start position and is half the background's width on a
  // side, e.g. a 150-wide background gives a 75-point square.
  _boxPos = 35;
  _boxSize = int(_background->getContentSize().width / 2);
  return true;
}

void ControlSaturationBrightnessPicker::updateWithHSV(HSV hsv) {
  if (!_background) return;
  // Only the hue of the argument is kept; saturation and brightness are forced to 1 so the square
  // shows the pure hue.
  HSV hue = hsv;
  hue.s = 1;
  hue.v = 1;
  _background->setColor(colourOf(ControlUtils::RGBfromHSV(hue)));
}

void ControlSaturationBrightnessPicker::updateDraggerWithHSV(HSV hsv) {
  // Inverse of the mapping at the end of updateSliderPosition: saturation 1 is the square's left
  // edge and brightness 1 its top, so feeding the point back returns the same s and v.
  updateSliderPosition(Point(float(_startPos.x + _boxPos + _boxSize * (1 - hsv.s)),
                             float(_startPos.y + _boxPos + _boxSize * hsv.v)));
}

void ControlSaturationBrightnessPicker::updateSliderPosition(Point location) {
  if (!_background || !_slider) return;
  const Rect box = _background->getBoundingBox();
  const Point centre(_startPos.x + box.size.width * 0.5f, _startPos.y + box.size.height * 0.5f);
  const float dx = location.x - centre.x;
  const float dy = location.y - centre.y;
  const float distance = std::sqrt(dx * dx + dy * dy);
  const float radius = box.size.width * 0.5f;
  // Outside the circle of half the background's width the knob is pulled back onto that circle
  // along the same direction.
  if (distance > radius) {
    const float angle = std::atan2(dy, dx);
    location = Point(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
  }
  _slider->setPosition(location);

  // Saturation and brightness come from the knob point clamped to the square, not from the
  // circle-limited knob position, so the knob can sit outside the square while the values stay at
  // its edge.
  const float left = _startPos.x + _boxPos;
  const float bottom = _startPos.y + _boxPos;
  // The right limit is one point short of the square's width, so the lowest saturation reached is
  // 1/_boxSize (0.02 for a 50-point square); the max keeps the range non-empty when _boxSize is 0.
  location.x = std::clamp(location.x, left, std::max(left, left + _boxSize - 1.0f));
  location.y = std::clamp(location.y, bottom, bottom + float(_boxSize));
  // With a zero-sized square the previous saturation and brightness are kept, which avoids
  // dividing by zero.
  if (_boxSize > 0) {
    _saturation = 1.0f - std::fabs((left - location.x) / float(_boxSize));
    _brightness = std::fabs((bottom - location.y) / float(_boxSize));
  }
}

bool ControlSaturationBrightnessPicker::checkSliderPosition(const Point& location) {
  const Rect box = _background->getBoundingBox();
  const Point centre(_startPos.x + box.size.width * 0.5f, _startPos.y + box.size.height * 0.5f);
  const float dx = location.x - centre.x;
  const float dy = location.y - centre.y;
  // Touches outside the background's circle are ignored; onTouchBegan then returns false, so the
  // drag is not claimed.
  if (std::sqrt(dx * dx + dy * dy) <= box.size.width * 0.5f) {
    updateSliderPosition(location);
    sendActionsForControlEvents(VALUE_CHANGED);
    return true;
  }
  return false;
}

void ControlSaturationBrightnessPicker::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  if (_slider) _slider->setOpacity(enabled ? 255 : 128);
}

bool ControlSaturationBrightnessPicker::onTouchBegan(Touch* touch, Event*) {
  if (!isEnabled() || !isVisible() || !_background) return false;
  return checkSliderPosition(getTouchLocation(touch));
}

void ControlSaturationBrightnessPicker::onTouchMoved(Touch* touch, Event*) {
  if (_background) checkSliderPosition(getTouchLocation(touch));
}

// --- The combined picker ---

ControlColourPicker* ControlColourPicker::create() {
  auto* picker = new ControlColourPicker();
  return autoreleasedOrNull(picker, picker->init());
}

ControlColourPicker::~ControlColourPicker() {
  if (_huePicker) {
    _huePicker->removeTargetWithActionForControlEvents(this, nullptr, VALUE_CHANGED);
  }
  if (_colourPicker) {
    _colourPicker->removeTargetWithActionForControlEvents(this, nullptr, VALUE_CHANGED);
  }
  replacePickerPart(_background, static_cast<Sprite*>(nullptr));
  replacePickerPart(_huePicker, static_cast<ControlHuePicker*>(nullptr));
  replacePickerPart(_colourPicker, static_cast<ControlSaturationBrightnessPicker*>(nullptr));
}

bool ControlColourPicker::init() {
  if (_background) return false;  // initialised once
  if (!Control::init()) return false;
  SpriteFrameCache::getInstance()->addSpriteFrames(
      "extensions/CCControlColourPickerSpriteSheet.plist");
  // Capacity 29 is only the batch node's initial size; all picker sprites are drawn through this
  // sheet.
  SpriteBatchNode* sheet =
      SpriteBatchNode::create("extensions/CCControlColourPickerSpriteSheet.png", 29);
  if (!sheet) return false;
  addChild(sheet);
  _hsv = HSV{0, 0, 0};
  setBackground(ControlUtils::addSpriteToTarget("menuColourPanelBackground.png", sheet, Point::ZERO,
                                                Point(0.5f, 0.5f)));
  if (!_background) return false;
  const Size panel = _background->getContentSize();
  const Point origin(_background->getPosition().x - panel.width / 2,
                     _background->getPosition().y - panel.height / 2);

  // The pickers are built with new and not autoreleased, so the reference they start with is the
  // one this picker owns and the destructor releases; addChild adds its own.
  auto* huePicker = new ControlHuePicker();
  const bool hueMade = huePicker->initWithTargetAndPos(sheet, Point(origin.x + 8, origin.y + 8));
  auto* colourPicker = new ControlSaturationBrightnessPicker();
  const bool colourMade =
      colourPicker->initWithTargetAndPos(sheet, Point(origin.x + 28, origin.y + 28));
  // Assigned before the success check so that a failed init still leaves them for the destructor
  // to release.
  _huePicker = huePicker;  // the one reference of each is this picker's
  _colourPicker = colourPicker;
  if (!hueMade || !colourMade) return false;

  _huePicker->addTargetWithActionForControlEvents(
      this, controlAction(&ControlColourPicker::hueSliderValueChanged), VALUE_CHANGED);
  _colourPicker->addTargetWithActionForControlEvents(
      this, controlAction(&ControlColourPicker::colourSliderValueChanged), VALUE_CHANGED);
  // Puts both knobs and the square's tint at HSV (0, 0, 0) before the pickers become children.
  updateHueAndControlPicker();
  addChild(_huePicker);
  addChild(_colourPicker);
  setContentSize(_background->getContentSize());
  return true;
}

void ControlColourPicker::setcolourPicker(ControlSaturationBrightnessPicker* picker) {
  replacePickerPart(_colourPicker, picker);
}
void ControlColourPicker::setHuePicker(ControlHuePicker* picker) {
  replacePickerPart(_huePicker, picker);
}
void ControlColourPicker::setBackground(Sprite* sprite) { replacePickerPart(_background, sprite); }

void ControlColourPicker::setColor(const Color3B& colorValue) {
  Control::setColor(colorValue);
  RGBA rgba;
  rgba.r = colorValue.r / 255.0;
  rgba.g = colorValue.g / 255.0;
  rgba.b = colorValue.b / 255.0;
  rgba.a = 1.0;
  _hsv = ControlUtils::HSVfromRGB(rgba);
  // Only Control::setColor and the knob updates run here, so no VALUE_CHANGED is sent; the
  // sub-pickers' setters do not send either.
  updateHueAndControlPicker();
}

void ControlColourPicker::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  if (_huePicker) _huePicker->setEnabled(enabled);
  if (_colourPicker) _colourPicker->setEnabled(enabled);
}

void ControlColourPicker::updateControlPicker() {
  if (_huePicker) _huePicker->setHue(float(_hsv.h));
  if (_colourPicker) _colourPicker->updateWithHSV(_hsv);
}

void ControlColourPicker::updateHueAndControlPicker() {
  updateControlPicker();
  if (_colourPicker) _colourPicker->updateDraggerWithHSV(_hsv);
}

void ControlColourPicker::hueSliderValueChanged(Ref* sender, int) {
  auto* picker = dynamic_cast<ControlHuePicker*>(sender);
  if (!picker) return;
  _hsv.h = picker->getHue();
  // The base setter is used so the node colour changes without going back through this class's
  // setColor, which would rebuild HSV from the truncated RGB bytes.
  Control::setColor(colourOf(ControlUtils::RGBfromHSV(_hsv)));
  sendActionsForControlEvents(VALUE_CHANGED);
  // Retints the square to the new hue and snaps the hue knob onto its ring; the square's knob and
  // values are left unchanged.
  updateControlPicker();
}

void ControlColourPicker::colourSliderValueChanged(Ref* sender, int) {
  auto* picker = dynamic_cast<ControlSaturationBrightnessPicker*>(sender);
  if (!picker) return;
  _hsv.s = picker->getSaturation();
  _hsv.v = picker->getBrightness();
  Control::setColor(colourOf(ControlUtils::RGBfromHSV(_hsv)));
  // Unlike a hue change, this does not update the pickers, since the square already shows its knob
  // and the hue is unchanged.
  sendActionsForControlEvents(VALUE_CHANGED);
}

}  // namespace kite::extension
