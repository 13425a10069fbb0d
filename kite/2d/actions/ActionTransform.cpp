/*
 * Implements the timed transform actions. Each `create` allocates, initialises and autoreleases an
 * action. `startWithTarget` snapshots the node's current value and derives the change to apply,
 * and `update(time)` writes start plus change scaled by time. The To forms reuse their By base by
 * turning the destination into a change at every start, so a replayed or cloned action aims from
 * wherever the node is then. Position actions share `stackedMove` to keep outside movement, and
 * the rotation and skew To forms turn the shorter way through `shortestDifference`.
 */
#include "kite/2d/actions/ActionTransform.h"

#include <cmath>

#include "kite/2d/Node.h"

namespace kite {

namespace {

// Carries whatever moved the node since the last update into the start position, then
// places the node at start + change.
void stackedMove(Node* target, Point& startPosition, Point& previousPosition, const Point& change) {
  // The gap between the node's position now and the one written last time is movement from
  // elsewhere; adding it to the start keeps both effects. Example: start (0,0), last written
  // (10,0), node now at (10,5): start becomes (0,5), so a change of (20,0) places the node at
  // (20,5).
  const Point& current = target->getPosition();
  startPosition = startPosition + (current - previousPosition);
  const Point newPosition = startPosition + change;
  target->setPosition(newPosition);
  // Records what was written, not the start, so the next call measures only new outside movement.
  previousPosition = newPosition;
}

// The change from start towards destination the shorter way round.
float shortestDifference(float destination, float start) {
  // Applies at most one 360 wrap each way. Example: destination 10, start 350 gives -340, then 20,
  // so the node turns forward 20 instead of back 340.
  float difference = destination - start;
  if (difference > 180) difference -= 360;
  if (difference < -180) difference += 360;
  return difference;
}

// Cubic Bezier value at parameter t: t=0 gives a and t=1 gives d. BezierBy passes a=0, so results
// are offsets from the start.
float bezierAt(float a, float b, float c, float d, float t) {
  return powf(1 - t, 3) * a + 3 * t * powf(1 - t, 2) * b + 3 * powf(t, 2) * (1 - t) * c +
         powf(t, 3) * d;
}

}  // namespace

// --- MoveBy, MoveTo ---

MoveBy* MoveBy::create(float duration, const Point& deltaPosition) {
  auto* ret = new MoveBy();
  ret->initWithDuration(duration, deltaPosition);
  return autoreleased(ret);
}

bool MoveBy::initWithDuration(float duration, const Point& deltaPosition) {
  ActionInterval::initWithDuration(duration);
  _positionDelta = deltaPosition;
  return true;
}

MoveBy* MoveBy::clone() const { return create(_duration, _positionDelta); }

MoveBy* MoveBy::reverse() const {
  return create(_duration, Point(-_positionDelta.x, -_positionDelta.y));
}

void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // Start and previous both begin at the current position, so the first stackedMove sees no
  // outside movement. With no target nothing is recorded and update does nothing.
  if (target) _previousPosition = _startPosition = target->getPosition();
}

void MoveBy::update(float time) {
  // Example: delta (100,40) at time 0.5 places the node at start + (50,20).
  if (_target) stackedMove(_target, _startPosition, _previousPosition, _positionDelta * time);
}

MoveTo* MoveTo::create(float duration, const Point& position) {
  auto* ret = new MoveTo();
  ret->initWithDuration(duration, position);
  return autoreleased(ret);
}

bool MoveTo::initWithDuration(float duration, const Point& position) {
  ActionInterval::initWithDuration(duration);
  _endPosition = position;
  return true;
}

MoveTo* MoveTo::clone() const { return create(_duration, _endPosition); }

void MoveTo::startWithTarget(Node* target) {
  // The base snapshots the position first, and the delta is measured from that same position.
  // Example: node at (30,10) with end (100,10) gives delta (70,0).
  MoveBy::startWithTarget(target);
  if (target) _positionDelta = _endPosition - target->getPosition();
}

// --- RotateTo, RotateBy ---

RotateTo* RotateTo::create(float duration, float deltaAngle) {
  return create(duration, deltaAngle, deltaAngle);
}

RotateTo* RotateTo::create(float duration, float deltaAngleX, float deltaAngleY) {
  auto* ret = new RotateTo();
  ret->initWithDuration(duration, deltaAngleX, deltaAngleY);
  return autoreleased(ret);
}

bool RotateTo::initWithDuration(float duration, float deltaAngleX, float deltaAngleY) {
  ActionInterval::initWithDuration(duration);
  _dstAngleX = deltaAngleX;
  _dstAngleY = deltaAngleY;
  return true;
}

