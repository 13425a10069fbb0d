/*
 * Follow keeps its target, a layer or scene, placed so that the followed node stays at the screen
 * centre. At creation it retains the followed node and reads the screen size. For a non-zero world
 * rectangle it also turns that rectangle into the range of positions the target may take. Each
 * step sets the target to half the screen minus the followed node's position, clamped to that
 * range when bounds are set.
 */
#include "kite/2d/actions/ActionFollow.h"

#include <algorithm>

#include "kite/2d/Node.h"
#include "kite/base/Director.h"

namespace kite {

namespace {

float clampBetween(float value, float a, float b) {
  // The bounds are ordered first, so clampBetween(5, 10, 0) gives 5 and clampBetween(-3, 10, 0)
  // gives 0.
  if (a > b) std::swap(a, b);
  return value < a ? a : (value < b ? value : b);
}

}  // namespace

Follow* Follow::create(Node* followedNode, const Rect& rect) {
  auto* ret = new Follow();
  if (!ret->initWithTarget(followedNode, rect)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

Follow::~Follow() {
  if (_followedNode) _followedNode->release();
}

bool Follow::initWithTarget(Node* followedNode, const Rect& rect) {
  if (!followedNode) return false;
  followedNode->retain();
  _followedNode = followedNode;
  _worldRect = rect;
  _boundarySet = !rect.equals(Rect::ZERO);
  _boundaryFullyCovered = false;

  const Size winSize = Director::getInstance()->getWinSize();
  _fullScreenSize = Point(winSize.width, winSize.height);
  _halfScreenSize = _fullScreenSize * 0.5f;

  if (_boundarySet) {
    // With a 960 × 640 screen and world rect (0, 0, 2000, 1000), the target's x may run from
    // -(2000 - 960) = -1040 to 0, and its y from -(1000 - 640) = -360 to 0.
    _leftBoundary = -((rect.origin.x + rect.size.width) - _fullScreenSize.x);
    _rightBoundary = -rect.origin.x;
    _topBoundary = -rect.origin.y;
    _bottomBoundary = -((rect.origin.y + rect.size.height) - _fullScreenSize.y);
    // A world narrower or lower than the screen is centred.
    if (_rightBoundary < _leftBoundary) {
      // A 500-wide world on a 960-wide screen gives left 460 and right 0, so both become 230.
      _rightBoundary = _leftBoundary = (_leftBoundary + _rightBoundary) / 2;
    }
    if (_topBoundary < _bottomBoundary) {
      _topBoundary = _bottomBoundary = (_topBoundary + _bottomBoundary) / 2;
    }
    if (_topBoundary == _bottomBoundary && _leftBoundary == _rightBoundary) {
      _boundaryFullyCovered = true;
    }
  }
  return true;
}

Follow* Follow::clone() const { return create(_followedNode, _worldRect); }

Follow* Follow::reverse() const { return clone(); }

void Follow::step(float /*dt*/) {
  if (!_target) return;
  if (!_boundarySet) {
    _target->setPosition(_halfScreenSize - _followedNode->getPosition());
    return;
  }
  // With both ranges collapsed, step leaves the target wherever it already is and never moves it
  // to the centred position.
  if (_boundaryFullyCovered) return;
  const Point p = _halfScreenSize - _followedNode->getPosition();
  _target->setPosition(Point(clampBetween(p.x, _leftBoundary, _rightBoundary),
                             clampBetween(p.y, _bottomBoundary, _topBoundary)));
}

// This relies on init having rejected a null followed node.
bool Follow::isDone() const { return !_followedNode->isRunning(); }

void Follow::stop() { Action::stop(); }

}  // namespace kite
