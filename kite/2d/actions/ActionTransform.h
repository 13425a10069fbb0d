#pragma once

#include "kite/2d/actions/Action.h"
#include "kite/math/Geometry.h"
#include "kite/math/VertexTypes.h"

namespace kite {

// Timed actions that change a node's position, rotation, skew or scale. Each reads the
// node's current value at start and writes start + change × t on update; the "By" forms
// hold a change, the "To" forms a destination. Position actions stack: whatever else moves
// the node meanwhile is carried along. `create` takes the duration first and returns an
// autoreleased action. Main thread only.

class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(float duration, const Point& deltaPosition);

  MoveBy* clone() const override;
  MoveBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  MoveBy() = default;
  bool initWithDuration(float duration, const Point& deltaPosition);

  Point _positionDelta;
  Point _startPosition;
  Point _previousPosition;
};

// Its reverse is a MoveBy by the negated change of its last start.
class MoveTo : public MoveBy {
 public:
  static MoveTo* create(float duration, const Point& position);

  MoveTo* clone() const override;
  void startWithTarget(Node* target) override;

 protected:
  MoveTo() = default;
  bool initWithDuration(float duration, const Point& position);

  Point _endPosition;
};

// Turns the rotation skew angles the shorter way to the destination. No reverse.
class RotateTo : public ActionInterval {
 public:
  static RotateTo* create(float duration, float deltaAngle);
  static RotateTo* create(float duration, float deltaAngleX, float deltaAngleY);

  RotateTo* clone() const override;
  RotateTo* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  RotateTo() = default;
  bool initWithDuration(float duration, float deltaAngleX, float deltaAngleY);

  float _dstAngleX = 0;
  float _startAngleX = 0;
  float _diffAngleX = 0;
  float _dstAngleY = 0;
  float _startAngleY = 0;
  float _diffAngleY = 0;
};

// Turns the rotation skew angles, or the three rotation angles in the 3D form, by a change.
class RotateBy : public ActionInterval {
 public:
  static RotateBy* create(float duration, float deltaAngle);
  static RotateBy* create(float duration, float deltaAngleZ_X, float deltaAngleZ_Y);
  static RotateBy* create(float duration, const Vertex3F& deltaAngle3D);

  RotateBy* clone() const override;
  RotateBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  RotateBy() = default;
  bool initWithDuration(float duration, float deltaAngleZ_X, float deltaAngleZ_Y);
  bool initWithDuration(float duration, const Vertex3F& deltaAngle3D);

  float _angleZ_X = 0;
  float _startAngleZ_X = 0;
  float _angleZ_Y = 0;
  float _startAngleZ_Y = 0;
  bool _is3D = false;
  Vertex3F _angle3D{};
  Vertex3F _startAngle3D{};
};

// Skews to the given angles the shorter way (skew X reduced by 180, Y by 360). No reverse.
class SkewTo : public ActionInterval {
 public:
  static SkewTo* create(float t, float sx, float sy);

  SkewTo* clone() const override;
  SkewTo* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  SkewTo() = default;
  bool initWithDuration(float t, float sx, float sy);

  float _skewX = 0;  // the change of a SkewBy
  float _skewY = 0;
  float _startSkewX = 0;
  float _startSkewY = 0;
  float _endSkewX = 0;
  float _endSkewY = 0;
  float _deltaX = 0;
  float _deltaY = 0;
};

class SkewBy : public SkewTo {
 public:
  static SkewBy* create(float t, float deltaSkewX, float deltaSkewY);

  SkewBy* clone() const override;
  SkewBy* reverse() const override;
  void startWithTarget(Node* target) override;

 protected:
  SkewBy() = default;
  bool initWithDuration(float t, float sx, float sy);
};

// Moves by a change in `jumps` parabolic jumps of the given height; lands at every
// multiple of 1/jumps. A negative jump count leaves the action without effect.
class JumpBy : public ActionInterval {
 public:
  static JumpBy* create(float duration, const Point& position, float height, int jumps);

  JumpBy* clone() const override;
  JumpBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  JumpBy() = default;
  bool initWithDuration(float duration, const Point& position, float height, int jumps);

  Point _startPosition;
  Point _delta;
  float _height = 0;
  int _jumps = 0;
  Point _previousPosition;
};

// Jumps to a destination, computed again at every start. No reverse.
class JumpTo : public JumpBy {
 public:
  static JumpTo* create(float duration, const Point& position, float height, int jumps);

  JumpTo* clone() const override;
  JumpTo* reverse() const override;
  void startWithTarget(Node* target) override;

 protected:
  JumpTo() = default;
  bool initWithDuration(float duration, const Point& position, float height, int jumps);

  Point _endPosition;
  bool _hasDestination = false;  // false for a negative jump count
};

// A cubic Bezier curve: the end point and two control points, relative to the start for
// BezierBy, absolute for BezierTo.
struct BezierConfig {
  Point endPosition;
  Point controlPoint_1;
  Point controlPoint_2;
};

class BezierBy : public ActionInterval {
 public:
  static BezierBy* create(float t, const BezierConfig& c);

  BezierBy* clone() const override;
  BezierBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  BezierBy() = default;
  bool initWithDuration(float t, const BezierConfig& c);

  BezierConfig _config;
  Point _startPosition;
  Point _previousPosition;
};

// No reverse.
class BezierTo : public BezierBy {
 public:
  static BezierTo* create(float t, const BezierConfig& c);

  BezierTo* clone() const override;
  BezierTo* reverse() const override;
  void startWithTarget(Node* target) override;

 protected:
  BezierTo() = default;
  bool initWithDuration(float t, const BezierConfig& c);

  BezierConfig _toConfig;
};

// Scales to the given factors (Z is 1 in the two-factor form). No reverse.
class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float duration, float s);
  static ScaleTo* create(float duration, float sx, float sy);
  static ScaleTo* create(float duration, float sx, float sy, float sz);

  ScaleTo* clone() const override;
  ScaleTo* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  ScaleTo() = default;
  bool initWithDuration(float duration, float sx, float sy, float sz);

  float _startScaleX = 1;
  float _startScaleY = 1;
  float _startScaleZ = 1;
  float _endScaleX = 1;  // for a ScaleBy: the factors
  float _endScaleY = 1;
  float _endScaleZ = 1;
  float _deltaX = 0;
  float _deltaY = 0;
  float _deltaZ = 0;
};

// Multiplies the scale by the factors. The reverse divides (a factor of 0, which cannot be
// undone, reverses to 1).
class ScaleBy : public ScaleTo {
 public:
  static ScaleBy* create(float duration, float s);
  static ScaleBy* create(float duration, float sx, float sy);
  static ScaleBy* create(float duration, float sx, float sy, float sz);

  ScaleBy* clone() const override;
  ScaleBy* reverse() const override;
  void startWithTarget(Node* target) override;

 protected:
  ScaleBy() = default;
};

}  // namespace kite
