/*
 * Two interval actions drive a ProgressTimer's percentage by linear interpolation over time 0 to
 * 1. ProgressTo takes its start value from the timer when started, while ProgressFromTo carries
 * both ends from creation.
 */
#include "kite/2d/actions/ActionProgressTimer.h"

#include "kite/2d/ProgressTimer.h"

namespace kite {

ProgressTo* ProgressTo::create(float duration, float percent) {
  auto* action = new ProgressTo();
  action->initWithDuration(duration, percent);
  action->autorelease();
  return action;
}

bool ProgressTo::initWithDuration(float duration, float percent) {
  if (!ActionInterval::initWithDuration(duration)) return false;
  _to = percent;
  return true;
}

// The start value is not copied; the clone reads its own from the timer when it starts.
ProgressTo* ProgressTo::clone() const { return create(_duration, _to); }

ProgressTo* ProgressTo::reverse() const { return nullptr; }

void ProgressTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // A target that is not a timer leaves _from at the value an earlier start left, 0 for a new
  // action.
  if (auto* timer = dynamic_cast<ProgressTimer*>(target)) {
    _from = timer->getPercentage();
    // A full timer starts over.
    if (_from == 100) _from = 0;
  }
}

void ProgressTo::update(float time) {
  if (auto* timer = dynamic_cast<ProgressTimer*>(_target)) {
    // Linear in time: from 20 to 80 at time 0.5 writes 20 + 60 × 0.5 = 50.
    timer->setPercentage(_from + (_to - _from) * time);
  }
}

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage) {
  auto* action = new ProgressFromTo();
  action->initWithDuration(duration, fromPercentage, toPercentage);
  action->autorelease();
  return action;
}

bool ProgressFromTo::initWithDuration(float duration, float fromPercentage, float toPercentage) {
  if (!ActionInterval::initWithDuration(duration)) return false;
  _to = toPercentage;
  _from = fromPercentage;
  return true;
}

ProgressFromTo* ProgressFromTo::clone() const { return create(_duration, _from, _to); }

ProgressFromTo* ProgressFromTo::reverse() const { return create(_duration, _to, _from); }

void ProgressFromTo::update(float time) {
  if (auto* timer = dynamic_cast<ProgressTimer*>(_target)) {
    timer->setPercentage(_from + (_to - _from) * time);
  }
}

}  // namespace kite
