/*
 * Draws and drives an on/off switch. ControlSwitchSprite keeps one horizontal strip (on image, off
 * image, optional labels and thumb) inside a clipping node whose stencil uses the mask texture. It
 * lays out every part from a single x offset held between the off and on positions. ControlSwitch
 * owns one such sprite and moves that offset with the finger during a drag. On release it sets the
 * on state, which moves the offset to one end, either directly or through a 0.2 s ActionTween, and
 * sends VALUE_CHANGED.
 */
#include "extensions/controls/ControlSwitch.h"

#include "kite/2d/ClippingNode.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Touch.h"
#include "kite/renderer/Texture2D.h"

namespace kite::extension {

namespace {

template <class T>
void replaceRetainedPart(T*& slot, T* object) {
  if (object) object->retain();
  if (slot) slot->release();
  slot = object;
}

}  // namespace

// --- ControlSwitchSprite ---

ControlSwitchSprite* ControlSwitchSprite::create(Sprite* maskSprite, Sprite* onSprite,
                                                 Sprite* offSprite, Sprite* thumbSprite,
                                                 Label* onLabel, Label* offLabel) {
  auto* sprite = new ControlSwitchSprite();
  return autoreleasedOrNull(sprite, sprite->initWithMaskSprite(maskSprite, onSprite, offSprite,
                                                               thumbSprite, onLabel, offLabel));
}

ControlSwitchSprite::~ControlSwitchSprite() {
  replaceRetainedPart(_onSprite, static_cast<Sprite*>(nullptr));
  replaceRetainedPart(_offSprite, static_cast<Sprite*>(nullptr));
  replaceRetainedPart(_thumbSprite, static_cast<Sprite*>(nullptr));
  replaceRetainedPart(_onLabel, static_cast<Label*>(nullptr));
  replaceRetainedPart(_offLabel, static_cast<Label*>(nullptr));
  replaceRetainedPart(_clipperStencil, static_cast<Sprite*>(nullptr));
  replaceRetainedPart(_maskTexture, static_cast<Texture2D*>(nullptr));
}

bool ControlSwitchSprite::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite,
                                             Sprite* offSprite, Sprite* thumbSprite, Label* onLabel,
                                             Label* offLabel) {
  // The mask must carry a texture, since that texture both textures this sprite and builds the
  // clipping stencil. The labels may be null.
  if (!maskSprite || !maskSprite->getTexture() || !onSprite || !offSprite || !thumbSprite) {
    return false;
  }
  if (!Sprite::initWithTexture(maskSprite->getTexture())) return false;
  _onPosition = 0;
  // The strip slides left from x 0 (on) to half the thumb width minus the on width (off). With a
  // 60-wide on image and a 30-wide thumb, off is -45.
  _offPosition = thumbSprite->getContentSize().width * 0.5f - onSprite->getContentSize().width;
  _sliderXPosition = _onPosition;
  setOnSprite(onSprite);
  setOffSprite(offSprite);
  setThumbSprite(thumbSprite);
  setOnLabel(onLabel);
  setOffLabel(offLabel);

  ClippingNode* clipper = ClippingNode::create();
  // The stencil is a separate sprite on the mask texture, retained here so that needsLayout can
  // center it over the mask.
  replaceRetainedPart(_clipperStencil, Sprite::createWithTexture(maskSprite->getTexture()));
  clipper->setAlphaThreshold(0.1f);
  clipper->setStencil(_clipperStencil);
  clipper->addChild(onSprite);
  clipper->addChild(offSprite);
  if (onLabel) clipper->addChild(onLabel);
  if (offLabel) clipper->addChild(offLabel);
  clipper->addChild(thumbSprite);
  addChild(clipper);

  setMaskTexture(maskSprite->getTexture());
  // The switch is as big as the mask texture. needsLayout then places the strip at the on position
  // chosen above.
  setContentSize(_maskTexture->getContentSize());
  needsLayout();
  return true;
}

void ControlSwitchSprite::setMaskTexture(Texture2D* texture) {
  replaceRetainedPart(_maskTexture, texture);
}
void ControlSwitchSprite::setOnSprite(Sprite* sprite) { replaceRetainedPart(_onSprite, sprite); }
void ControlSwitchSprite::setOffSprite(Sprite* sprite) { replaceRetainedPart(_offSprite, sprite); }
void ControlSwitchSprite::setThumbSprite(Sprite* sprite) {
  replaceRetainedPart(_thumbSprite, sprite);
}
void ControlSwitchSprite::setOnLabel(Label* label) { replaceRetainedPart(_onLabel, label); }
void ControlSwitchSprite::setOffLabel(Label* label) { replaceRetainedPart(_offLabel, label); }

void ControlSwitchSprite::setSliderXPosition(float x) {
  // Values at or past either end snap to that end: with off -45 and on 0, -60 gives -45 and 10
  // gives 0.
  if (x <= _offPosition) {
    x = _offPosition;
  } else if (x >= _onPosition) {
    x = _onPosition;
  }
  _sliderXPosition = x;
  needsLayout();
}

void ControlSwitchSprite::updateTweenAction(float value, const std::string&) {
  setSliderXPosition(value);
}

