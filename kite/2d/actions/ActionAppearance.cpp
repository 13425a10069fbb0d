/*
 * Implements appearance actions (blinking visibility, opacity fades, colour tints) and frame
 * animation for sprites. Each action captures the target's starting value in startWithTarget, and
 * update computes the value at progress t from it, using channelAt for each 0..255 channel. Fades
 * in and out are linked through reverse: the reversed fade reads the start opacity of the fade it
 * came from when it starts. Animate precomputes each frame's due time as a share of one loop, and
 * each update shows every frame that is due but not yet shown in the current loop.
 */
#include "kite/2d/actions/ActionAppearance.h"

#include <algorithm>
#include <cmath>

#include "kite/2d/Animation.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"

namespace kite {

namespace {

// from + change × t, truncated toward zero and held within 0..255.
uint8_t channelAt(int from, int change, float t) {
  // A fade from 200 with a change of -200 gives 100 at t = 0.5; the result 12.7 would truncate to
  // 12.
  const float value = std::trunc(static_cast<float>(from) + static_cast<float>(change) * t);
  // NaN and negative values both fail the test and give 0.
  if (!(value > 0)) return 0;
  if (value > 255) return 255;
  return static_cast<uint8_t>(value);
}

}  // namespace

// --- Blink ---

Blink* Blink::create(float duration, int blinks) {
  auto* ret = new Blink();
  ret->initWithDuration(duration, blinks);
  return autoreleased(ret);
}

bool Blink::initWithDuration(float duration, int blinks) {
  ActionInterval::initWithDuration(duration);
  // A negative count is ignored and leaves _times as it was.
  if (blinks >= 0) _times = blinks;
  return true;
}

Blink* Blink::clone() const { return create(_duration, _times); }

// Blinking is symmetric, so the reverse is a copy.
Blink* Blink::reverse() const { return create(_duration, _times); }

void Blink::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // Remembered so that stop can restore the visibility the node had before blinking.
  if (target) _originalState = target->isVisible();
}

void Blink::stop() {
  if (_target) _target->setVisible(_originalState);
  ActionInterval::stop();
}

void Blink::update(float time) {
  // isDone tests the elapsed time, so the final update at 1 changes nothing and stop restores the
  // visibility.
  if (!_target || isDone()) return;
  if (_times <= 0) {
    _target->setVisible(false);
    return;
  }
  // The time is cut into _times slices; the node is hidden in the first half of each slice and
  // shown in the second. With 3 blinks a slice is 1/3, so t = 0.2 (remainder 0.2 > 1/6) shows the
  // node and t = 0.4 (remainder about 0.067) hides it.
  const float slice = 1.0f / static_cast<float>(_times);
  const float m = fmodf(time, slice);
  _target->setVisible(m > slice / 2);
}

// --- FadeTo, FadeIn, FadeOut ---

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
  auto* ret = new FadeTo();
  ret->initWithDuration(duration, opacity);
  return autoreleased(ret);
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity) {
  ActionInterval::initWithDuration(duration);
  _toOpacity = opacity;
  return true;
}

FadeTo* FadeTo::clone() const { return create(_duration, _toOpacity); }

// Returns null, because a fade to a fixed opacity has no reverse.
FadeTo* FadeTo::reverse() const { return nullptr; }

void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target) _fromOpacity = target->getOpacity();
}

void FadeTo::update(float time) {
  if (!_target) return;
  // The change is computed as an int from both opacities and may be negative, as when fading from
  // 255 to 0.
  _target->setOpacity(channelAt(_fromOpacity, _toOpacity - _fromOpacity, time));
}

FadeIn* FadeIn::create(float d) {
  auto* ret = new FadeIn();
  ret->initWithDuration(d, 255);
  return autoreleased(ret);
}

FadeIn* FadeIn::clone() const { return create(_duration); }