RotateTo* RotateTo::clone() const { return create(_duration, _dstAngleX, _dstAngleY); }

RotateTo* RotateTo::reverse() const { return nullptr; }

void RotateTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (!target) return;
  // fmodf keeps the sign: 725 starts at 5, -725 at -5.
  _startAngleX = fmodf(target->getRotationSkewX(), 360.0f);
  // Example: start 350, destination 10: the difference -340 becomes 20, so update turns from 350
  // to 370, which is 10 modulo 360.
  _diffAngleX = shortestDifference(_dstAngleX, _startAngleX);
  _startAngleY = fmodf(target->getRotationSkewY(), 360.0f);
  _diffAngleY = shortestDifference(_dstAngleY, _startAngleY);
}

void RotateTo::update(float time) {
  if (!_target) return;
  _target->setRotationSkewX(_startAngleX + _diffAngleX * time);
  _target->setRotationSkewY(_startAngleY + _diffAngleY * time);
}

RotateBy* RotateBy::create(float duration, float deltaAngle) {
  return create(duration, deltaAngle, deltaAngle);
}

RotateBy* RotateBy::create(float duration, float deltaAngleZ_X, float deltaAngleZ_Y) {
  auto* ret = new RotateBy();
  ret->initWithDuration(duration, deltaAngleZ_X, deltaAngleZ_Y);
  return autoreleased(ret);
}

RotateBy* RotateBy::create(float duration, const Vertex3F& deltaAngle3D) {
  auto* ret = new RotateBy();
  ret->initWithDuration(duration, deltaAngle3D);
  return autoreleased(ret);
}

bool RotateBy::initWithDuration(float duration, float deltaAngleZ_X, float deltaAngleZ_Y) {
  ActionInterval::initWithDuration(duration);
  _angleZ_X = deltaAngleZ_X;
  _angleZ_Y = deltaAngleZ_Y;
  return true;
}

bool RotateBy::initWithDuration(float duration, const Vertex3F& deltaAngle3D) {
  ActionInterval::initWithDuration(duration);
  _angle3D = deltaAngle3D;
  // `_is3D` selects which set of fields clone, reverse, start and update use; the two skew-angle
  // fields stay zero in this form.
  _is3D = true;
  return true;
}

RotateBy* RotateBy::clone() const {
  if (_is3D) return create(_duration, _angle3D);
  return create(_duration, _angleZ_X, _angleZ_Y);
}

RotateBy* RotateBy::reverse() const {
  if (_is3D) return create(_duration, Vertex3F{-_angle3D.x, -_angle3D.y, -_angle3D.z});
  return create(_duration, -_angleZ_X, -_angleZ_Y);
}

void RotateBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (!target) return;
  if (_is3D) {
    // The node's 3D rotation is copied into a Vertex3F so the start is held in the same type as
    // the change.
    const kmVec3 rotation = target->getRotation3D();
    _startAngle3D = {rotation.x, rotation.y, rotation.z};
  } else {
    // No wrapping here, unlike RotateTo: the change is applied as given, so 720 turns twice.
    _startAngleZ_X = target->getRotationSkewX();
    _startAngleZ_Y = target->getRotationSkewY();
  }
}

void RotateBy::update(float time) {
  if (!_target) return;
  if (_is3D) {
    const kmVec3 rotation{_startAngle3D.x + _angle3D.x * time, _startAngle3D.y + _angle3D.y * time,
                          _startAngle3D.z + _angle3D.z * time};
    _target->setRotation3D(rotation);
  } else {
    _target->setRotationSkewX(_startAngleZ_X + _angleZ_X * time);
    _target->setRotationSkewY(_startAngleZ_Y + _angleZ_Y * time);
  }
}

// --- SkewTo, SkewBy ---

SkewTo* SkewTo::create(float t, float sx, float sy) {
  auto* ret = new SkewTo();
  ret->initWithDuration(t, sx, sy);
  return autoreleased(ret);
}

bool SkewTo::initWithDuration(float t, float sx, float sy) {
  ActionInterval::initWithDuration(t);
  _endSkewX = sx;
  _endSkewY = sy;
  return true;
}

SkewTo* SkewTo::clone() const { return create(_duration, _endSkewX, _endSkewY); }

SkewTo* SkewTo::reverse() const { return nullptr; }

void SkewTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (!target) return;
  // Example: skew X of 200 reduces to 20, and a destination of 10 then gives a change of -10.
  _startSkewX = fmodf(target->getSkewX(), 180.0f);
  _deltaX = shortestDifference(_endSkewX, _startSkewX);
  _startSkewY = fmodf(target->getSkewY(), 360.0f);
  _deltaY = shortestDifference(_endSkewY, _startSkewY);
}

void SkewTo::update(float time) {
  if (!_target) return;
  _target->setSkewX(_startSkewX + _deltaX * time);
  _target->setSkewY(_startSkewY + _deltaY * time);
}

SkewBy* SkewBy::create(float t, float deltaSkewX, float deltaSkewY) {
  auto* ret = new SkewBy();
  ret->initWithDuration(t, deltaSkewX, deltaSkewY);
  return autoreleased(ret);
}

bool SkewBy::initWithDuration(float t, float sx, float sy) {
  // Goes through SkewTo's init, so the end fields hold the changes until startWithTarget
  // overwrites them.
  SkewTo::initWithDuration(t, sx, sy);
  _skewX = sx;
  _skewY = sy;
  return true;
}

SkewBy* SkewBy::clone() const { return create(_duration, _skewX, _skewY); }

SkewBy* SkewBy::reverse() const { return create(_duration, -_skewX, -_skewY); }

void SkewBy::startWithTarget(Node* target) {
  SkewTo::startWithTarget(target);
  // Replaces the shortest-way deltas SkewTo computed, so a SkewBy applies its change as given,
  // from the reduced start. Example: skew X 200 reduces to 20; a change of 30 sets the end to 50.
  _deltaX = _skewX;
  _deltaY = _skewY;
  _endSkewX = _startSkewX + _deltaX;
  _endSkewY = _startSkewY + _deltaY;
}

// --- JumpBy, JumpTo ---

JumpBy* JumpBy::create(float duration, const Point& position, float height, int jumps) {
  auto* ret = new JumpBy();
  ret->initWithDuration(duration, position, height, jumps);
  return autoreleased(ret);
}

bool JumpBy::initWithDuration(float duration, const Point& position, float height, int jumps) {
  ActionInterval::initWithDuration(duration);
  // A negative count skips all three assignments, leaving the zero defaults, so each update
  // rewrites the current position unchanged.
  if (jumps >= 0) {
    _delta = position;
    _height = height;
    _jumps = jumps;
  }
  return true;
}

JumpBy* JumpBy::clone() const { return create(_duration, _delta, _height, _jumps); }

JumpBy* JumpBy::reverse() const {
  return create(_duration, Point(-_delta.x, -_delta.y), _height, _jumps);
}

void JumpBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target) _previousPosition = _startPosition = target->getPosition();
}

void JumpBy::update(float time) {
  if (!_target) return;
  // `frac` is the progress within the current jump, and 4·frac·(1−frac) peaks at 1 when frac is
  // 0.5. Example: 2 jumps at time 0.25 gives frac 0.5, the full height; at time 0.5 frac is 0, a
  // landing.
  const float frac = fmodf(time * static_cast<float>(_jumps), 1.0f);
  const float y = _height * 4 * frac * (1 - frac) + _delta.y * time;
  const float x = _delta.x * time;
  stackedMove(_target, _startPosition, _previousPosition, Point(x, y));
}

JumpTo* JumpTo::create(float duration, const Point& position, float height, int jumps) {
  auto* ret = new JumpTo();
  ret->initWithDuration(duration, position, height, jumps);
  return autoreleased(ret);
}

bool JumpTo::initWithDuration(float duration, const Point& position, float height, int jumps) {
  // The base gets a zero change because the real change is known only at start.
  JumpBy::initWithDuration(duration, Point::ZERO, height, jumps);
  if (jumps >= 0) {
    _endPosition = position;
    _hasDestination = true;
  }
  return true;
}

JumpTo* JumpTo::clone() const { return create(_duration, _endPosition, _height, _jumps); }

JumpTo* JumpTo::reverse() const { return nullptr; }

void JumpTo::startWithTarget(Node* target) {
  JumpBy::startWithTarget(target);
  // Example: node at (10,0) with end (110,0) gives delta (100,0).
  if (target && _hasDestination) _delta = _endPosition - _startPosition;
}

// --- BezierBy, BezierTo ---

BezierBy* BezierBy::create(float t, const BezierConfig& c) {
  auto* ret = new BezierBy();
  ret->initWithDuration(t, c);
  return autoreleased(ret);
}

bool BezierBy::initWithDuration(float t, const BezierConfig& c) {
  ActionInterval::initWithDuration(t);
  _config = c;
  return true;
}

BezierBy* BezierBy::clone() const { return create(_duration, _config); }

