/*
 * Implements a stepper whose minus and plus sprites, each carrying a text label, change a double
 * value by a step. A touch picks a half in updateLayoutUsingTouchLocation and tints it. If
 * autorepeat is on, the scheduler then calls update to step while the half is held, and
 * onTouchEnded adds one more step when the touch ends inside. Every change goes through
 * setValueWithSendingEvent, which clamps or wraps the value into [minimum, maximum] and, unless
 * wrapping, greys the label whose end has been reached.
 */
#include "extensions/controls/ControlStepper.h"

#include "extensions/controls/ControlUtils.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Scheduler.h"

namespace kite::extension {

namespace {

const Color3B kStepperLabelEnabled(55, 55, 55);
const Color3B kStepperLabelDisabled(147, 147, 147);
const Color3B kStepperTouched(166, 166, 166);
constexpr float kAutorepeatDelay = 0.45f;
constexpr float kAutorepeatInterval = 0.15f;
constexpr int kSlowPhaseTicks = 12;

template <class T>
void replaceStepperPart(T*& slot, T* object) {
  if (object) object->retain();
  if (slot) slot->release();
  slot = object;
}

}  // namespace

ControlStepper* ControlStepper::create(Sprite* minusSprite, Sprite* plusSprite) {
  auto* stepper = new ControlStepper();
  return autoreleasedOrNull(stepper,
                            stepper->initWithMinusSpriteAndPlusSprite(minusSprite, plusSprite));
}

ControlStepper::~ControlStepper() {
  unscheduleAllSelectors();
  replaceStepperPart(_minusSprite, static_cast<Sprite*>(nullptr));
  replaceStepperPart(_plusSprite, static_cast<Sprite*>(nullptr));
  replaceStepperPart(_minusLabel, static_cast<Label*>(nullptr));
  replaceStepperPart(_plusLabel, static_cast<Label*>(nullptr));
}

bool ControlStepper::initWithMinusSpriteAndPlusSprite(Sprite* minusSprite, Sprite* plusSprite) {
  // A non-null minus sprite marks an already initialised stepper, so a second init fails without
  // changing anything.
  if (!minusSprite || !plusSprite || _minusSprite) return false;
  if (!Control::init()) return false;
  _continuous = true;
  _autorepeat = true;
  _wraps = false;
  _minimumValue = 0;
  _maximumValue = 100;
  _value = 0;
  _stepValue = 1;
  ignoreAnchorPointForPosition(false);

  const Size minus = minusSprite->getContentSize();
  const Size plus = plusSprite->getContentSize();
  setMinusSprite(minusSprite);
  minusSprite->setPosition(Point(minus.width / 2, minus.height / 2));
  addChild(minusSprite);
  setMinusLabel(Label::createWithSystemFont("-", "CourierNewPSMT", 40, Size::ZERO,
                                            TextHAlignment::LEFT, TextVAlignment::TOP));
  // The minus label starts greyed because the initial value 0 equals the minimum; the plus label
  // starts dark.
  _minusLabel->setColor(kStepperLabelDisabled);
  _minusLabel->setAnchorPoint(Point(0.5f, 0.5f));
  _minusLabel->setPosition(Point(minus.width / 2, minus.height / 2));
  minusSprite->addChild(_minusLabel);

  setPlusSprite(plusSprite);
  // The plus sprite sits directly to the right of the minus one, so in node space an x below the
  // minus width means the minus half.
  plusSprite->setPosition(Point(minus.width + plus.width / 2, minus.height / 2));
  addChild(plusSprite);
  setPlusLabel(Label::createWithSystemFont("+", "CourierNewPSMT", 40, Size::ZERO,
                                           TextHAlignment::LEFT, TextVAlignment::TOP));
  _plusLabel->setColor(kStepperLabelEnabled);
  _plusLabel->setAnchorPoint(Point(0.5f, 0.5f));
  _plusLabel->setPosition(Point(plus.width / 2, plus.height / 2));
  plusSprite->addChild(_plusLabel);

  const Rect area =
      ControlUtils::RectUnion(minusSprite->getBoundingBox(), plusSprite->getBoundingBox());
  setContentSize(Size(minus.width + plus.width, area.size.height));
  return true;
}

void ControlStepper::setMinusSprite(Sprite* sprite) { replaceStepperPart(_minusSprite, sprite); }
void ControlStepper::setPlusSprite(Sprite* sprite) { replaceStepperPart(_plusSprite, sprite); }
void ControlStepper::setMinusLabel(Label* label) { replaceStepperPart(_minusLabel, label); }
void ControlStepper::setPlusLabel(Label* label) { replaceStepperPart(_plusLabel, label); }

void ControlStepper::setWraps(bool wraps) {
  _wraps = wraps;
  // Wrapping turns both labels dark, since setValueWithSendingEvent skips label colours while
  // wrapping. The setValue afterwards sends VALUE_CHANGED even if the value stays the same.
  if (_wraps) {
    if (_minusLabel) _minusLabel->setColor(kStepperLabelEnabled);
    if (_plusLabel) _plusLabel->setColor(kStepperLabelEnabled);
  }
  setValue(_value);
}

void ControlStepper::setMinimumValue(double minimumValue) {
  _minimumValue = minimumValue;
  setValue(_value);
}

void ControlStepper::setMaximumValue(double maximumValue) {
  _maximumValue = maximumValue;
  setValue(_value);
}

void ControlStepper::setValue(double value) { setValueWithSendingEvent(value, true); }

void ControlStepper::setValueWithSendingEvent(double value, bool send) {
  if (value < _minimumValue) {
    // Out-of-range values go to the nearest end, or to the opposite end when wrapping. With range
    // [0, 100] and value 0, a step of 1 gives -1, which becomes 100 when wrapping and 0 otherwise.
    value = _wraps ? _maximumValue : _minimumValue;
  } else if (value > _maximumValue) {
    value = _wraps ? _minimumValue : _maximumValue;
  }
  _value = value;
  if (!_wraps) {
    if (_minusLabel) {
      _minusLabel->setColor(value == _minimumValue ? kStepperLabelDisabled : kStepperLabelEnabled);
    }
    if (_plusLabel) {
      _plusLabel->setColor(value == _maximumValue ? kStepperLabelDisabled : kStepperLabelEnabled);
    }
  }
  if (send) sendActionsForControlEvents(VALUE_CHANGED);
}

void ControlStepper::startAutorepeat() {
  // Starting at -1 makes the first tick count as 0, which steps. That tick comes after the 0.45 s
  // delay, and later ticks come every 0.15 s until stopAutorepeat.
  _autorepeatCount = -1;
  schedule(scheduleSelector(&ControlStepper::update), kAutorepeatInterval, kRepeatForever,
           kAutorepeatDelay);
}

void ControlStepper::stopAutorepeat() { unschedule(scheduleSelector(&ControlStepper::update)); }

void ControlStepper::update(float) {
  ++_autorepeatCount;
  // Counts 0, 3, 6 and 9 step, and 1, 2, 4, 5, 7, 8, 10 and 11 are skipped. From 12 on every tick
  // steps, so a hold speeds up from one step per 0.45 s to one per 0.15 s.
  if (_autorepeatCount < kSlowPhaseTicks && _autorepeatCount % 3 != 0) return;
  if (_touchedPart == Part::MINUS) {
    // With continuous off, these steps change the value without sending VALUE_CHANGED.
    setValueWithSendingEvent(_value - _stepValue, _continuous);
  } else if (_touchedPart == Part::PLUS) {
    setValueWithSendingEvent(_value + _stepValue, _continuous);
  }
}

void ControlStepper::updateLayoutUsingTouchLocation(const Point& location) {
  if (!_minusSprite || !_plusSprite) return;
  const float minusWidth = _minusSprite->getContentSize().width;
  // A half is picked only when its step can still move the value, so at the minimum a touch on
  // minus gives NONE and autorepeat ticks change nothing.
  if (location.x < minusWidth && _value > _minimumValue) {
    _touchedPart = Part::MINUS;
    _minusSprite->setColor(kStepperTouched);
    _plusSprite->setColor(Color3B::WHITE);
  } else if (location.x >= minusWidth && _value < _maximumValue) {
    _touchedPart = Part::PLUS;
    _minusSprite->setColor(Color3B::WHITE);
    _plusSprite->setColor(kStepperTouched);
  } else {
    _touchedPart = Part::NONE;
    _minusSprite->setColor(Color3B::WHITE);
    _plusSprite->setColor(Color3B::WHITE);
  }
}

bool ControlStepper::onTouchBegan(Touch* touch, Event*) {
  if (!_minusSprite || !isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
  updateLayoutUsingTouchLocation(getTouchLocation(touch));
  _touchInsideFlag = true;
  if (_autorepeat) startAutorepeat();
  return true;
}

void ControlStepper::onTouchMoved(Touch* touch, Event*) {
  if (isTouchInside(touch)) {
    updateLayoutUsingTouchLocation(getTouchLocation(touch));
    // Re-entering after leaving restarts autorepeat from the beginning, with its full delay and
    // slow phase.
    if (!_touchInsideFlag) {
      _touchInsideFlag = true;
      if (_autorepeat) startAutorepeat();
    }
  } else {
    _touchInsideFlag = false;
    // Leaving clears the part and the tint and stops autorepeat. The touch stays claimed, so
    // coming back resumes it.
    _touchedPart = Part::NONE;
    _minusSprite->setColor(Color3B::WHITE);
    _plusSprite->setColor(Color3B::WHITE);
    if (_autorepeat) stopAutorepeat();
  }
}

void ControlStepper::onTouchEnded(Touch* touch, Event*) {
  _minusSprite->setColor(Color3B::WHITE);
  _plusSprite->setColor(Color3B::WHITE);
  if (_autorepeat) stopAutorepeat();
  if (isTouchInside(touch)) {
    const Point location = getTouchLocation(touch);
    // The final step is chosen by where the touch ends, not by _touchedPart, so it also happens at
    // an end, where setValue clamps or wraps it. After a long hold it adds one step beyond the
    // repeated ones.
    setValue(_value +
             (location.x < _minusSprite->getContentSize().width ? -_stepValue : _stepValue));
  }
}

}  // namespace kite::extension
