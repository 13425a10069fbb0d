/*
 * Owns the Chipmunk objects under the physics classes and keeps duplicates out of a space. Adds
 * and removes check the space's membership first, so repeating them does nothing. Shapes carry
 * their holder as user data, which shapeOf follows back to the engine shape. Shapes without a body
 * sit on one static body shared by every world.
 */
#include "kite/physics/PhysicsInfo.h"

#include <mutex>

#include "kite/base/Log.h"

namespace kite {

namespace {

// Debian's Chipmunk is a debug build: the first space of a process prints two lines saying
// so on standard output. They tell a game nothing, so that space is made with them discarded;
// later ones print nothing and are made directly.
cpSpace* newSpace() {
  // call_once runs the discarding path only for the process's first space; on later calls space
  // stays null.
  static std::once_flag firstSpace;
  cpSpace* space = nullptr;
  std::call_once(firstSpace,
                 [&space] { runWithStandardOutputDiscarded([&space] { space = cpSpaceNew(); }); });
  // Later calls, and a first call whose cpSpaceNew returned null, make the space directly.
  return space ? space : cpSpaceNew();
}

}  // namespace

PhysicsWorldInfo::PhysicsWorldInfo() : _space(newSpace()) {}

PhysicsWorldInfo::~PhysicsWorldInfo() { cpSpaceFree(_space); }

void PhysicsWorldInfo::setGravity(const Point& gravity) {
  cpSpaceSetGravity(_space, toCpVect(gravity));
}

void PhysicsWorldInfo::addBody(cpBody* body) {
  if (!cpSpaceContainsBody(_space, body)) cpSpaceAddBody(_space, body);
}

void PhysicsWorldInfo::removeBody(cpBody* body) {
  if (cpSpaceContainsBody(_space, body)) cpSpaceRemoveBody(_space, body);
}

void PhysicsWorldInfo::addShape(const std::vector<cpShape*>& shapes) {
  for (cpShape* shape : shapes) {
    if (!cpSpaceContainsShape(_space, shape)) cpSpaceAddShape(_space, shape);
  }
}

void PhysicsWorldInfo::removeShape(const std::vector<cpShape*>& shapes) {
  for (cpShape* shape : shapes) {
    if (cpSpaceContainsShape(_space, shape)) cpSpaceRemoveShape(_space, shape);
  }
}

void PhysicsWorldInfo::addJoint(const std::vector<cpConstraint*>& constraints) {
  for (cpConstraint* constraint : constraints) {
    if (!cpSpaceContainsConstraint(_space, constraint)) cpSpaceAddConstraint(_space, constraint);
  }
}

void PhysicsWorldInfo::removeJoint(const std::vector<cpConstraint*>& constraints) {
  for (cpConstraint* constraint : constraints) {
    if (cpSpaceContainsConstraint(_space, constraint)) {
      cpSpaceRemoveConstraint(_space, constraint);
    }
  }
}

PhysicsBodyInfo::~PhysicsBodyInfo() {
  if (_body) cpBodyFree(_body);
}

PhysicsShapeInfo::~PhysicsShapeInfo() {
  for (cpShape* shape : _shapes) {
    // User data is cleared before the shape is freed, so the shape no longer points at this
    // holder.
    cpShapeSetUserData(shape, nullptr);
    cpShapeFree(shape);
  }
}

void PhysicsShapeInfo::add(cpShape* shape) {
  if (!shape) return;
  // This link is what shapeOf reads back.
  cpShapeSetUserData(shape, this);
  _shapes.push_back(shape);
}

void PhysicsShapeInfo::setBody(cpBody* body) {
  // Null maps to the shared static body, and setting the body a shape already has changes nothing.
  if (!body) body = getSharedBody();
  if (body == _body) return;
  _body = body;
  for (cpShape* shape : _shapes) cpShapeSetBody(shape, body);
}

void PhysicsShapeInfo::setGroup(cpGroup group) {
  for (cpShape* shape : _shapes) {
    // Only the group changes; the filter's categories and mask are kept.
    cpShapeFilter filter = cpShapeGetFilter(shape);
    filter.group = group;
    cpShapeSetFilter(shape, filter);
  }
}

PhysicsShape* PhysicsShapeInfo::shapeOf(const cpShape* shape) {
  if (!shape) return nullptr;
  // A shape without user data, meaning one not made through add, gives null.
  auto* info = static_cast<PhysicsShapeInfo*>(cpShapeGetUserData(shape));
  return info ? info->_shape : nullptr;
}

cpBody* PhysicsShapeInfo::getSharedBody() {
  // Never freed: shapes of every world may sit on it until the process ends.
  static cpBody* shared = cpBodyNewStatic();
  return shared;
}

PhysicsJointInfo::~PhysicsJointInfo() {
  for (cpConstraint* constraint : _joints) cpConstraintFree(constraint);
}

void PhysicsJointInfo::add(cpConstraint* constraint) {
  if (constraint) _joints.push_back(constraint);
}

}  // namespace kite