void ControlSwitchSprite::needsLayout() {
  if (!_onSprite || !_offSprite || !_thumbSprite || !_maskTexture) return;
  const Size on = _onSprite->getContentSize();
  const Size off = _offSprite->getContentSize();
  const Size thumb = _thumbSprite->getContentSize();
  const Size mask = _maskTexture->getContentSize();
  // Every part is offset by the slider x. With on and off images 60 wide and x -45, the on image
  // centers at -15, the off image at 45 and the thumb at 15, on the seam between them.
  _onSprite->setPosition(Point(on.width / 2 + _sliderXPosition, on.height / 2));
  _offSprite->setPosition(Point(on.width + off.width / 2 + _sliderXPosition, off.height / 2));
  _thumbSprite->setPosition(Point(on.width + _sliderXPosition, mask.height / 2));
  if (_clipperStencil) _clipperStencil->setPosition(Point(mask.width / 2, mask.height / 2));
  if (_onLabel) {
    _onLabel->setAnchorPoint(Point(0.5f, 0.5f));
    // Each label sits a sixth of the thumb width outward from its image's center, away from the
    // thumb at the seam.
    _onLabel->setPosition(Point(_onSprite->getPosition().x - thumb.width / 6, on.height / 2));
  }
  if (_offLabel) {
    _offLabel->setAnchorPoint(Point(0.5f, 0.5f));
    _offLabel->setPosition(Point(_offSprite->getPosition().x + thumb.width / 6, off.height / 2));
  }
  setFlippedY(true);
}

// --- ControlSwitch ---

ControlSwitch* ControlSwitch::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                     Sprite* thumbSprite) {
  return create(maskSprite, onSprite, offSprite, thumbSprite, nullptr, nullptr);
}

ControlSwitch* ControlSwitch::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                     Sprite* thumbSprite, Label* onLabel, Label* offLabel) {
  auto* control = new ControlSwitch();
  return autoreleasedOrNull(control, control->initWithMaskSprite(maskSprite, onSprite, offSprite,
                                                                 thumbSprite, onLabel, offLabel));
}

ControlSwitch::~ControlSwitch() {
  if (_switchSprite) _switchSprite->release();
}

bool ControlSwitch::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                       Sprite* thumbSprite) {
  return initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, nullptr, nullptr);
}

bool ControlSwitch::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                       Sprite* thumbSprite, Label* onLabel, Label* offLabel) {
  // A held switch sprite marks an already initialised switch. The sprite is built before
  // Control::init, so if that init fails the autoreleased sprite is not kept.
  if (_switchSprite) return false;  // initialised once
  ControlSwitchSprite* sprite =
      ControlSwitchSprite::create(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel);
  if (!sprite) return false;
  if (!Control::init()) return false;
  // Starting on matches the strip, which ControlSwitchSprite starts at its on position.
  _on = true;
  _switchSprite = sprite;
  _switchSprite->retain();
  const Size size = _switchSprite->getContentSize();
  _switchSprite->setPosition(Point(size.width / 2, size.height / 2));
  addChild(_switchSprite);
  ignoreAnchorPointForPosition(false);
  setAnchorPoint(Point(0.5f, 0.5f));
  setContentSize(size);
  return true;
}

void ControlSwitch::setOn(bool isOn) { setOn(isOn, false); }

void ControlSwitch::setOn(bool isOn, bool animated) {
  // The state changes and VALUE_CHANGED goes out at once, even when the state is unchanged. An
  // animated call tweens from the current strip x, so the drawing catches up over 0.2 s.
  _on = isOn;
  if (_switchSprite) {
    const float target = _on ? _switchSprite->getOnPosition() : _switchSprite->getOffPosition();
    if (animated) {
      _switchSprite->runAction(ActionTween::create(0.2f, "sliderXPosition",
                                                   _switchSprite->getSliderXPosition(), target));
    } else {
      _switchSprite->setSliderXPosition(target);
    }
  }
  sendActionsForControlEvents(VALUE_CHANGED);
}

void ControlSwitch::setEnabled(bool enabled) {
  _enabled = enabled;
  if (_switchSprite) _switchSprite->setOpacity(enabled ? 255 : 128);
}

Point ControlSwitch::locationFromTouch(Touch* touch) {
  return convertToNodeSpace(touch->getLocation());
}

bool ControlSwitch::onTouchBegan(Touch* touch, Event*) {
  if (!_switchSprite || !isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
  _moved = false;
  const Point location = locationFromTouch(touch);
  // Stores the offset between finger and strip so that a drag keeps it. A strip at -20 and a touch
  // at 40 give 60, and moving the finger to 30 then puts the strip at -30.
  _initialTouchXPosition = location.x - _switchSprite->getSliderXPosition();
  _switchSprite->getThumbSprite()->setColor(Color3B(166, 166, 166));
  _switchSprite->needsLayout();
  return true;
}

void ControlSwitch::onTouchMoved(Touch* touch, Event*) {
  const Point location = locationFromTouch(touch);
  _moved = true;
  // setSliderXPosition clamps, so dragging past either end stops the strip there.
  _switchSprite->setSliderXPosition(location.x - _initialTouchXPosition);
}

void ControlSwitch::onTouchEnded(Touch* touch, Event*) {
  const Point location = locationFromTouch(touch);
  _switchSprite->getThumbSprite()->setColor(Color3B::WHITE);
  if (hasMoved()) {
    // After a drag, the side is decided by the finger's x against half the content width, not by
    // the strip. On an 80-wide switch, a release at x 39 turns it off and a release at 40 turns it
    // on. A tap without movement toggles instead, and both cases animate.
    setOn(!(location.x < _switchSprite->getContentSize().width / 2), true);
  } else {
    setOn(!_on, true);
  }
}

// A cancelled touch is handled as a release, so it also snaps or toggles and sends VALUE_CHANGED.
void ControlSwitch::onTouchCancelled(Touch* touch, Event* event) { onTouchEnded(touch, event); }

}  // namespace kite::extension
