#pragma once

#include "kite/2d/actions/Action.h"
#include "kite/math/Mat4.h"

namespace kite {

// Holds a camera (eye, centre looked at, up direction) and applies its look-at matrix to
// the target node as the node's additional transform, turning the node about its anchor
// point. On its own it changes nothing over time; OrbitCamera moves the eye. Main thread.
class ActionCamera : public ActionInterval {
 public:
  // Eye (0, 0, FLT_EPSILON), centre at the origin, up (0, 1, 0); duration FLT_EPSILON.
  ActionCamera();

  // The setters store the vector and apply the camera to the target when there is one.
  void setEye(const kmVec3& eye);
  void setEye(float x, float y, float z);
  const kmVec3& getEye() const { return _eye; }
  void setCenter(const kmVec3& center);
  const kmVec3& getCenter() const { return _center; }
  void setUp(const kmVec3& up);
  const kmVec3& getUp() const { return _up; }

  // A new default camera; nothing of this one is copied.
  ActionCamera* clone() const override;
  // This camera played backwards.
  ActionInterval* reverse() const override;

 protected:
  void applyCameraTransform();

  kmVec3 _center{0, 0, 0};
  kmVec3 _eye;
  kmVec3 _up{0, 1, 0};
};

// Moves the eye over a sphere around the centre: the radius (in units of FLT_EPSILON) and
// the zenith (Z) and azimuth (X) angles in degrees go from their start values by their
// changes over the duration. A NaN start value means "from where the camera is".
class OrbitCamera : public ActionCamera {
 public:
  static OrbitCamera* create(float t, float radius, float deltaRadius, float angleZ,
                             float deltaAngleZ, float angleX, float deltaAngleX);

  // The eye's position relative to the centre in spherical form; the radius in units of
  // FLT_EPSILON, the angles in radians.
  void sphericalRadius(float* newRadius, float* zenith, float* azimuth);

  OrbitCamera* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  OrbitCamera() = default;
  bool initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                        float angleX, float deltaAngleX);

  float _radius = 0;
  float _deltaRadius = 0;
  float _angleZ = 0;
  float _deltaAngleZ = 0;
  float _angleX = 0;
  float _deltaAngleX = 0;
  float _radZ = 0;
  float _radDeltaZ = 0;
  float _radX = 0;
  float _radDeltaX = 0;
};

}  // namespace kite