BezierBy* BezierBy::reverse() const {
  BezierConfig r;
  // Runs the curve backwards from the old end, which becomes the new origin: every point shifts by
  // −end and the control points swap order.
  r.endPosition = -_config.endPosition;
  r.controlPoint_1 = _config.controlPoint_2 + (-_config.endPosition);
  r.controlPoint_2 = _config.controlPoint_1 + (-_config.endPosition);
  return create(_duration, r);
}

void BezierBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target) _previousPosition = _startPosition = target->getPosition();
}

void BezierBy::update(float time) {
  if (!_target) return;
  const float x =
      bezierAt(0, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, time);
  const float y =
      bezierAt(0, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, time);
  stackedMove(_target, _startPosition, _previousPosition, Point(x, y));
}

BezierTo* BezierTo::create(float t, const BezierConfig& c) {
  auto* ret = new BezierTo();
  ret->initWithDuration(t, c);
  return autoreleased(ret);
}

bool BezierTo::initWithDuration(float t, const BezierConfig& c) {
  ActionInterval::initWithDuration(t);
  _toConfig = c;
  return true;
}

BezierTo* BezierTo::clone() const { return create(_duration, _toConfig); }

BezierTo* BezierTo::reverse() const { return nullptr; }

void BezierTo::startWithTarget(Node* target) {
  BezierBy::startWithTarget(target);
  // Converts the absolute points to start-relative ones at every start, so BezierBy::update works
  // unchanged.
  _config.controlPoint_1 = _toConfig.controlPoint_1 - _startPosition;
  _config.controlPoint_2 = _toConfig.controlPoint_2 - _startPosition;
  _config.endPosition = _toConfig.endPosition - _startPosition;
}

// --- ScaleTo, ScaleBy ---

ScaleTo* ScaleTo::create(float duration, float s) { return create(duration, s, s, s); }

ScaleTo* ScaleTo::create(float duration, float sx, float sy) { return create(duration, sx, sy, 1); }

ScaleTo* ScaleTo::create(float duration, float sx, float sy, float sz) {
  auto* ret = new ScaleTo();
  ret->initWithDuration(duration, sx, sy, sz);
  return autoreleased(ret);
}

bool ScaleTo::initWithDuration(float duration, float sx, float sy, float sz) {
  ActionInterval::initWithDuration(duration);
  _endScaleX = sx;
  _endScaleY = sy;
  _endScaleZ = sz;
  return true;
}

ScaleTo* ScaleTo::clone() const { return create(_duration, _endScaleX, _endScaleY, _endScaleZ); }

ScaleTo* ScaleTo::reverse() const { return nullptr; }

void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (!target) return;
  _startScaleX = target->getScaleX();
  _startScaleY = target->getScaleY();
  _startScaleZ = target->getScaleZ();
  // Example: scale 2 to 0.5 gives delta −1.5, and 1.25 halfway.
  _deltaX = _endScaleX - _startScaleX;
  _deltaY = _endScaleY - _startScaleY;
  _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float time) {
  if (!_target) return;
  _target->setScaleX(_startScaleX + _deltaX * time);
  _target->setScaleY(_startScaleY + _deltaY * time);
  _target->setScaleZ(_startScaleZ + _deltaZ * time);
}

ScaleBy* ScaleBy::create(float duration, float s) { return create(duration, s, s, s); }

ScaleBy* ScaleBy::create(float duration, float sx, float sy) { return create(duration, sx, sy, 1); }

ScaleBy* ScaleBy::create(float duration, float sx, float sy, float sz) {
  auto* ret = new ScaleBy();
  ret->initWithDuration(duration, sx, sy, sz);
  return autoreleased(ret);
}

ScaleBy* ScaleBy::clone() const { return create(_duration, _endScaleX, _endScaleY, _endScaleZ); }

ScaleBy* ScaleBy::reverse() const {
  auto inverse = [](float factor) { return factor != 0 ? 1 / factor : 1.0f; };
  return create(_duration, inverse(_endScaleX), inverse(_endScaleY), inverse(_endScaleZ));
}

void ScaleBy::startWithTarget(Node* target) {
  ScaleTo::startWithTarget(target);
  // Replaces ScaleTo's end − start with start × factor − start. Example: scale 2 with factor 3
  // gives delta 4, ending at 6.
  _deltaX = _startScaleX * _endScaleX - _startScaleX;
  _deltaY = _startScaleY * _endScaleY - _startScaleY;
  _deltaZ = _startScaleZ * _endScaleZ - _startScaleZ;
}

}  // namespace kite
