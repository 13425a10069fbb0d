/*
 * Implements the base action classes and Speed. Action holds its target only between
 * startWithTarget and stop. ActionInterval turns frame times into a clamped progress and passes it
 * to update, and ActionInstant updates at 1 on every step. Speed forwards start, stop, step and
 * done to the inner action it retains, scaling each step's time.
 */
#include "kite/2d/actions/Action.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kite/base/StringUtils.h"

namespace kite {

std::string Action::description() const { return StringUtils::format("<Action | Tag = %d", _tag); }

bool Action::isDone() const { return true; }

void Action::startWithTarget(Node* target) {
  _originalTarget = target;
  _target = target;
}

void Action::stop() { _target = nullptr; }

void Action::step(float /*dt*/) {}

void Action::update(float /*t*/) {}

void FiniteTimeAction::setDuration(float duration) {
  // A zero, negative or NaN duration fails the test and becomes FLT_EPSILON, so the division in
  // step always has a positive divisor.
  _duration = duration > 0 ? duration : FLT_EPSILON;
}

bool ActionInterval::initWithDuration(float d) {
  setDuration(d);
  _elapsed = 0;
  _firstTick = true;
  return true;
}

bool ActionInterval::isDone() const { return _elapsed >= _duration; }

void ActionInterval::step(float dt) {
  // The first step after a start resets the elapsed time and ignores dt. With a duration of 0.5
  // and steps of 0.1, the updates come at t = 0, 0.2, 0.4, 0.6, 0.8 and 1.
  if (_firstTick) {
    _firstTick = false;
    _elapsed = 0;
  } else {
    _elapsed += dt;
  }
  const float ratio = _elapsed / std::max(_duration, FLT_EPSILON);
  float t;
  // A NaN ratio, as from infinite elapsed time over an infinite duration, is treated as finished.
  if (std::isnan(ratio) || ratio >= 1) {
    t = 1;
  } else if (ratio <= 0) {
    t = 0;
  } else {
    t = ratio;
  }
  update(t);
}

void ActionInterval::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  _elapsed = 0;
  _firstTick = true;
}

bool ActionInstant::isDone() const { return true; }

void ActionInstant::step(float /*dt*/) { update(1); }

void ActionInstant::update(float /*t*/) {}

Speed* Speed::create(ActionInterval* action, float speed) {
  auto* ret = new Speed();
  // A null action fails init, so the result is null.
  if (ret->initWithAction(action, speed)) {
    ret->autorelease();
    return ret;
  }
  delete ret;
  return nullptr;
}

Speed::~Speed() {
  if (_innerAction) _innerAction->release();
}

bool Speed::initWithAction(ActionInterval* action, float speed) {
  if (!action) return false;
  action->retain();
  _innerAction = action;
  _speed = speed;
  return true;
}

void Speed::setInnerAction(ActionInterval* action) {
  // Returning early on the same action avoids releasing it while it is still held.
  if (_innerAction == action) return;
  if (action) action->retain();
  if (_innerAction) _innerAction->release();
  _innerAction = action;
}

// When the inner action's reverse is null, create returns null as well.
Speed* Speed::clone() const { return Speed::create(_innerAction->clone(), _speed); }

Speed* Speed::reverse() const { return Speed::create(_innerAction->reverse(), _speed); }

void Speed::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  _innerAction->startWithTarget(target);
}

void Speed::stop() {
  // The inner action is stopped before this action clears its own target.
  _innerAction->stop();
  Action::stop();
}

// At speed 2, a frame of 0.016 s advances the inner action by 0.032 s.
void Speed::step(float dt) { _innerAction->step(dt * _speed); }

bool Speed::isDone() const { return _innerAction->isDone(); }

}  // namespace kite
