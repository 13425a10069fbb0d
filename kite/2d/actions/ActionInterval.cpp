/*
 * Implements the composite and time actions. Sequence and Spawn hold two children and are built
 * from longer lists by folding from the left, so three actions become a pair whose first child is
 * itself a pair; a single action is paired with the empty ExtraAction. Each composite retains its
 * children on init, releases them in its destructor, starts them from its own startWithTarget and
 * maps its normalised time to theirs in update. A shared helper lets instant children act once per
 * run, using flags that startWithTarget resets.
 */
#include "kite/2d/actions/ActionInterval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kite/2d/Node.h"

namespace kite {

namespace {

// Composites record this once at init, after Spawn has padded its children.
bool isInstant(const FiniteTimeAction* action) {
  return dynamic_cast<const ActionInstant*>(action) != nullptr;
}

// Updates a child that a composite passes every update on, letting an instant child act
// only once per run of the composite.
void updateChild(FiniteTimeAction* child, bool instant, bool& acted, float t) {
  if (!child) return;
  // The flag is cleared in the owning composite's startWithTarget; interval children skip the
  // check and receive every update.
  if (instant) {
    if (acted) return;
    acted = true;
  }
  child->update(t);
}

template <class Composite>
Composite* foldList(FiniteTimeAction* action1, va_list args) {
  if (!action1) return nullptr;
  // Reads arguments up to the null terminator; with no second action the single action is paired
  // with ExtraAction so the result is still a composite.
  FiniteTimeAction* now = va_arg(args, FiniteTimeAction*);
  if (!now) return Composite::createWithTwoActions(action1, ExtraAction::create());
  Composite* result = Composite::createWithTwoActions(action1, now);
  // Folds from the left: for a, b, c this builds the pair of (a, b) with c. The loop also stops if
  // a pair cannot be built.
  while (result && (now = va_arg(args, FiniteTimeAction*)) != nullptr) {
    result = Composite::createWithTwoActions(result, now);
  }
  return result;
}

template <class Composite>
Composite* foldVector(const Vector<FiniteTimeAction*>& actions) {
  // A null element makes createWithTwoActions fail, and the loop then ends with a null result.
  if (actions.empty()) return nullptr;
  if (actions.size() == 1)
    return Composite::createWithTwoActions(actions.at(0), ExtraAction::create());
  Composite* result = Composite::createWithTwoActions(actions.at(0), actions.at(1));
  for (ssize_t i = 2; result && i < actions.size(); ++i) {
    result = Composite::createWithTwoActions(result, actions.at(i));
  }
  return result;
}

template <class T>
void replaceRetained(T*& slot, T* value) {
  // Returns early for the value already held; otherwise the new value is retained before the old
  // one is released.
  if (slot == value) return;
  if (value) value->retain();
  if (slot) slot->release();
  slot = value;
}

}  // namespace

// --- ExtraAction ---

ExtraAction* ExtraAction::create() {
  auto* ret = new ExtraAction();
  ret->autorelease();
  return ret;
}

ExtraAction* ExtraAction::clone() const { return create(); }

ExtraAction* ExtraAction::reverse() const { return create(); }

// Doing nothing on update and step, it only fills the second slot of a one-action composite.
void ExtraAction::update(float /*t*/) {}

void ExtraAction::step(float /*dt*/) {}

// --- Sequence ---

Sequence* Sequence::create(FiniteTimeAction* action1, ...) {
  va_list args;
  va_start(args, action1);
  Sequence* ret = createWithVariableList(action1, args);
  va_end(args);
  return ret;
}

Sequence* Sequence::createWithVariableList(FiniteTimeAction* action1, va_list args) {
  return foldList<Sequence>(action1, args);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& arrayOfActions) {
  return foldVector<Sequence>(arrayOfActions);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo) {
  auto* ret = new Sequence();
  // The action is deleted rather than released because it has not been autoreleased yet.
  if (!ret->initWithTwoActions(actionOne, actionTwo)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool Sequence::initWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo) {
  if (!actionOne || !actionTwo) return false;
  // A sequence lasts as long as both children together.
  initWithDuration(actionOne->getDuration() + actionTwo->getDuration());
  actionOne->retain();
  actionTwo->retain();
  _actions[0] = actionOne;
  _actions[1] = actionTwo;
  return true;
}

Sequence::~Sequence() {
  if (_actions[0]) _actions[0]->release();
  if (_actions[1]) _actions[1]->release();
}

Sequence* Sequence::clone() const {
  return createWithTwoActions(_actions[0]->clone(), _actions[1]->clone());
}

Sequence* Sequence::reverse() const {
  return createWithTwoActions(_actions[1]->reverse(), _actions[0]->reverse());
}

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // _split is the normalised time at which the first child hands over; for children of 1 and 3
  // seconds it is 0.25.
  _split = _actions[0]->getDuration() / _duration;
  _last = -1;
}

void Sequence::stop() {
  // Only the child updated last can still be running.
  if (_last != -1) _actions[_last]->stop();
  ActionInterval::stop();
}

void Sequence::update(float t) {
  int found;
  float newT;
  if (t < _split) {
    found = 0;
    // With _split 0.25, t = 0.1 gives the first child 0.4; a zero split gives 1.
    newT = _split != 0 ? t / _split : 1;
    if (_last == 1) {
      // Running backwards past the split.
      _actions[1]->update(0);
      _actions[1]->stop();
    }
  } else {
    found = 1;
    // With _split 0.25, t = 0.5 gives the second child (0.5 − 0.25) / 0.75 = 1/3.
    newT = _split == 1 ? 1 : (t - _split) / (1 - _split);
    // No child has run yet, because the first update jumped past the split; the first child still
    // starts, ends and stops so its final state is applied before the second begins.
    if (_last == -1) {
      _actions[0]->startWithTarget(_target);
      _actions[0]->update(1);
      _actions[0]->stop();
    } else if (_last == 0) {
      _actions[0]->update(1);
      _actions[0]->stop();
    }
  }
  // Keeps an instant child from acting twice.
  if (found == _last && _actions[found]->isDone()) return;
  // A child is started only when control moves to it, so a child that keeps running is not
  // restarted every frame.
  if (found != _last) _actions[found]->startWithTarget(_target);
  _actions[found]->update(newT);
  _last = found;
}

// --- Spawn ---

Spawn* Spawn::create(FiniteTimeAction* action1, ...) {
  va_list args;
  va_start(args, action1);
  Spawn* ret = createWithVariableList(action1, args);
  va_end(args);
  return ret;
}

Spawn* Spawn::createWithVariableList(FiniteTimeAction* action1, va_list args) {
  return foldList<Spawn>(action1, args);
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& arrayOfActions) {
  return foldVector<Spawn>(arrayOfActions);
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2) {
  auto* ret = new Spawn();
  if (!ret->initWithTwoActions(action1, action2)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool Spawn::initWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2) {
  if (!action1 || !action2) return false;
  const float d1 = action1->getDuration();
  const float d2 = action2->getDuration();
  // A spawn lasts as long as its longer child.
  initWithDuration(std::max(d1, d2));
  // Pads the shorter child so both end together: for 2 and 0.5 seconds the second becomes a
  // sequence of itself and a 1.5-second delay. A padded instant child becomes a sequence, so it is
  // no longer treated as instant.
  if (d1 > d2) {
    action2 = Sequence::createWithTwoActions(action2, DelayTime::create(d1 - d2));
  } else if (d1 < d2) {
    action1 = Sequence::createWithTwoActions(action1, DelayTime::create(d2 - d1));
  }
  action1->retain();
  action2->retain();
  _one = action1;
  _two = action2;
  _oneInstant = isInstant(action1);
  _twoInstant = isInstant(action2);
  return true;
}

Spawn::~Spawn() {
  if (_one) _one->release();
  if (_two) _two->release();
}

Spawn* Spawn::clone() const { return createWithTwoActions(_one->clone(), _two->clone()); }

Spawn* Spawn::reverse() const { return createWithTwoActions(_one->reverse(), _two->reverse()); }

void Spawn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // Clears the acted flags so instant children act again in this run, then starts both children on
  // the same target.
  _oneActed = _twoActed = false;
  _one->startWithTarget(target);
  _two->startWithTarget(target);
}

void Spawn::stop() {
  _one->stop();
  _two->stop();
  ActionInterval::stop();
}

// Both children see the same normalised time; the padding makes their ends line up at 1.
void Spawn::update(float t) {
  updateChild(_one, _oneInstant, _oneActed, t);
  updateChild(_two, _twoInstant, _twoActed, t);
}

// --- Repeat ---

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
  auto* ret = new Repeat();
  if (!ret->initWithAction(action, times)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned int times) {
  if (!action) return false;
  // The total duration is the inner duration times the count; a count of 0 gives duration 0.
  initWithDuration(action->getDuration() * static_cast<float>(times));
  _times = times;
  action->retain();
  _innerAction = action;
  _actionInstant = isInstant(action);
  _total = 0;
  return true;
}

Repeat::~Repeat() {
  if (_innerAction) _innerAction->release();
}

void Repeat::setInnerAction(FiniteTimeAction* action) { replaceRetained(_innerAction, action); }

Repeat* Repeat::clone() const { return create(_innerAction->clone(), _times); }

Repeat* Repeat::reverse() const { return create(_innerAction->reverse(), _times); }

void Repeat::startWithTarget(Node* target) {
  _total = 0;
  // _nextDt starts at the end of the first repetition, 1 / times of the whole; with 4 repetitions,
  // 0.25.
  _nextDt = _innerAction->getDuration() / _duration;
  ActionInterval::startWithTarget(target);
  _innerAction->startWithTarget(target);
}

void Repeat::stop() {
  _innerAction->stop();
  ActionInterval::stop();
}

void Repeat::update(float t) {
  // share is one repetition's fraction of the whole, the same value _nextDt started with.
  const float share = _innerAction->getDuration() / _duration;
  if (t < _nextDt) {
    // Still inside the first pending repetition: the fractional part of t × times is the progress
    // within it.
    _innerAction->update(fmodf(t * static_cast<float>(_times), 1.0f));
    return;
  }
  // Finishes each repetition whose end t has passed: updated to 1, counted, stopped and restarted,
  // while _nextDt moves one share on until it reaches t. With 4 repetitions, t = 0.3 completes one
  // and sets _nextDt to 0.5.
  if (t > _nextDt) {
    while (_total < _times) {
      _innerAction->update(1);
      ++_total;
      _innerAction->stop();
      _innerAction->startWithTarget(_target);
      _nextDt += share;
      if (_nextDt >= t) break;
    }
  }
  // The last repetition can end exactly at t = 1 without being passed over, so it is counted here:
  // with _nextDt at 1 and three done, t = 1 brings the count to 4.
  if (t >= 1 && _total < _times) ++_total;
  // An instant inner action has already acted through the loop's updates to 1.
  if (_actionInstant) return;
  // When all are counted the inner action is left at its end and stopped; otherwise it gets its
  // progress in the current repetition, which for t = 0.3 of 4 is (0.3 − 0.25) / 0.25 = 0.2.
  if (_total == _times) {
    _innerAction->update(1);
    _innerAction->stop();
  } else {
    // The progress within the current repetition, so the frame that crosses a boundary
    // carries the time run past it.
    _innerAction->update(share > 0 ? (t - (_nextDt - share)) / share : 1);
  }
}

// Done once every repetition has been counted.
bool Repeat::isDone() const { return _total == _times; }

// --- RepeatForever ---

RepeatForever* RepeatForever::create(ActionInterval* action) {
  auto* ret = new RepeatForever();
  if (!ret->initWithAction(action)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool RepeatForever::initWithAction(ActionInterval* action) {
  if (!action) return false;
  action->retain();
  _innerAction = action;
  return true;
}

RepeatForever::~RepeatForever() {
  if (_innerAction) _innerAction->release();
}

void RepeatForever::setInnerAction(ActionInterval* action) {
  replaceRetained(_innerAction, action);
}

RepeatForever* RepeatForever::clone() const { return create(_innerAction->clone()); }

RepeatForever* RepeatForever::reverse() const { return create(_innerAction->reverse()); }

void RepeatForever::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  _innerAction->startWithTarget(target);
}

void RepeatForever::step(float dt) {
  // The inner action is stepped directly, so it tracks its own elapsed time.
  _innerAction->step(dt);
  if (_innerAction->isDone()) {
    // diff is the time run past the end: a 1-second inner action at 1.05 seconds elapsed carries
    // 0.05 into the next repetition.
    const float diff = _innerAction->getElapsed() - _innerAction->getDuration();
    _innerAction->startWithTarget(_target);
    // The first step of a start updates at 0 and ignores its time; the second carries the
    // time that ran past the end.
    _innerAction->step(0);
    _innerAction->step(diff);
  }
}

bool RepeatForever::isDone() const { return false; }

// --- DelayTime ---

DelayTime* DelayTime::create(float d) {
  auto* ret = new DelayTime();
  ret->initWithDuration(d);
  ret->autorelease();
  return ret;
}

// Nothing changes on update; the action only takes up its duration.
void DelayTime::update(float /*t*/) {}

// A delay reverses to an equal delay.
DelayTime* DelayTime::reverse() const { return create(_duration); }

DelayTime* DelayTime::clone() const { return create(_duration); }

// --- ReverseTime ---

ReverseTime* ReverseTime::create(const FiniteTimeAction* action) {
  auto* ret = new ReverseTime();
  // Clones the given action so the caller's action is not driven by this one; a null action fails
  // init and gives null.
  if (!ret->initWithAction(action ? action->clone() : nullptr)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool ReverseTime::initWithAction(FiniteTimeAction* action) {
  if (!action) return false;
  initWithDuration(action->getDuration());
  action->retain();
  _other = action;
  _otherInstant = isInstant(action);
  return true;
}

ReverseTime::~ReverseTime() {
  if (_other) _other->release();
}

// create clones again, so each clone owns a separate copy of the action.
ReverseTime* ReverseTime::clone() const { return create(_other); }

ActionInterval* ReverseTime::reverse() const {
  FiniteTimeAction* forward = _other->clone();
  if (auto* interval = dynamic_cast<ActionInterval*>(forward)) return interval;
  // An instant action played forward, as a timed action.
  return Sequence::createWithTwoActions(forward, ExtraAction::create());
}

void ReverseTime::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  _otherActed = false;
  // The child runs on the same target; as t goes from 0 to 1 it receives 1 down to 0, so an
  // instant child acts on the first update.
  _other->startWithTarget(target);
}

void ReverseTime::stop() {
  _other->stop();
  ActionInterval::stop();
}

void ReverseTime::update(float t) { updateChild(_other, _otherInstant, _otherActed, 1 - t); }

// --- TargetedAction ---

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action) {
  auto* ret = new TargetedAction();
  if (!ret->initWithTarget(target, action)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool TargetedAction::initWithTarget(Node* target, FiniteTimeAction* action) {
  if (!action) return false;
  initWithDuration(action->getDuration());
  // A null forced target is accepted; the inner action is then started on null.
  if (target) target->retain();
  _forcedTarget = target;
  action->retain();
  _action = action;
  _actionInstant = isInstant(action);
  return true;
}

TargetedAction::~TargetedAction() {
  if (_forcedTarget) _forcedTarget->release();
  if (_action) _action->release();
}

void TargetedAction::setForcedTarget(Node* forcedTarget) {
  replaceRetained(_forcedTarget, forcedTarget);
}

// Clones share the same forced target, retained once more by the new action.
TargetedAction* TargetedAction::clone() const { return create(_forcedTarget, _action->clone()); }

TargetedAction* TargetedAction::reverse() const {
  return create(_forcedTarget, _action->reverse());
}

void TargetedAction::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  _actionActed = false;
  // The inner action runs on the forced target, not on the node this action was started with.
  _action->startWithTarget(_forcedTarget);
}

void TargetedAction::stop() { _action->stop(); }

void TargetedAction::update(float t) { updateChild(_action, _actionInstant, _actionActed, t); }

}  // namespace kite
