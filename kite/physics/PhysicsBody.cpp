/*
 * Wraps one Chipmunk body for a node. Mass, moment, type, space membership and gravity handling
 * are kept on the wrapper, and syncChipmunkBody pushes them to Chipmunk. When the space is locked,
 * the push waits in a post-step callback that holds a retain on the body. A velocity function
 * reads the wrapper through the Chipmunk body's user data to cancel gravity and apply limits.
 * After each step, update copies the body's position and rotation back into the node.
 */
#include "kite/physics/PhysicsBody.h"

#include <algorithm>
#include <cmath>

#include "kite/2d/Node.h"
#include "kite/base/Log.h"
#include "kite/physics/PhysicsInfo.h"
#include "kite/physics/PhysicsJoint.h"
#include "kite/physics/PhysicsWorld.h"

namespace kite {

namespace {

// The negative sign turns Chipmunk's counterclockwise radians into the clockwise degrees nodes
// use.
constexpr double kPhysicsRadiansToDegrees = -57.29577951308232;

bool physicsIsIdentity(const kmMat4& matrix) {
  for (int i = 0; i < 16; ++i) {
    // Indices 0, 5, 10 and 15 are the diagonal of the 4×4 matrix, so these must be 1 and the rest
    // 0.
    if (matrix.mat[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
  }
  return true;
}

bool physicsFinite(const Point& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

// The velocity step of bodies that carry a gravity counter force or velocity limits, which
// Chipmunk 7 does not keep: the counter force cancels its share of gravity, then the limits
// clamp the result.
void physicsBodyUpdateVelocity(cpBody* body, cpVect gravity, cpFloat damping, cpFloat dt) {
  auto* owner = static_cast<PhysicsBody*>(cpBodyGetUserData(body));
  const Point counter = owner->getGravityCounterForce();
  // The counter force is -gravity × mass, so dividing by mass gives -gravity: with gravity (0,-98)
  // and mass 2 the counter is (0,196), which adds (0,98) and leaves (0,0).
  const cpFloat inverseMass = 1.0 / cpBodyGetMass(body);
  gravity = cpvadd(gravity, cpvmult(toCpVect(counter), inverseMass));
  cpBodyUpdateVelocity(body, gravity, damping, dt);
  const float limit = owner->getVelocityLimit();
  // cpvclamp shortens the velocity to the limit's length and keeps its direction.
  if (std::isfinite(limit)) cpBodySetVelocity(body, cpvclamp(cpBodyGetVelocity(body), limit));
  const float angularLimit = owner->getAngularVelocityLimit();
  if (std::isfinite(angularLimit)) {
    const cpFloat w = cpBodyGetAngularVelocity(body);
    cpBodySetAngularVelocity(body, std::clamp<cpFloat>(w, -angularLimit, angularLimit));
  }
}

// Runs once the step or query that locked the space is over.
void physicsBodyAfterStep(cpSpace* /*space*/, void* key, void* /*data*/) {
  auto* body = static_cast<PhysicsBody*>(key);
  body->syncChipmunkBody();
  // Balances the retain taken when the callback was registered, so the body cannot be freed while
  // the callback is pending.
  body->release();
}

}  // namespace

PhysicsBody::PhysicsBody() = default;

PhysicsBody::~PhysicsBody() {
  // Iterates a copy, because removeJoint on the world or on the other body can change _joints.
  const std::vector<PhysicsJoint*> joints = _joints;
  for (PhysicsJoint* joint : joints) {
    if (!joint) continue;
    // A joint still in a world (through the other body) leaves its space first.
    if (PhysicsWorld* world = joint->getWorld()) {
      world->removeJoint(joint, true);
      continue;
    }
    // A joint linking the body to itself has no other body to detach from.
    PhysicsBody* other = joint->getBodyA() == this ? joint->getBodyB() : joint->getBodyA();
    if (other && other != this) other->removeJoint(joint);
    delete joint;
  }
  _joints.clear();
  // Shapes outlive nothing of the body: take them off its Chipmunk body first.
  for (PhysicsShape* shape : _shapes) {
    // The shapes may be held elsewhere, so their back pointers to this body and its Chipmunk body
    // are cleared.
    shape->_body = nullptr;
    shape->getInfo()->setBody(nullptr);
  }
  _shapes.clear();
}

cpBody* PhysicsBody::getCPBody() const { return _info ? _info->getBody() : nullptr; }

bool PhysicsBody::init(float mass, float moment) {
  // Written as !(x > 0) so NaN is rejected along with zero and negative values.
  if (!(mass > 0) || !(moment > 0)) {
    log("PhysicsBody::create: mass %f and moment %f must be positive", double(mass),
        double(moment));
    return false;
  }
  _info = std::make_unique<PhysicsBodyInfo>();
  const bool infiniteMass = std::isinf(mass);
  // Chipmunk gets a placeholder mass of 1; syncChipmunkBody then makes the body kinematic because
  // _mass is infinite.
  cpBody* body = cpBodyNew(infiniteMass ? 1.0 : cpFloat(mass), moment);
  if (!body) return false;
  // Lets physicsBodyUpdateVelocity find this wrapper from the Chipmunk body.
  cpBodySetUserData(body, this);
  _info->setBody(body);
  _mass = mass;
  _moment = moment;
  if (infiniteMass) syncChipmunkBody();
  return true;
}

PhysicsBody* PhysicsBody::create() {
  auto* body = new PhysicsBody();
  // Passes the defaults 1 and 200 but keeps both default flags, so the first shape's mass and
  // moment replace them.
  if (body->init(body->_mass, body->_moment)) {
    body->autorelease();
    return body;
  }
  delete body;
  return nullptr;
}

PhysicsBody* PhysicsBody::create(float mass) {
  auto* body = new PhysicsBody();
  if (body->init(mass, body->_moment)) {
    body->_massDefault = false;
    body->autorelease();
    return body;
  }
  delete body;
  return nullptr;
}

PhysicsBody* PhysicsBody::create(float mass, float moment) {
  auto* body = new PhysicsBody();
  if (body->init(mass, moment)) {
    body->_massDefault = false;
    body->_momentDefault = false;
    body->autorelease();
    return body;
  }
  delete body;
  return nullptr;
}

PhysicsBody* PhysicsBody::createWith(PhysicsShape* shape, bool edge) {
  if (!shape) return nullptr;
  PhysicsBody* body = create();
  if (!body) return nullptr;
  // With _massDefault set, addMass first resets the mass to 0: a shape of mass 2 gives the body
  // mass 2, not 3.
  body->addShape(shape, true);
  if (edge) {
    body->_dynamic = false;
    body->syncChipmunkBody();
  }
  return body;
}

PhysicsBody* PhysicsBody::createCircle(float radius, const PhysicsMaterial& material,
                                       const Point& offset) {
  return createWith(PhysicsShapeCircle::create(radius, material, offset), false);
}

PhysicsBody* PhysicsBody::createBox(const Size& size, const PhysicsMaterial& material,
                                    const Point& offset) {
  return createWith(PhysicsShapeBox::create(size, material, offset), false);
}

PhysicsBody* PhysicsBody::createPolygon(const Point* points, int count,
                                        const PhysicsMaterial& material, const Point& offset) {
  return createWith(PhysicsShapePolygon::create(points, count, material, offset), false);
}

PhysicsBody* PhysicsBody::createEdgeSegment(const Point& a, const Point& b,
                                            const PhysicsMaterial& material, float border) {
  return createWith(PhysicsShapeEdgeSegment::create(a, b, material, border), true);
}

PhysicsBody* PhysicsBody::createEdgeBox(const Size& size, const PhysicsMaterial& material,
                                        float border, const Point& offset) {
  return createWith(PhysicsShapeEdgeBox::create(size, material, border, offset), true);
}

PhysicsBody* PhysicsBody::createEdgePolygon(const Point* points, int count,
                                            const PhysicsMaterial& material, float border) {
  return createWith(PhysicsShapeEdgePolygon::create(points, count, material, border), true);
}

PhysicsBody* PhysicsBody::createEdgeChain(const Point* points, int count,
                                          const PhysicsMaterial& material, float border) {
  return createWith(PhysicsShapeEdgeChain::create(points, count, material, border), true);
}

// --- Shapes and joints ---

PhysicsShape* PhysicsBody::addShape(PhysicsShape* shape, bool addMassAndMoment) {
  if (!shape) return nullptr;
  // A shape already held is returned unchanged, so its mass is never counted twice.
  if (_shapes.contains(shape)) return shape;
  // The extra retain keeps the shape alive through setBody and the world call until pushBack; it
  // is dropped just after.
  shape->retain();
  shape->setBody(this);
  if (addMassAndMoment) {
    _area += shape->getArea();
    addMass(shape->getMass());
    addMoment(shape->getMoment());
  }
  // The shape enters the space only while the world holds this body there.
  if (_world && _inSpace) _world->addShape(shape);
  _shapes.pushBack(shape);
  shape->release();
  // Only shapes without a group of their own take the body's group.
  if (_group != 0 && shape->getGroup() == 0) shape->setGroup(_group);
  return shape;
}

void PhysicsBody::removeShape(PhysicsShape* shape, bool reduceMassAndMoment) {
  if (!shape || !_shapes.contains(shape)) return;
  if (reduceMassAndMoment) {
    _area -= shape->getArea();
    addMass(-shape->getMass());
    addMoment(-shape->getMoment());
  }
  // Removal from the world is asked for even when the body is not in the space.
  if (_world) _world->removeShape(shape);
  shape->_body = nullptr;
  shape->getInfo()->setBody(nullptr);
  _shapes.eraseObject(shape);
}

void PhysicsBody::removeShape(int tag, bool reduceMassAndMoment) {
  if (PhysicsShape* shape = getShape(tag)) removeShape(shape, reduceMassAndMoment);
}

void PhysicsBody::removeAllShapes(bool reduceMassAndMoment) {
  while (!_shapes.empty()) removeShape(_shapes.at(0), reduceMassAndMoment);
}

PhysicsShape* PhysicsBody::getShape(int tag) const {
  for (PhysicsShape* shape : _shapes) {
    if (shape->getTag() == tag) return shape;
  }
  return nullptr;
}

void PhysicsBody::removeJoint(PhysicsJoint* joint) {
  // Erases only the first match.
  auto found = std::find(_joints.begin(), _joints.end(), joint);
  if (found != _joints.end()) _joints.erase(found);
}

// --- World ---

void PhysicsBody::removeFromWorld() {
  if (_world) _world->removeBody(this);
}

void PhysicsBody::setEnable(bool enable) {
  // Setting the current state again does nothing, so the world is not asked to add or remove the
  // body twice.
  if (_enabled == enable) return;
  _enabled = enable;
  if (!_world) return;
  if (enable) {
    _world->addBodyOrDelete(this);
  } else {
    _world->removeBodyOrDelete(this);
  }
}

// --- Mass ---

void PhysicsBody::setMass(float mass) {
  if (!(mass > 0)) return;
  const float oldMass = _mass;
  _mass = mass;
  _massDefault = false;
  if (std::isinf(mass)) {
    _density = PHYSICS_INFINITY;
  } else {
    // Density is mass over area, for example mass 10 over area 50 gives 0.2; with no area it is 0.
    _density = _area > 0 ? mass / _area : 0;
  }
  // Static bodies keep the value without passing it to Chipmunk.
  if (_dynamic) updateMass(oldMass, mass);
}

void PhysicsBody::addMass(float mass) {
  if (std::isnan(mass)) return;
  const float oldMass = _mass;
  if (mass == PHYSICS_INFINITY) {
    _mass = PHYSICS_INFINITY;
    _massDefault = false;
    _density = PHYSICS_INFINITY;
  } else if (mass == -PHYSICS_INFINITY) {
    // Negative infinity is ignored, so removing a shape of infinite mass leaves the mass infinite.
    return;
  } else {
    if (_massDefault) {
      _mass = 0;
      _massDefault = false;
    }
    // A total that reaches zero or less returns to the default: mass 3 plus -3 gives 0, so the
    // mass becomes 1 again, flagged as default.
    if (_mass + mass > 0) {
      _mass += mass;
    } else {
      _mass = 1.0f;
      _massDefault = true;
    }
    _density = _area > 0 ? _mass / _area : 0;
  }
  if (_dynamic) updateMass(oldMass, _mass);
}

void PhysicsBody::updateMass(float /*oldMass*/, float /*newMass*/) { syncChipmunkBody(); }

void PhysicsBody::setMoment(float moment) {
  if (!(moment > 0)) return;
  _moment = moment;
  _momentDefault = false;
  // The moment is pushed only when the body is dynamic and its rotation is enabled.
  if (_rotationEnabled && _dynamic) syncChipmunkBody();
}

void PhysicsBody::addMoment(float moment) {
  if (std::isnan(moment)) return;
  if (moment == PHYSICS_INFINITY) {
    _moment = PHYSICS_INFINITY;
    _momentDefault = false;
  } else if (moment == -PHYSICS_INFINITY) {
    return;
  } else if (std::isfinite(_moment)) {
    if (_momentDefault) {
      _moment = 0;
      _momentDefault = false;
    }
    if (_moment + moment > 0) {
      _moment += moment;
    } else {
      // Same rule as mass: a total that reaches zero or less returns to the default moment of 200.
      _moment = 200.0f;
      _momentDefault = true;
    }
  }
  if (_rotationEnabled && _dynamic) syncChipmunkBody();
}

void PhysicsBody::setRotationEnable(bool enable) {
  if (_rotationEnabled == enable) return;
  _rotationEnabled = enable;
  syncChipmunkBody();
}

void PhysicsBody::setDynamic(bool dynamic) {
  if (_dynamic == dynamic) return;
  _dynamic = dynamic;
  syncChipmunkBody();
}

bool PhysicsBody::isInSpace() const { return _world && _inSpace; }

void PhysicsBody::syncChipmunkBody() {
  cpBody* body = getCPBody();
  if (!body) return;
  // A null space means only type, mass and moment are updated; membership is left alone.
  cpSpace* space = isInSpace() ? _world->getInfo()->getSpace() : nullptr;
  // For example, a dynamic body with infinite mass becomes kinematic, and any body with _dynamic
  // cleared becomes static.
  const cpBodyType wanted = !_dynamic           ? CP_BODY_TYPE_STATIC
                            : std::isinf(_mass) ? CP_BODY_TYPE_KINEMATIC
                                                : CP_BODY_TYPE_DYNAMIC;
  // Static bodies never join the space's body list; only their shapes are added.
  const bool bodyWanted = space && _dynamic;
  const bool typeChanges = cpBodyGetType(body) != wanted;
  // True when the body is in the space but should not be, or is out of it but should be in.
  const bool bodyMoves = (cpBodyGetSpace(body) != nullptr) != bodyWanted;
  if ((typeChanges || bodyMoves) && space && cpSpaceIsLocked(space)) {
    // Chipmunk moves bodies between its lists only outside a step or query.
    if (cpSpaceAddPostStepCallback(space, physicsBodyAfterStep, this, nullptr)) retain();
    return;
  }
  if (typeChanges || bodyMoves) {
    if (space) {
      // Shapes leave the space before the body and rejoin after it, so they are indexed again
      // under the body's new type.
      for (PhysicsShape* shape : _shapes)
        _world->getInfo()->removeShape(shape->getInfo()->getShapes());
      if (cpBodyGetSpace(body)) cpSpaceRemoveBody(space, body);
    }
    if (typeChanges) cpBodySetType(body, wanted);
  }
  if (wanted == CP_BODY_TYPE_DYNAMIC) {
    cpBodySetMass(body, _mass);
    // An infinite moment keeps torque from turning the body while rotation is disabled.
    cpBodySetMoment(body, _rotationEnabled ? cpFloat(_moment) : INFINITY);
  } else if (!_dynamic && typeChanges) {
    // A body that has just become static drops any force and torque it was carrying.
    resetForces();
  }
  if ((typeChanges || bodyMoves) && space) {
    if (bodyWanted) cpSpaceAddBody(space, body);
    for (PhysicsShape* shape : _shapes) _world->getInfo()->addShape(shape->getInfo()->getShapes());
  }
  refreshGravityCounterForce();
}

void PhysicsBody::setGravityEnable(bool enable) {
  if (_gravityEnabled == enable) return;
  _gravityEnabled = enable;
  refreshGravityCounterForce();
}

void PhysicsBody::refreshGravityCounterForce() {
  cpBody* body = getCPBody();
  if (!body) return;
  // Infinite mass and static bodies are not pushed by gravity, so they need no counter force.
  const bool counters = isInSpace() && !_gravityEnabled && _dynamic && std::isfinite(_mass);
  // For example, gravity (0,-98) and mass 2 give a counter force of (0,196).
  _gravityCounterForce = counters ? _world->getGravity() * -_mass : Point::ZERO;
  const bool custom =
      counters || std::isfinite(_velocityLimit) || std::isfinite(_angularVelocityLimit);
  // Chipmunk's own update function is used when there is no counter force and no finite limit.
  cpBodySetVelocityUpdateFunc(body, custom ? physicsBodyUpdateVelocity : cpBodyUpdateVelocity);
}

// --- Motion ---

void PhysicsBody::applyForce(const Point& force) { applyForce(force, Point::ZERO); }

void PhysicsBody::applyForce(const Point& force, const Point& offset) {
  // Forces are ignored for static bodies, infinite mass and non-finite input.
  if (!_dynamic || std::isinf(_mass) || !physicsFinite(force) || !physicsFinite(offset)) return;
  cpBody* body = getCPBody();
  // The offset is added to the position in world orientation; it is not rotated with the body.
  cpBodyApplyForceAtWorldPoint(body, toCpVect(force),
                               cpvadd(cpBodyGetPosition(body), toCpVect(offset)));
}

void PhysicsBody::resetForces() {
  cpBody* body = getCPBody();
  cpBodySetForce(body, cpvzero);
  cpBodySetTorque(body, 0);
  // Clearing force and torque leaves _gravityCounterForce alone, so refreshing here keeps gravity
  // cancelled.
  refreshGravityCounterForce();
}

void PhysicsBody::applyImpulse(const Point& impulse) { applyImpulse(impulse, Point::ZERO); }

void PhysicsBody::applyImpulse(const Point& impulse, const Point& offset) {
  if (!physicsFinite(impulse) || !physicsFinite(offset)) return;
  cpBody* body = getCPBody();
  // Checks the Chipmunk type, so static bodies and kinematic ones (infinite mass) ignore impulses.
  if (cpBodyGetType(body) != CP_BODY_TYPE_DYNAMIC) return;
  cpBodyApplyImpulseAtWorldPoint(body, toCpVect(impulse),
                                 cpvadd(cpBodyGetPosition(body), toCpVect(offset)));
}

void PhysicsBody::applyTorque(float torque) {
  if (!std::isfinite(torque)) return;
  cpBodySetTorque(getCPBody(), torque);
}

void PhysicsBody::setVelocity(const Point& velocity) {
  if (!_dynamic || !physicsFinite(velocity)) return;
  cpBodySetVelocity(getCPBody(), toCpVect(velocity));
}

Point PhysicsBody::getVelocity() { return toPoint(cpBodyGetVelocity(getCPBody())); }

void PhysicsBody::setAngularVelocity(float velocity) {
  if (!_dynamic || !std::isfinite(velocity)) return;
  cpBodySetAngularVelocity(getCPBody(), velocity);
}

float PhysicsBody::getAngularVelocity() { return float(cpBodyGetAngularVelocity(getCPBody())); }

Point PhysicsBody::getVelocityAtLocalPoint(const Point& point) {
  return toPoint(cpBodyGetVelocityAtLocalPoint(getCPBody(), toCpVect(point)));
}

Point PhysicsBody::getVelocityAtWorldPoint(const Point& point) {
  return toPoint(cpBodyGetVelocityAtWorldPoint(getCPBody(), toCpVect(point)));
}

void PhysicsBody::setVelocityLimit(float limit) {
  // NaN and negative limits are ignored; infinity removes the limit.
  if (std::isnan(limit) || limit < 0) return;
  // Wakes the body so that a sleeping body is also limited.
  cpBodyActivate(getCPBody());
  _velocityLimit = limit;
  refreshGravityCounterForce();
}

float PhysicsBody::getVelocityLimit() { return _velocityLimit; }

void PhysicsBody::setAngularVelocityLimit(float limit) {
  if (std::isnan(limit) || limit < 0) return;
  cpBodyActivate(getCPBody());
  _angularVelocityLimit = limit;
  refreshGravityCounterForce();
}

float PhysicsBody::getAngularVelocityLimit() { return _angularVelocityLimit; }

void PhysicsBody::setPosition(const Point& position) {
  // While update writes to the node, the node's setter would otherwise echo the value back into
  // Chipmunk.
  if (_positionResetTag || !physicsFinite(position)) return;
  cpBody* body = getCPBody();
  // The offset is added here and subtracted in getPosition, so the two round-trip.
  cpBodySetPosition(body, toCpVect(position + _positionOffset));
  reindexStatic();
}

void PhysicsBody::setRotation(float rotation) {
  if (_rotationResetTag || !std::isfinite(rotation)) return;
  // For example, rotation 90 with offset 0 gives an angle of -π/2.
  cpBodySetAngle(getCPBody(), -(double(rotation) + _rotationOffset) * (M_PI / 180.0));
  reindexStatic();
}

void PhysicsBody::reindexStatic() {
  // A static body's shapes stay where the index put them until told.
  if (_dynamic || !isInSpace()) return;
  cpSpace* space = _world->getInfo()->getSpace();
  if (cpSpaceIsLocked(space)) {
    if (cpSpaceAddPostStepCallback(space, physicsBodyAfterStep, this, nullptr)) retain();
    return;
  }
  for (PhysicsShape* shape : _shapes) {
    for (cpShape* chipmunkShape : shape->getInfo()->getShapes()) {
      // Skips Chipmunk shapes that are not in this space.
      if (cpShapeGetSpace(chipmunkShape) == space) cpSpaceReindexShape(space, chipmunkShape);
    }
  }
}

Point PhysicsBody::getPosition() const {
  return toPoint(cpBodyGetPosition(getCPBody())) - _positionOffset;
}

float PhysicsBody::getRotation() const {
  return float(cpBodyGetAngle(getCPBody()) * kPhysicsRadiansToDegrees) - _rotationOffset;
}

void PhysicsBody::setPositionOffset(const Point& offset) {
  if (_positionOffset.equals(offset) || !physicsFinite(offset)) return;
  // The node's position is read before the offset changes and written after, so the node stays
  // where it is and the Chipmunk body moves.
  const Point position = getPosition();
  _positionOffset = offset;
  setPosition(position);
}

void PhysicsBody::setRotationOffset(float rotation) {
  // Offsets that differ by 0.5 degree or less are ignored: going from 10 to 10.4 changes nothing.
  if (!std::isfinite(rotation) || std::fabs(_rotationOffset - rotation) <= 0.5f) return;
  const float current = getRotation();
  _rotationOffset = rotation;
  setRotation(current);
}

Point PhysicsBody::local2World(const Point& point) {
  return toPoint(cpBodyLocalToWorld(getCPBody(), toCpVect(point)));
}

Point PhysicsBody::world2Local(const Point& point) {
  return toPoint(cpBodyWorldToLocal(getCPBody(), toCpVect(point)));
}

void PhysicsBody::setLinearDamping(float damping) {
  _linearDamping = damping;
  // Lets update skip damping when both rates are zero.
  _isDamping = _linearDamping != 0 || _angularDamping != 0;
}

void PhysicsBody::setAngularDamping(float damping) {
  _angularDamping = damping;
  _isDamping = _linearDamping != 0 || _angularDamping != 0;
}

void PhysicsBody::setResting(bool rest) const {
  cpBody* body = getCPBody();
  if (!rest) {
    if (cpBodyIsSleeping(body)) cpBodyActivate(body);
    return;
  }
  if (cpBodyIsSleeping(body)) return;
  cpSpace* space = cpBodyGetSpace(body);
  // Chipmunk can put to sleep only a dynamic body that is in an unlocked space.
  if (!space || cpBodyGetType(body) != CP_BODY_TYPE_DYNAMIC || cpSpaceIsLocked(space)) {
    log("PhysicsBody::setResting: only a dynamic body in a world can rest, outside a step");
    return;
  }
  // Sleeping needs a threshold; one this large never puts a body to sleep by itself.
  if (std::isinf(cpSpaceGetSleepTimeThreshold(space))) cpSpaceSetSleepTimeThreshold(space, 1e30);
  cpBodySleep(body);
}

bool PhysicsBody::isResting() const { return cpBodyIsSleeping(getCPBody()); }

// --- Filtering ---

void PhysicsBody::setCategoryBitmask(int bitmask) {
  _categoryBitmask = bitmask;
  // Each shape is overwritten, including shapes that had a bitmask of their own.
  for (PhysicsShape* shape : _shapes) shape->setCategoryBitmask(bitmask);
}

void PhysicsBody::setCollisionBitmask(int bitmask) {
  _collisionBitmask = bitmask;
  for (PhysicsShape* shape : _shapes) shape->setCollisionBitmask(bitmask);
}

void PhysicsBody::setContactTestBitmask(int bitmask) {
  _contactTestBitmask = bitmask;
  for (PhysicsShape* shape : _shapes) shape->setContactTestBitmask(bitmask);
}

void PhysicsBody::setGroup(int group) {
  _group = group;
  for (PhysicsShape* shape : _shapes) shape->setGroup(group);
}

// --- Per step ---

void PhysicsBody::update(float delta) {
  // A body without a node has no node to move and is not damped.
  if (!_node) return;
  Point position = getPosition();
  if (Node* parent = _node->getParent()) {
    // Most bodies sit directly in a scene whose space is the world's: skip the inverse.
    const kmMat4 toWorld = parent->getNodeToWorldTransform();
    // Converts only when the parent's transform is not the identity, because the body's position
    // is in world space.
    if (!physicsIsIdentity(toWorld)) position = parent->convertToNodeSpace(position);
  }
  // Both tags are raised so that the node's setters leave the Chipmunk body alone while the node
  // follows it.
  _positionResetTag = true;
  _rotationResetTag = true;
  _node->setPosition(position);
  _node->setRotation(getRotation());
  _positionResetTag = false;
  _rotationResetTag = false;

  cpBody* body = getCPBody();
  // Sleeping bodies stay asleep because their velocities are not touched.
  if (_isDamping && _dynamic && !cpBodyIsSleeping(body)) {
    // With delta 1/60 and damping 6, the factor is 1 - 0.1 = 0.9. Clamping to [0,1] means very
    // strong damping stops the body rather than reversing it.
    const double linear = std::clamp(double(1.0f - delta * _linearDamping), 0.0, 1.0);
    const double angular = std::clamp(double(1.0f - delta * _angularDamping), 0.0, 1.0);
    cpBodySetVelocity(body, cpvmult(cpBodyGetVelocity(body), linear));
    cpBodySetAngularVelocity(body, cpBodyGetAngularVelocity(body) * angular);
  }
}

}  // namespace kite