FadeTo* FadeIn::reverse() const {
  FadeOut* action = FadeOut::create(_duration);
  // Links the new fade-out to this fade-in, so that on start it fades to this action's start
  // opacity.
  action->setReverseAction(this);
  return action;
}

void FadeIn::startWithTarget(Node* target) {
  // Set before FadeTo::startWithTarget reads the target. A linked fade-in returns to the opacity
  // at which its fade-out started; an unlinked one fades to 255.
  _toOpacity = _reverseAction ? _reverseAction->_fromOpacity : 255;
  FadeTo::startWithTarget(target);
}

FadeOut* FadeOut::create(float d) {
  auto* ret = new FadeOut();
  ret->initWithDuration(d, 0);
  return autoreleased(ret);
}

FadeOut* FadeOut::clone() const { return create(_duration); }

FadeTo* FadeOut::reverse() const {
  FadeIn* action = FadeIn::create(_duration);
  action->setReverseAction(this);
  return action;
}

void FadeOut::startWithTarget(Node* target) {
  // The same link as in FadeIn, with 0 as the target opacity when unlinked.
  _toOpacity = _reverseAction ? _reverseAction->_fromOpacity : 0;
  FadeTo::startWithTarget(target);
}

// --- TintTo, TintBy ---

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
  auto* ret = new TintTo();
  ret->initWithDuration(duration, red, green, blue);
  return autoreleased(ret);
}

bool TintTo::initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue) {
  ActionInterval::initWithDuration(duration);
  _to = Color3B(red, green, blue);
  return true;
}

TintTo* TintTo::clone() const { return create(_duration, _to.r, _to.g, _to.b); }

TintTo* TintTo::reverse() const { return nullptr; }

void TintTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target) _from = target->getColor();
}

void TintTo::update(float time) {
  if (!_target) return;
  // Each channel moves independently from its own start value toward its own end value.
  _target->setColor(Color3B(channelAt(_from.r, _to.r - _from.r, time),
                            channelAt(_from.g, _to.g - _from.g, time),
                            channelAt(_from.b, _to.b - _from.b, time)));
}

TintBy* TintBy::create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue) {
  auto* ret = new TintBy();
  ret->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue);
  return autoreleased(ret);
}

bool TintBy::initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen,
                              int16_t deltaBlue) {
  ActionInterval::initWithDuration(duration);
  _deltaR = deltaRed;
  _deltaG = deltaGreen;
  _deltaB = deltaBlue;
  return true;
}

TintBy* TintBy::clone() const { return create(_duration, _deltaR, _deltaG, _deltaB); }

// The reverse tints by the negated deltas from whatever colour the target has when it starts.
TintBy* TintBy::reverse() const {
  return create(_duration, static_cast<int16_t>(-_deltaR), static_cast<int16_t>(-_deltaG),
                static_cast<int16_t>(-_deltaB));
}

void TintBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // With no target, the start colour stays as it was.
  if (!target) return;
  const Color3B& color = target->getColor();
  _fromR = color.r;
  _fromG = color.g;
  _fromB = color.b;
}

void TintBy::update(float time) {
  if (!_target) return;
  // Deltas are added to the start colour, and channelAt holds each result within 0..255.
  _target->setColor(Color3B(channelAt(_fromR, _deltaR, time), channelAt(_fromG, _deltaG, time),
                            channelAt(_fromB, _deltaB, time)));
}

// --- Animate ---

Animate* Animate::create(Animation* animation) {
  // A null animation gives a null action.
  if (!animation) return nullptr;
  auto* ret = new Animate();
  ret->initWithAnimation(animation);
  return autoreleased(ret);
}

Animate::~Animate() {
  if (_animation) _animation->release();
  if (_origFrame) _origFrame->release();
}

