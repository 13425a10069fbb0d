/*
 * Turns a node by a look-at camera: the eye, centre and up vectors give a look-at matrix, which
 * becomes the node's additional transform, applied about its anchor point. The setters store a
 * vector and reapply at once. OrbitCamera instead rebuilds the eye on every update from a radius
 * and two angles that change linearly with time. Any of its start values left as NaN are filled in
 * at start from the eye's current spherical position, so the orbit continues from where the camera
 * is.
 */
#include "kite/2d/actions/ActionCamera.h"

#include <cfloat>
#include <cmath>

#include "kite/2d/Node.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/math/Angles.h"

namespace kite {

// --- ActionCamera ---

ActionCamera::ActionCamera() : _eye{0, 0, FLT_EPSILON} { initWithDuration(0); }

void ActionCamera::setEye(const kmVec3& eye) {
  _eye = eye;
  applyCameraTransform();
}

void ActionCamera::setEye(float x, float y, float z) { setEye(kmVec3{x, y, z}); }

void ActionCamera::setCenter(const kmVec3& center) {
  _center = center;
  applyCameraTransform();
}

void ActionCamera::setUp(const kmVec3& up) {
  _up = up;
  applyCameraTransform();
}

ActionCamera* ActionCamera::clone() const {
  auto* ret = new ActionCamera();
  ret->autorelease();
  return ret;
}

ActionInterval* ActionCamera::reverse() const { return ReverseTime::create(this); }

// With no target there is nothing to transform, so the setters can be called before the action
// starts.
void ActionCamera::applyCameraTransform() {
  if (!_target) return;
  kmMat4 lookAt;
  kmMat4LookAt(&lookAt, &_eye, &_center, &_up);

  const Point& anchor = _target->getAnchorPointInPoints();
  kmMat4 m;
  kmMat4Identity(&m);
  // For a non-zero anchor, m becomes translate(anchor) · lookAt · translate(-anchor), so the
  // look-at turns the node about its anchor; with anchor (0, 0) the translations would be
  // identities and are skipped.
  if (!anchor.equals(Point::ZERO)) {
    kmMat4 translation;
    kmMat4Translation(&translation, anchor.x, anchor.y, 0);
    kmMat4Multiply(&m, &m, &translation);
    kmMat4Multiply(&m, &m, &lookAt);
    kmMat4Translation(&translation, -anchor.x, -anchor.y, 0);
    kmMat4Multiply(&m, &m, &translation);
  } else {
    kmMat4Multiply(&m, &m, &lookAt);
  }
  _target->setAdditionalTransform(&m);
}

// --- OrbitCamera ---

OrbitCamera* OrbitCamera::create(float t, float radius, float deltaRadius, float angleZ,
                                 float deltaAngleZ, float angleX, float deltaAngleX) {
  auto* ret = new OrbitCamera();
  if (!ret->initWithDuration(t, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX)) {
    delete ret;
    return nullptr;
  }
  ret->autorelease();
  return ret;
}

bool OrbitCamera::initWithDuration(float t, float radius, float deltaRadius, float angleZ,
                                   float deltaAngleZ, float angleX, float deltaAngleX) {
  if (!ActionInterval::initWithDuration(t)) return false;
  _radius = radius;
  _deltaRadius = deltaRadius;
  _angleZ = angleZ;
  _deltaAngleZ = deltaAngleZ;
  _angleX = angleX;
  _deltaAngleX = deltaAngleX;
  // Only the changes are converted here; the start angles may still be NaN and are converted in
  // startWithTarget once filled.
  _radDeltaZ = deltaAngleZ * kDegreesToRadians;
  _radDeltaX = deltaAngleX * kDegreesToRadians;
  return true;
}

OrbitCamera* OrbitCamera::clone() const {
  return create(_duration, _radius, _deltaRadius, _angleZ, _deltaAngleZ, _angleX, _deltaAngleX);
}

void OrbitCamera::sphericalRadius(float* newRadius, float* zenith, float* azimuth) {
  const float x = _eye.x - _center.x;
  const float y = _eye.y - _center.y;
  const float z = _eye.z - _center.z;

  float r = sqrtf(x * x + y * y + z * z);
  float s = sqrtf(x * x + y * y);
  // The zero checks keep the divisions below finite: an eye straight above the centre has s = 0
  // and gets azimuth 0. For x < 0 the azimuth is mirrored to π − asin so it covers the left half
  // too. The default eye (0, 0, FLT_EPSILON) gives radius 1 and zenith 0.
  if (s == 0) s = FLT_EPSILON;
  if (r == 0) r = FLT_EPSILON;

  *zenith = acosf(z / r);
  *azimuth = x < 0 ? 3.1415927f - asinf(y / s) : asinf(y / s);
  *newRadius = r / FLT_EPSILON;
}

void OrbitCamera::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  float r, zenith, azimuth;
  sphericalRadius(&r, &zenith, &azimuth);
  // Each NaN is replaced in the member itself, so a clone made after start copies the resolved
  // value rather than NaN.
  if (std::isnan(_radius)) _radius = r;
  if (std::isnan(_angleZ)) _angleZ = zenith * kRadiansToDegrees;
  if (std::isnan(_angleX)) _angleX = azimuth * kRadiansToDegrees;
  _radZ = _angleZ * kDegreesToRadians;
  _radX = _angleX * kDegreesToRadians;
}

void OrbitCamera::update(float time) {
  // Multiplying by FLT_EPSILON undoes the division in sphericalRadius; e.g. radius 1, change 1 and
  // time 0.5 give r = 1.5 · FLT_EPSILON.
  const float r = (_radius + _deltaRadius * time) * FLT_EPSILON;
  const float za = _radZ + _radDeltaZ * time;
  const float xa = _radX + _radDeltaX * time;
  _eye = {_center.x + r * sinf(za) * cosf(xa), _center.y + r * sinf(za) * sinf(xa),
          r * cosf(za) + _center.z};
  applyCameraTransform();
}

}  // namespace kite
