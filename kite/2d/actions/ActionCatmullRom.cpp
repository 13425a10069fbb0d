/*
 * Moves a node along a cardinal spline through a list of control points. PointArray owns the
 * points. CardinalSplineTo retains one array and splits the time into count − 1 equal segments at
 * start. On each update it picks the segment for the time and evaluates cardinalSplineAt with the
 * segment's two points and one neighbour on each side. The By forms treat the points as offsets
 * from the start position and reverse them through relativeReverse; the CatmullRom forms fix the
 * tension at 0.5.
 */
#include "kite/2d/actions/ActionCatmullRom.h"

#include <algorithm>
#include <utility>

#include "kite/2d/Node.h"

namespace kite {

namespace {

// Reduces the points of a relative path to the same path walked backwards from its end.
PointArray* relativeReverse(const PointArray* points) {
  // Works on a clone so the source array is untouched; an empty array comes back as an empty
  // clone.
  PointArray* copy = points->clone();
  if (copy->count() == 0) return copy;

  // Each point after the first becomes the step from its predecessor; the steps are then reversed,
  // negated and summed again. E.g. (0,0),(10,0),(10,10) gives steps (0,0),(10,0),(0,10), rebuilt
  // as (0,0),(0,−10),(−10,−10), which from the forward end (10,10) leads back through (10,0) to
  // (0,0).
  Point p = copy->getControlPointAtIndex(0);
  for (ssize_t i = 1; i < copy->count(); ++i) {
    const Point current = copy->getControlPointAtIndex(i);
    copy->replaceControlPoint(current - p, i);
    p = current;
  }

  PointArray* reversed = copy->reverse();
  // The old first point, now last, is dropped and its negation becomes the new first point.
  p = reversed->getControlPointAtIndex(reversed->count() - 1);
  reversed->removeControlPointAtIndex(reversed->count() - 1);
  p = -p;
  reversed->insertControlPoint(p, 0);
  for (ssize_t i = 1; i < reversed->count(); ++i) {
    const Point current = -reversed->getControlPointAtIndex(i);
    const Point absolute = current + p;
    reversed->replaceControlPoint(absolute, i);
    p = absolute;
  }
  return reversed;
}

PointArray* cloned(const PointArray* points) { return points ? points->clone() : nullptr; }

PointArray* reversed(const PointArray* points) { return points ? points->reverse() : nullptr; }

}  // namespace

// The four weights always sum to 1. At t = 0 only b2 is non-zero, giving p1, and at t = 1 only b3,
// giving p2. Tension 0.5 gives s = 0.25; tension 1 gives s = 0, where p0 and p3 drop out.
Point cardinalSplineAt(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                       float tension, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float s = (1 - tension) / 2;

  const float b1 = s * ((t2 + t2 - t3) - t);
  const float b2 = s * (t2 - t3) + ((t3 + t3 - 3 * t2) + 1);
  const float b3 = (3 * t2 - (t3 + t3)) + s * ((t3 - (t2 + t2)) + t);
  const float b4 = s * (t3 - t2);

  return Point(((b1 * p0.x + b2 * p1.x) + b3 * p2.x) + b4 * p3.x,
               ((b1 * p0.y + b2 * p1.y) + b3 * p2.y) + b4 * p3.y);
}

// --- PointArray ---

PointArray* PointArray::create(ssize_t capacity) {
  auto* ret = new PointArray();
  // A capacity of 0 or less reserves nothing.
  if (capacity > 0) ret->_controlPoints.reserve(static_cast<size_t>(capacity));
  ret->autorelease();
  return ret;
}

void PointArray::addControlPoint(const Point& controlPoint) {
  _controlPoints.push_back(controlPoint);
}

void PointArray::insertControlPoint(const Point& controlPoint, ssize_t index) {
  index = std::clamp<ssize_t>(index, 0, count());
  _controlPoints.insert(_controlPoints.begin() + index, controlPoint);
}

void PointArray::replaceControlPoint(const Point& controlPoint, ssize_t index) {
  if (index < 0 || index >= count()) return;
  _controlPoints[static_cast<size_t>(index)] = controlPoint;
}

void PointArray::removeControlPointAtIndex(ssize_t index) {
  if (index < 0 || index >= count()) return;
  _controlPoints.erase(_controlPoints.begin() + index);
}

Point PointArray::getControlPointAtIndex(ssize_t index) const {
  if (_controlPoints.empty()) return Point::ZERO;
  // Clamping makes out-of-range neighbours repeat the end points, which update relies on for the
  // first and last segments.
  index = std::clamp<ssize_t>(index, 0, count() - 1);
  return _controlPoints[static_cast<size_t>(index)];
}

PointArray* PointArray::reverse() const {
  PointArray* ret = create(count());
  ret->setControlPoints(std::vector<Point>(_controlPoints.rbegin(), _controlPoints.rend()));
  return ret;
}

PointArray* PointArray::clone() const {
  PointArray* ret = create(count());
  ret->setControlPoints(_controlPoints);
  return ret;
}

void PointArray::setControlPoints(std::vector<Point> controlPoints) {
  _controlPoints = std::move(controlPoints);
}

// --- CardinalSplineTo ---

CardinalSplineTo* CardinalSplineTo::create(float duration, PointArray* points, float tension) {
  auto* ret = new CardinalSplineTo();
  if (!ret->initWithDuration(duration, points, tension)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

CardinalSplineTo::~CardinalSplineTo() {
  if (_points) _points->release();
}

bool CardinalSplineTo::initWithDuration(float duration, PointArray* points, float tension) {
  if (!points || !ActionInterval::initWithDuration(duration)) return false;
  setPoints(points);
  _tension = tension;
  return true;
}

void CardinalSplineTo::setPoints(PointArray* points) {
  // Setting the same array again is a no-op, so its retain count does not change.
  if (points == _points) return;
  if (points) points->retain();
  if (_points) _points->release();
  _points = points;
}

CardinalSplineTo* CardinalSplineTo::clone() const {
  // A null array makes create fail, so the copy is null too.
  return create(_duration, cloned(_points), _tension);
}

CardinalSplineTo* CardinalSplineTo::reverse() const {
  return create(_duration, reversed(_points), _tension);
}

bool CardinalSplineTo::isDone() const {
  // A null or empty array counts as done at once, before any time passes.
  return !_points || _points->count() == 0 || ActionInterval::isDone();
}

void CardinalSplineTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  const ssize_t segments = _points ? _points->count() - 1 : 0;
  // E.g. 5 points give 4 segments and _deltaT 0.25; 0 or 1 point leave _deltaT at 0, and update
  // handles those cases without dividing by it.
  _deltaT = segments > 0 ? 1.0f / static_cast<float>(segments) : 0;
  if (target) _previousPosition = target->getPosition();
  _accumulatedDiff = Point::ZERO;
}

void CardinalSplineTo::update(float time) {
  if (!_target || !_points || _points->count() == 0) return;

  Point newPos;
  if (_points->count() == 1) {
    newPos = _points->getControlPointAtIndex(0);
  } else {
    ssize_t p;
    float lt;
    // The end is pinned exactly to the last point rather than left to the rounding of time /
    // _deltaT.
    if (time == 1) {
      p = _points->count() - 1;
      lt = 1;
    } else {
      // E.g. time 0.6 with _deltaT 0.25 gives p = 2 and lt = 0.4: the segment from point 2 to
      // point 3, with points 1 and 4 as neighbours.
      p = static_cast<ssize_t>(time / _deltaT);
      lt = (time - _deltaT * static_cast<float>(p)) / _deltaT;
    }
    newPos =
        cardinalSplineAt(_points->getControlPointAtIndex(p - 1), _points->getControlPointAtIndex(p),
                         _points->getControlPointAtIndex(p + 1),
                         _points->getControlPointAtIndex(p + 2), _tension, lt);
  }

  // Another action moved the node since the last update: keep that offset.
  const Point diff = _target->getPosition() - _previousPosition;
  // The offset is folded into the running total, and the total is added to the spline point.
  if (diff.x != 0 || diff.y != 0) {
    _accumulatedDiff = _accumulatedDiff + diff;
    newPos = newPos + _accumulatedDiff;
  }
  updatePosition(newPos);
}

void CardinalSplineTo::updatePosition(const Point& newPos) {
  _target->setPosition(newPos);
  // The next update compares against this stored position, so only moves made by others show up as
  // a difference.
  _previousPosition = newPos;
}

// --- CardinalSplineBy ---

CardinalSplineBy* CardinalSplineBy::create(float duration, PointArray* points, float tension) {
  auto* ret = new CardinalSplineBy();
  if (!ret->initWithDuration(duration, points, tension)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

void CardinalSplineBy::startWithTarget(Node* target) {
  CardinalSplineTo::startWithTarget(target);
  // Read after the base start, which has already stored the same position in _previousPosition.
  if (target) _startPosition = target->getPosition();
}

void CardinalSplineBy::updatePosition(const Point& newPos) {
  // The spline points are offsets from the start position; the absolute result is stored so the
  // difference check in update compares like with like.
  const Point p = newPos + _startPosition;
  _target->setPosition(p);
  _previousPosition = p;
}

CardinalSplineBy* CardinalSplineBy::clone() const {
  return create(_duration, cloned(_points), _tension);
}

CardinalSplineBy* CardinalSplineBy::reverse() const {
  // relativeReverse needs an array; with none the points are null and create fails.
  return create(_duration, (_points ? relativeReverse(_points) : nullptr), _tension);
}

// --- CatmullRomTo, CatmullRomBy ---

CatmullRomTo* CatmullRomTo::create(float dt, PointArray* points) {
  auto* ret = new CatmullRomTo();
  if (!ret->initWithDuration(dt, points)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool CatmullRomTo::initWithDuration(float dt, PointArray* points) {
  return CardinalSplineTo::initWithDuration(dt, points, 0.5f);
}

CatmullRomTo* CatmullRomTo::clone() const { return create(_duration, cloned(_points)); }

CatmullRomTo* CatmullRomTo::reverse() const { return create(_duration, reversed(_points)); }

CatmullRomBy* CatmullRomBy::create(float dt, PointArray* points) {
  auto* ret = new CatmullRomBy();
  if (!ret->initWithDuration(dt, points)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool CatmullRomBy::initWithDuration(float dt, PointArray* points) {
  return CardinalSplineTo::initWithDuration(dt, points, 0.5f);
}

CatmullRomBy* CatmullRomBy::clone() const { return create(_duration, cloned(_points)); }

CatmullRomBy* CatmullRomBy::reverse() const {
  return create(_duration, (_points ? relativeReverse(_points) : nullptr));
}

}  // namespace kite
