/*
 * Implements the instant actions: each factory allocates, sets its one field and returns the
 * action autoreleased, and clone rebuilds through the same factory. Every update applies the whole
 * effect to the current target and does nothing without one. CallFunc and CallFuncN share execute
 * as their hook, which update calls virtually.
 */
#include "kite/2d/actions/ActionInstant.h"

#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"

namespace kite {

// --- Show, Hide, ToggleVisibility ---

Show* Show::create() { return autoreleased(new Show()); }

void Show::update(float /*time*/) {
  if (_target) _target->setVisible(true);
}

// Show and Hide reverse to each other; each call builds a new action.
ActionInstant* Show::reverse() const { return Hide::create(); }

Show* Show::clone() const { return create(); }

Hide* Hide::create() { return autoreleased(new Hide()); }

void Hide::update(float /*time*/) {
  if (_target) _target->setVisible(false);
}

ActionInstant* Hide::reverse() const { return Show::create(); }

Hide* Hide::clone() const { return create(); }

ToggleVisibility* ToggleVisibility::create() { return autoreleased(new ToggleVisibility()); }

void ToggleVisibility::update(float /*time*/) {
  if (_target) _target->setVisible(!_target->isVisible());
}

// Toggling twice restores the visibility, so a toggle reverses to another toggle.
ToggleVisibility* ToggleVisibility::reverse() const { return create(); }

ToggleVisibility* ToggleVisibility::clone() const { return create(); }

// --- RemoveSelf ---

RemoveSelf* RemoveSelf::create(bool isNeedCleanUp) {
  auto* ret = new RemoveSelf();
  ret->_isNeedCleanUp = isNeedCleanUp;
  return autoreleased(ret);
}

void RemoveSelf::update(float /*time*/) {
  if (_target) _target->removeFromParentAndCleanup(_isNeedCleanUp);
}

// The reverse removes again with the same cleanup flag.
RemoveSelf* RemoveSelf::reverse() const { return create(_isNeedCleanUp); }

RemoveSelf* RemoveSelf::clone() const { return create(_isNeedCleanUp); }

// --- FlipX, FlipY ---

FlipX* FlipX::create(bool x) {
  auto* ret = new FlipX();
  ret->_flipX = x;
  return autoreleased(ret);
}

void FlipX::update(float /*time*/) {
  // The cast yields null for a null target as well as for a node that is not a sprite.
  if (auto* sprite = dynamic_cast<Sprite*>(_target)) sprite->setFlippedX(_flipX);
}

FlipX* FlipX::reverse() const { return create(!_flipX); }

FlipX* FlipX::clone() const { return create(_flipX); }

FlipY* FlipY::create(bool y) {
  auto* ret = new FlipY();
  ret->_flipY = y;
  return autoreleased(ret);
}

void FlipY::update(float /*time*/) {
  if (auto* sprite = dynamic_cast<Sprite*>(_target)) sprite->setFlippedY(_flipY);
}

FlipY* FlipY::reverse() const { return create(!_flipY); }

FlipY* FlipY::clone() const { return create(_flipY); }

// --- Place ---

Place* Place::create(const Point& pos) {
  auto* ret = new Place();
  ret->_position = pos;
  return autoreleased(ret);
}

void Place::update(float /*time*/) {
  if (_target) _target->setPosition(_position);
}

// The earlier position is not recorded, so the reverse places at the same point.
Place* Place::reverse() const { return clone(); }

Place* Place::clone() const { return create(_position); }

// --- CallFunc, CallFuncN ---

CallFunc* CallFunc::create(const std::function<void()>& func) {
  auto* ret = new CallFunc();
  ret->_function = func;
  return autoreleased(ret);
}

CallFunc::~CallFunc() {
  if (_selectorTarget) _selectorTarget->release();
}

void CallFunc::setTargetCallback(Ref* sel) {
  if (sel == _selectorTarget) return;
  if (sel) sel->retain();
  if (_selectorTarget) _selectorTarget->release();
  _selectorTarget = sel;
}

void CallFunc::execute() {
  if (_function) _function();
}

// execute is virtual, so for a CallFuncN this calls the node callback.
void CallFunc::update(float /*time*/) { execute(); }

CallFunc* CallFunc::reverse() const { return clone(); }

CallFunc* CallFunc::clone() const {
  CallFunc* ret = create(_function);
  // The clone retains the same object again, so both actions keep it alive.
  ret->setTargetCallback(_selectorTarget);
  return ret;
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& func) {
  auto* ret = new CallFuncN();
  ret->_functionN = func;
  return autoreleased(ret);
}

void CallFuncN::execute() {
  // A CallFuncN leaves the inherited callback empty, and its inherited reverse returns this
  // class's clone.
  if (_functionN) _functionN(_target);
}

CallFuncN* CallFuncN::clone() const {
  CallFuncN* ret = create(_functionN);
  ret->setTargetCallback(_selectorTarget);
  return ret;
}

}  // namespace kite
