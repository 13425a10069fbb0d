/*
 * Builds an ActionTween, freeing it and returning nullptr if the interval's init fails, then on
 * each update passes the interpolated value and its key to the target when that target is an
 * ActionTweenDelegate.
 */
#include "kite/2d/actions/ActionTween.h"

#include "kite/2d/Node.h"

namespace kite {

ActionTween* ActionTween::create(float duration, const std::string& key, float from, float to) {
  auto* ret = new ActionTween();
  if (!ret->initWithDuration(duration, key, from, to)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool ActionTween::initWithDuration(float duration, const std::string& key, float from, float to) {
  if (!ActionInterval::initWithDuration(duration)) return false;
  _key = key;
  _from = from;
  _to = to;
  return true;
}

ActionTween* ActionTween::clone() const { return create(_duration, _key, _from, _to); }

ActionTween* ActionTween::reverse() const { return create(_duration, _key, _to, _from); }

void ActionTween::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  _delta = _to - _from;
}

void ActionTween::update(float dt) {
  if (auto* delegate = dynamic_cast<ActionTweenDelegate*>(_target)) {
    // Written so that dt 1 gives exactly `_to`. Example: from 10 to 30 at dt 0.25 gives 30 −
    // 20·0.75 = 15.
    delegate->updateTweenAction(_to - _delta * (1 - dt), _key);
  }
}

}  // namespace kite
