#pragma once

#include <vector>

#include "kite/2d/actions/Action.h"
#include "kite/base/Clonable.h"
#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"

namespace kite {

// An ordered, growable list of control points for the spline actions. Copies, reverses
// and clones never share points with their source. Main thread only.
class PointArray : public Ref, public Clonable {
 public:
  // A new empty array (autoreleased); the capacity is only a hint.
  static PointArray* create(ssize_t capacity);

  void addControlPoint(const Point& controlPoint);
  // Inserts before index (clamped to 0..count).
  void insertControlPoint(const Point& controlPoint, ssize_t index);
  // Out-of-range indices are ignored.
  void replaceControlPoint(const Point& controlPoint, ssize_t index);
  void removeControlPointAtIndex(ssize_t index);
  // The point at index clamped to 0..count-1; (0, 0) for an empty array.
  Point getControlPointAtIndex(ssize_t index) const;
  ssize_t count() const { return static_cast<ssize_t>(_controlPoints.size()); }

  // New autoreleased arrays: the points in reverse order, and in the same order.
  PointArray* reverse() const;
  PointArray* clone() const override;

  const std::vector<Point>& getControlPoints() const { return _controlPoints; }
  void setControlPoints(std::vector<Point> controlPoints);

 protected:
  PointArray() = default;

  std::vector<Point> _controlPoints;
};

// Moves the target through the points of an array (retained) along a cardinal spline of
// the given tension; n points split the time into n - 1 equal segments. A single point
// keeps the target on it; an empty array leaves the target alone and is done at once.
// Moves made by others during the same frames are added on.
class CardinalSplineTo : public ActionInterval {
 public:
  static CardinalSplineTo* create(float duration, PointArray* points, float tension);

  CardinalSplineTo() = default;
  ~CardinalSplineTo() override;

  bool initWithDuration(float duration, PointArray* points, float tension);
  PointArray* getPoints() { return _points; }
  void setPoints(PointArray* points);

  // Places the target at the spline point (the By forms add their start position).
  virtual void updatePosition(const Point& newPos);

  CardinalSplineTo* clone() const override;
  CardinalSplineTo* reverse() const override;
  bool isDone() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  PointArray* _points = nullptr;
  float _deltaT = 0;
  float _tension = 0;
  Point _previousPosition;
  Point _accumulatedDiff;
};

// The same with points relative to the target's position at start. Its reverse walks the
// same path backwards from where the forward one ends.
class CardinalSplineBy : public CardinalSplineTo {
 public:
  static CardinalSplineBy* create(float duration, PointArray* points, float tension);

  CardinalSplineBy() = default;

  void updatePosition(const Point& newPos) override;

  CardinalSplineBy* clone() const override;
  CardinalSplineBy* reverse() const override;
  void startWithTarget(Node* target) override;

 protected:
  Point _startPosition;
};

// A cardinal spline of tension 0.5.
class CatmullRomTo : public CardinalSplineTo {
 public:
  static CatmullRomTo* create(float dt, PointArray* points);

  bool initWithDuration(float dt, PointArray* points);

  CatmullRomTo* clone() const override;
  CatmullRomTo* reverse() const override;
};

class CatmullRomBy : public CardinalSplineBy {
 public:
  static CatmullRomBy* create(float dt, PointArray* points);

  bool initWithDuration(float dt, PointArray* points);

  CatmullRomBy* clone() const override;
  CatmullRomBy* reverse() const override;
};

// The point at t (0..1) of the cardinal spline segment from p1 to p2.
Point cardinalSplineAt(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                       float tension, float t);

}  // namespace kite