bool Animate::initWithAnimation(Animation* animation) {
  // The duration covers every loop: a 2-second animation played 3 times lasts 6 seconds.
  const float singleDuration = animation->getDuration();
  ActionInterval::initWithDuration(singleDuration * static_cast<float>(animation->getLoops()));
  _nextFrame = 0;
  setAnimation(animation);
  _executedLoops = 0;

  // Each frame is due at the share of the loop's delay units taken by the frames before it,
  // so a zero delay per unit still plays every frame; a loop of no units shows them at once.
  const float totalUnits = animation->getTotalDelayUnits();
  float accumUnits = 0;
  _splitTimes.clear();
  _splitTimes.reserve(animation->getFrames().size());
  for (AnimationFrame* frame : animation->getFrames()) {
    // Delay units of 1, 2 and 1 give a total of 4 and split times of 0, 0.25 and 0.75.
    _splitTimes.push_back(totalUnits > 0 ? accumUnits / totalUnits : 0);
    accumUnits += frame->getDelayUnits();
  }
  return true;
}

void Animate::setAnimation(Animation* animation) {
  if (animation == _animation) return;
  if (animation) animation->retain();
  if (_animation) _animation->release();
  _animation = animation;
}

Animate* Animate::clone() const { return create(_animation->clone()); }

// Frames are cloned in reverse order, and a null frame ends the copy. The delay per unit, loop
// count and restore flag carry over.
Animate* Animate::reverse() const {
  Vector<AnimationFrame*> frames;
  const Vector<AnimationFrame*>& forward = _animation->getFrames();
  for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
    if (!*it) break;
    frames.pushBack((*it)->clone());
  }
  Animation* animation =
      Animation::create(frames, _animation->getDelayPerUnit(), _animation->getLoops());
  animation->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
  return create(animation);
}

void Animate::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // A frame kept from an earlier run is released first, so a restart holds at most one retained
  // frame.
  if (_origFrame) {
    _origFrame->release();
    _origFrame = nullptr;
  }
  auto* sprite = dynamic_cast<Sprite*>(target);
  if (sprite && _animation->getRestoreOriginalFrame()) {
    // Retained until the next start or the destructor, so that stop can put it back.
    _origFrame = sprite->getSpriteFrame();
    _origFrame->retain();
  }
  _nextFrame = 0;
  _executedLoops = 0;
}

void Animate::stop() {
  auto* sprite = dynamic_cast<Sprite*>(_target);
  // The frame is restored only for a sprite target whose animation still has the restore flag set.
  if (sprite && _origFrame && _animation->getRestoreOriginalFrame()) {
    sprite->setSpriteFrame(_origFrame);
  }
  ActionInterval::stop();
}

void Animate::update(float time) {
  auto* sprite = dynamic_cast<Sprite*>(_target);
  if (!sprite) return;

  // At t = 1 the time stays 1, so every remaining frame becomes due. Below 1 the progress is
  // scaled by the loop count: with 3 loops, t = 0.5 becomes 1.5, which is loop 1 at in-loop time
  // 0.5. Passing into a new loop resets _nextFrame so that it plays from its first frame.
  if (time < 1.0f) {
    time *= static_cast<float>(_animation->getLoops());
    const auto loop = static_cast<unsigned int>(time);
    if (loop > _executedLoops) {
      _nextFrame = 0;
      ++_executedLoops;
    }
    time = fmodf(time, 1.0f);
  }

  const Vector<AnimationFrame*>& frames = _animation->getFrames();
  // Bounded by both sizes, so the index stays valid for both _splitTimes and frames.
  const int count = std::min(static_cast<int>(frames.size()), static_cast<int>(_splitTimes.size()));
  // Starts at the first frame not yet shown and stops at the first frame not yet due. Each frame
  // is therefore set at most once per loop, and several frames may be set in one update when
  // frames are short.
  for (int i = _nextFrame; i < count; ++i) {
    if (_splitTimes[i] > time) break;
    sprite->setSpriteFrame(frames.at(i)->getSpriteFrame());
    _nextFrame = i + 1;
  }
}

}  // namespace kite
