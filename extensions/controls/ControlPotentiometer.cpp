/*
 * Implements a rotary knob from three sprites: a track, a radial progress timer and a thumb
 * stacked above them. The value is kept in [minimum, maximum] and shown as the timer's fill
 * percentage and the thumb's rotation. A drag adds the angle swept around the timer's position
 * since the previous touch to the value, one full turn being the whole range. Every setValue sends
 * VALUE_CHANGED.
 */
#include "extensions/controls/ControlPotentiometer.h"

#include <algorithm>
#include <cmath>

#include "extensions/controls/ControlUtils.h"
#include "kite/2d/ProgressTimer.h"
#include "kite/2d/Sprite.h"

namespace kite::extension {

namespace {

// Retains before releasing, so setting the same object again keeps it alive.
template <class T>
void replaceKnobPart(T*& slot, T* object) {
  if (object) object->retain();
  if (slot) slot->release();
  slot = object;
}

}  // namespace

ControlPotentiometer* ControlPotentiometer::create(const std::string& backgroundFile,
                                                   const std::string& progressFile,
                                                   const std::string& thumbFile) {
  // Each sprite is created before the knob; if any is missing, the progress timer or the init
  // check fails.
  Sprite* track = spriteFromExistingFile(backgroundFile);
  Sprite* thumb = spriteFromExistingFile(thumbFile);
  Sprite* progress = spriteFromExistingFile(progressFile);
  ProgressTimer* timer = progress ? ProgressTimer::create(progress) : nullptr;
  auto* knob = new ControlPotentiometer();
  return autoreleasedOrNull(
      knob, knob->initWithTrackSprite_ProgressTimer_ThumbSprite(track, timer, thumb));
}

ControlPotentiometer::~ControlPotentiometer() {
  replaceKnobPart(_thumbSprite, static_cast<Sprite*>(nullptr));
  replaceKnobPart(_progressTimer, static_cast<ProgressTimer*>(nullptr));
}

bool ControlPotentiometer::initWithTrackSprite_ProgressTimer_ThumbSprite(
    Sprite* trackSprite, ProgressTimer* progressTimer, Sprite* thumbSprite) {
  // A thumb already present means init has run, so a second call fails.
  if (!trackSprite || !progressTimer || !thumbSprite || _thumbSprite) return false;
  if (!Control::init()) return false;
  setProgressTimer(progressTimer);
  setThumbSprite(thumbSprite);
  thumbSprite->setPosition(progressTimer->getPosition());
  // The thumb is drawn above the progress timer, which is drawn above the track; the track is held
  // only as a child.
  addChild(thumbSprite, 2);
  addChild(progressTimer, 1);
  addChild(trackSprite);
  setContentSize(trackSprite->getContentSize());
  _minimumValue = 0;
  _maximumValue = 1;
  // Runs through setValue, so VALUE_CHANGED is sent once during init.
  setValue(0);
  return true;
}

void ControlPotentiometer::setThumbSprite(Sprite* sprite) { replaceKnobPart(_thumbSprite, sprite); }
void ControlPotentiometer::setProgressTimer(ProgressTimer* timer) {
  replaceKnobPart(_progressTimer, timer);
}

void ControlPotentiometer::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  if (_thumbSprite) _thumbSprite->setOpacity(enabled ? 255 : 128);
}

void ControlPotentiometer::setValue(float value) {
  value = std::max(value, _minimumValue);
  value = std::min(value, _maximumValue);
  _value = value;
  const float range = _maximumValue - _minimumValue;
  // E.g. range [0, 10] and value 2.5 give 25 % fill and a 90° thumb; a zero range shows 0.
  const float percent = range != 0 ? (_value - _minimumValue) / range : 0;
  if (_progressTimer) _progressTimer->setPercentage(percent * 100.0f);
  if (_thumbSprite) _thumbSprite->setRotation(percent * 360.0f);
  sendActionsForControlEvents(VALUE_CHANGED);
}

void ControlPotentiometer::setMinimumValue(float minimumValue) {
  _minimumValue = minimumValue;
  // If the new minimum reaches the maximum, the maximum becomes minimum + 1, e.g. 5 over a maximum
  // of 1 gives [5, 6], and the value is then moved to the maximum.
  if (_minimumValue >= _maximumValue) _maximumValue = _minimumValue + 1.0f;
  setValue(_maximumValue);
}

void ControlPotentiometer::setMaximumValue(float maximumValue) {
  _maximumValue = maximumValue;
  // Mirrors setMinimumValue: a maximum at or below the minimum sets the minimum to maximum − 1,
  // and the value is moved to the minimum.
  if (_maximumValue <= _minimumValue) _minimumValue = _maximumValue - 1.0f;
  setValue(_minimumValue);
}

bool ControlPotentiometer::isTouchInside(Touch* touch) {
  if (!_progressTimer) return false;
  const Point location = getTouchLocation(touch);
  const float distance = distanceBetweenPointAndPoint(_progressTimer->getPosition(), location);
  // The radius comes from the content size, which init set to the track's size.
  return distance < std::min(_contentSize.width / 2, _contentSize.height / 2);
}

bool ControlPotentiometer::onTouchBegan(Touch* touch, Event*) {
  if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
  _previousLocation = getTouchLocation(touch);
  potentiometerBegan(_previousLocation);
  return true;
}

void ControlPotentiometer::onTouchMoved(Touch* touch, Event*) {
  potentiometerMoved(getTouchLocation(touch));
}

void ControlPotentiometer::onTouchEnded(Touch*, Event*) { potentiometerEnded(Point::ZERO); }

float ControlPotentiometer::distanceBetweenPointAndPoint(const Point& point1,
                                                         const Point& point2) const {
  const float dx = point1.x - point2.x;
  const float dy = point1.y - point2.y;
  return std::sqrt(dx * dx + dy * dy);
}

float ControlPotentiometer::angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(
    const Point& beginLineA, const Point& endLineA, const Point& beginLineB,
    const Point& endLineB) const {
  // atan2 takes dx before dy, so the angle is measured from the y axis.
  const float a = std::atan2(endLineA.x - beginLineA.x, endLineA.y - beginLineA.y);
  const float b = std::atan2(endLineB.x - beginLineB.x, endLineB.y - beginLineB.y);
  return (a - b) * 180.0f / 3.1415927f;
}

void ControlPotentiometer::potentiometerBegan(const Point&) {
  setSelected(true);
  if (_thumbSprite) _thumbSprite->setColor(Color3B(166, 166, 166));
}

void ControlPotentiometer::potentiometerMoved(const Point& location) {
  if (!_progressTimer) return;
  float angle = angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(
      _progressTimer->getPosition(), location, _progressTimer->getPosition(), _previousLocation);
  // Wraps the difference into [−180, 180] so crossing the seam counts as a short move, e.g. −170
  // minus 170 is −340, which becomes +20.
  if (angle > 180) angle -= 360;
  if (angle < -180) angle += 360;
  // E.g. 20° over range [0, 10] adds 10 × 20 / 360 ≈ 0.56; setValue then clamps the result.
  setValue(_value + angle / 360.0f * (_maximumValue - _minimumValue));
  // Each move measures against the last location, so the value tracks the angle swept step by
  // step.
  _previousLocation = location;
}

void ControlPotentiometer::potentiometerEnded(const Point&) {
  if (_thumbSprite) _thumbSprite->setColor(Color3B::WHITE);
  setSelected(false);
}

}  // namespace kite::extension
