/*
 * Wraps Chipmunk constraints as joints between two PhysicsBody objects. Every kind follows the
 * same path. Its static construct news the joint and calls its own init. That init first runs
 * PhysicsJoint::init, which attaches the joint to both bodies' _joints lists, and then builds the
 * Chipmunk constraint or constraints into _info. Any failure hands the half-built joint to
 * discard, which detaches and deletes it. Setters check input with the two finite-value helpers
 * and leave the constraint as it was when a check fails. Getters read the first constraint in
 * _info. Entry to and exit from a world go through PhysicsWorld, which is told of enable changes,
 * removals and destruction.
 */
#include "kite/physics/PhysicsJoint.h"

#include <cmath>
#include <initializer_list>
#include <typeinfo>

#include "kite/2d/Node.h"
#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsInfo.h"
#include "kite/physics/PhysicsWorld.h"

namespace kite {

namespace {

// Checks the values in order and stops at the first one that is NaN or ±infinity, logging once. An
// empty list passes. The inits and most setters run their values through this before they reach
// Chipmunk.
bool physicsJointValuesFinite(std::initializer_list<float> values) {
  for (float value : values) {
    if (!std::isfinite(value)) {
      log("PhysicsJoint: a value is not finite");
      return false;
    }
  }
  return true;
}

// Each point is checked as its x and then its y through the value helper. A bad point therefore
// logs the same single message, and the remaining points are skipped.
bool physicsJointPointsFinite(std::initializer_list<Point> points) {
  for (const Point& point : points) {
    if (!physicsJointValuesFinite({point.x, point.y})) return false;
  }
  return true;
}

}  // namespace

PhysicsJoint::PhysicsJoint() = default;

PhysicsJoint::~PhysicsJoint() {
  // The Lua userdata of a joint does not keep it alive: empty it.
  if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
    // typeid(PhysicsJoint) names the base class, so every joint kind is removed from the engine
    // under the same key. Without a script engine nothing is done.
    engine->removePlainObject(this, typeid(PhysicsJoint).name());
  }
}

// Runs before any constraint is built, so a joint whose later steps fail is already listed on both
// bodies. That is why construct calls discard rather than plain delete. _info is created only
// here, so no method that touches _info may run before this succeeds.
bool PhysicsJoint::init(PhysicsBody* a, PhysicsBody* b) {
  // Checked before anything is attached, so a refused pair leaves both bodies' joint lists
  // untouched. A body paired with itself is refused the same way.
  if (!a || !b || a == b) {
    log("PhysicsJoint: a joint needs two different bodies");
    return false;
  }
  _info = std::make_unique<PhysicsJointInfo>(this);
  _bodyA = a;
  a->_joints.push_back(this);
  _bodyB = b;
  b->_joints.push_back(this);
  return true;
}

// The null checks cover a joint whose base init was refused; in that case neither body pointer was
// set.
void PhysicsJoint::detachFromBodies() {
  if (_bodyA) _bodyA->removeJoint(this);
  if (_bodyB) _bodyB->removeJoint(this);
}

// Used as `return discard(joint);` inside construct. The detach must come before delete so that
// neither body keeps a pointer to freed memory. Returning nullptr gives construct its failure
// value in one statement.
std::nullptr_t PhysicsJoint::discard(PhysicsJoint* joint) {
  joint->detachFromBodies();
  delete joint;
  return nullptr;
}

// The early return on an unchanged flag keeps the joint from being passed to the world's add or
// remove path twice. Without a world, only the flag is stored.
void PhysicsJoint::setEnable(bool enable) {
  if (_enable == enable) return;
  _enable = enable;
  if (!_world) return;
  if (enable) {
    _world->addJointOrDelete(this);
  } else {
    _world->removeJointOrDelete(this);
  }
}

// NaN and negative forces are dropped without a log, while +infinity is accepted. The force goes
// to every constraint in _info, so a fixed joint's pivot and gear both receive it.
void PhysicsJoint::setMaxForce(float force) {
  if (std::isnan(force) || force < 0) return;
  for (cpConstraint* constraint : _info->getJoints()) cpConstraintSetMaxForce(constraint, force);
}

// Reads only the first constraint. setMaxForce writes the same value to all of them, so the first
// stands for the whole joint.
float PhysicsJoint::getMaxForce() const {
  return float(cpConstraintGetMaxForce(_info->getJoints().front()));
}

// Passes false to removeJoint, unlike destroy, so the joint stays alive and attached to its
// bodies. With no world, nothing happens.
void PhysicsJoint::removeFormWorld() {
  if (_world) _world->removeJoint(this, false);
}

void PhysicsJoint::destroy(PhysicsJoint* joint) {
  // A joint already marked goes when its world applies the pending removal.
  if (!joint || joint->_destroyMark) return;
  // In a world, detaching and deleting are left to the world, so this function must not touch the
  // joint after the call. A null joint returns above.
  if (joint->_world) {
    joint->_world->removeJoint(joint, true);
    return;
  }
  // Outside a world, the joint is taken off both bodies and deleted at once.
  joint->detachFromBodies();
  delete joint;
}

// --- Fixed ---

PhysicsJointFixed* PhysicsJointFixed::construct(PhysicsBody* a, PhysicsBody* b,
                                                const Point& anchr) {
  // Same pattern for every kind below. On failure the joint may already be on both bodies' lists,
  // and discard takes it off before deleting it.
  auto* joint = new PhysicsJointFixed();
  if (joint->init(a, b, anchr)) return joint;
  return discard(joint);
}

bool PhysicsJointFixed::init(PhysicsBody* a, PhysicsBody* b, const Point& anchr) {
  // Anchors and numbers are checked only after the base init has attached the joint, so a bad
  // value also ends in discard.
  if (!PhysicsJoint::init(a, b) || !physicsJointPointsFinite({anchr})) return false;
  // Both bodies are moved onto the anchor point: through the node when the body has one, otherwise
  // directly.
  for (PhysicsBody* body : {a, b}) {
    if (Node* node = body->getNode()) {
      node->setPosition(anchr);
    } else {
      body->setPosition(anchr);
    }
  }
  cpBody* bodyA = a->getCPBody();
  cpBody* bodyB = b->getCPBody();
  // cpPivotJointNew takes its pivot in world coordinates; this constraint stops relative
  // translation at anchr.
  cpConstraint* pivot = cpPivotJointNew(bodyA, bodyB, toCpVect(anchr));
  if (!pivot) return false;
  _info->add(pivot);
  // A gear with phase 0 and ratio 1 stops relative rotation; together with the pivot, the two
  // bodies move as one. If this fails, the pivot already added stays in _info until discard
  // deletes the joint.
  cpConstraint* gear = cpGearJointNew(bodyA, bodyB, 0, 1);
  if (!gear) return false;
  _info->add(gear);
  // Bodies held together this way are kept from colliding with each other.
  _collisionEnable = false;
  return true;
}

// --- Limit ---

PhysicsJointLimit* PhysicsJointLimit::construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                                                const Point& anchr2) {
  // A null body cannot give world anchors, so the full overload is called only to reach its null
  // check and failure path.
  if (!a || !b) return construct(a, b, anchr1, anchr2, 0, 0);
  // max is the current world distance between the anchors, so the joint starts at full stretch.
  // Anchors that map to world (0,0) and (3,4) give min 0 and max 5.
  const float max = (b->local2World(anchr2) - a->local2World(anchr1)).getLength();
  return construct(a, b, anchr1, anchr2, 0, max);
}

PhysicsJointLimit* PhysicsJointLimit::construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                                                const Point& anchr2, float min, float max) {
  auto* joint = new PhysicsJointLimit();
  if (joint->init(a, b, anchr1, anchr2, min, max)) return joint;
  return discard(joint);
}

bool PhysicsJointLimit::init(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                             const Point& anchr2, float min, float max) {
  // min and max are only checked for being finite; they reach Chipmunk in the order given.
  if (!PhysicsJoint::init(a, b) || !physicsJointPointsFinite({anchr1, anchr2}) ||
      !physicsJointValuesFinite({min, max})) {
    return false;
  }
  cpConstraint* joint =
      cpSlideJointNew(a->getCPBody(), b->getCPBody(), toCpVect(anchr1), toCpVect(anchr2), min, max);
  if (!joint) return false;
  _info->add(joint);
  return true;
}

Point PhysicsJointLimit::getAnchr1() const {
  return toPoint(cpSlideJointGetAnchorA(_info->getJoints().front()));
}

// Like every setter below, a non-finite value is logged and dropped, leaving the constraint
// unchanged. This anchor is in body A's local coordinates.
void PhysicsJointLimit::setAnchr1(const Point& anchr) {
  if (physicsJointPointsFinite({anchr})) {
    cpSlideJointSetAnchorA(_info->getJoints().front(), toCpVect(anchr));
  }
}

Point PhysicsJointLimit::getAnchr2() const {
  return toPoint(cpSlideJointGetAnchorB(_info->getJoints().front()));
}

void PhysicsJointLimit::setAnchr2(const Point& anchr) {
  if (physicsJointPointsFinite({anchr})) {
    cpSlideJointSetAnchorB(_info->getJoints().front(), toCpVect(anchr));
  }
}

float PhysicsJointLimit::getMin() const {
  return float(cpSlideJointGetMin(_info->getJoints().front()));
}

void PhysicsJointLimit::setMin(float min) {
  if (physicsJointValuesFinite({min})) cpSlideJointSetMin(_info->getJoints().front(), min);
}

float PhysicsJointLimit::getMax() const {
  return float(cpSlideJointGetMax(_info->getJoints().front()));
}

void PhysicsJointLimit::setMax(float max) {
  if (physicsJointValuesFinite({max})) cpSlideJointSetMax(_info->getJoints().front(), max);
}

// --- Pin ---

PhysicsJointPin* PhysicsJointPin::construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr) {
  auto* joint = new PhysicsJointPin();
  if (joint->init(a, b, anchr)) return joint;
  return discard(joint);
}

bool PhysicsJointPin::init(PhysicsBody* a, PhysicsBody* b, const Point& anchr) {
  if (!PhysicsJoint::init(a, b) || !physicsJointPointsFinite({anchr})) return false;
  // Unlike the body-local anchors of other kinds, this point goes to cpPivotJointNew in world
  // coordinates.
  cpConstraint* joint = cpPivotJointNew(a->getCPBody(), b->getCPBody(), toCpVect(anchr));
  if (!joint) return false;
  _info->add(joint);
  return true;
}

// --- Distance ---

PhysicsJointDistance* PhysicsJointDistance::construct(PhysicsBody* a, PhysicsBody* b,
                                                      const Point& anchr1, const Point& anchr2) {
  auto* joint = new PhysicsJointDistance();
  if (joint->init(a, b, anchr1, anchr2)) return joint;
  return discard(joint);
}

bool PhysicsJointDistance::init(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                                const Point& anchr2) {
  if (!PhysicsJoint::init(a, b) || !physicsJointPointsFinite({anchr1, anchr2})) return false;
  // cpPinJointNew measures the anchors' current world distance and keeps it as the target that
  // getDistance reads.
  cpConstraint* joint =
      cpPinJointNew(a->getCPBody(), b->getCPBody(), toCpVect(anchr1), toCpVect(anchr2));
  if (!joint) return false;
  _info->add(joint);
  return true;
}

float PhysicsJointDistance::getDistance() const {
  return float(cpPinJointGetDist(_info->getJoints().front()));
}

void PhysicsJointDistance::setDistance(float distance) {
  // Only finiteness is checked before Chipmunk receives the distance.
  if (physicsJointValuesFinite({distance})) {
    cpPinJointSetDist(_info->getJoints().front(), distance);
  }
}

// --- Spring ---

PhysicsJointSpring* PhysicsJointSpring::construct(PhysicsBody* a, PhysicsBody* b,
                                                  const Point& anchr1, const Point& anchr2,
                                                  float stiffness, float damping) {
  auto* joint = new PhysicsJointSpring();
  if (joint->init(a, b, anchr1, anchr2, stiffness, damping)) return joint;
  return discard(joint);
}

bool PhysicsJointSpring::init(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                              const Point& anchr2, float stiffness, float damping) {
  if (!PhysicsJoint::init(a, b) || !physicsJointPointsFinite({anchr1, anchr2}) ||
      !physicsJointValuesFinite({stiffness, damping})) {
    return false;
  }
  // The rest length is the anchors' current world distance, so the spring starts unstretched.
  // World anchors (1,1) and (4,5) give 5.
  const float restLength = (b->local2World(anchr2) - a->local2World(anchr1)).getLength();
  cpConstraint* joint = cpDampedSpringNew(a->getCPBody(), b->getCPBody(), toCpVect(anchr1),
                                          toCpVect(anchr2), restLength, stiffness, damping);
  if (!joint) return false;
  _info->add(joint);
  return true;
}

Point PhysicsJointSpring::getAnchr1() const {
  return toPoint(cpDampedSpringGetAnchorA(_info->getJoints().front()));
}

void PhysicsJointSpring::setAnchr1(const Point& anchr) {
  if (physicsJointPointsFinite({anchr})) {
    cpDampedSpringSetAnchorA(_info->getJoints().front(), toCpVect(anchr));
  }
}

Point PhysicsJointSpring::getAnchr2() const {
  return toPoint(cpDampedSpringGetAnchorB(_info->getJoints().front()));
}

void PhysicsJointSpring::setAnchr2(const Point& anchr) {
  if (physicsJointPointsFinite({anchr})) {
    cpDampedSpringSetAnchorB(_info->getJoints().front(), toCpVect(anchr));
  }
}

float PhysicsJointSpring::getRestLength() const {
  return float(cpDampedSpringGetRestLength(_info->getJoints().front()));
}

void PhysicsJointSpring::setRestLength(float restLength) {
  if (physicsJointValuesFinite({restLength})) {
    cpDampedSpringSetRestLength(_info->getJoints().front(), restLength);
  }
}

float PhysicsJointSpring::getStiffness() const {
  return float(cpDampedSpringGetStiffness(_info->getJoints().front()));
}

void PhysicsJointSpring::setStiffness(float stiffness) {
  if (physicsJointValuesFinite({stiffness})) {
    cpDampedSpringSetStiffness(_info->getJoints().front(), stiffness);
  }
}

float PhysicsJointSpring::getDamping() const {
  return float(cpDampedSpringGetDamping(_info->getJoints().front()));
}

void PhysicsJointSpring::setDamping(float damping) {
  if (physicsJointValuesFinite({damping})) {
    cpDampedSpringSetDamping(_info->getJoints().front(), damping);
  }
}

// --- Groove ---

PhysicsJointGroove* PhysicsJointGroove::construct(PhysicsBody* a, PhysicsBody* b,
                                                  const Point& grooveA, const Point& grooveB,
                                                  const Point& anchr2) {
  auto* joint = new PhysicsJointGroove();
  if (joint->init(a, b, grooveA, grooveB, anchr2)) return joint;
  return discard(joint);
}

bool PhysicsJointGroove::init(PhysicsBody* a, PhysicsBody* b, const Point& grooveA,
                              const Point& grooveB, const Point& anchr2) {
  if (!PhysicsJoint::init(a, b) || !physicsJointPointsFinite({grooveA, grooveB, anchr2})) {
    return false;
  }
  // The groove ends are in body A's local space and anchr2 is in body B's, in the order
  // cpGrooveJointNew expects.
  cpConstraint* joint = cpGrooveJointNew(a->getCPBody(), b->getCPBody(), toCpVect(grooveA),
                                         toCpVect(grooveB), toCpVect(anchr2));
  if (!joint) return false;
  _info->add(joint);
  return true;
}

Point PhysicsJointGroove::getGrooveA() const {
  return toPoint(cpGrooveJointGetGrooveA(_info->getJoints().front()));
}

void PhysicsJointGroove::setGrooveA(const Point& grooveA) {
  if (physicsJointPointsFinite({grooveA})) {
    cpGrooveJointSetGrooveA(_info->getJoints().front(), toCpVect(grooveA));
  }
}

Point PhysicsJointGroove::getGrooveB() const {
  return toPoint(cpGrooveJointGetGrooveB(_info->getJoints().front()));
}

void PhysicsJointGroove::setGrooveB(const Point& grooveB) {
  if (physicsJointPointsFinite({grooveB})) {
    cpGrooveJointSetGrooveB(_info->getJoints().front(), toCpVect(grooveB));
  }
}

Point PhysicsJointGroove::getAnchr2() const {
  return toPoint(cpGrooveJointGetAnchorB(_info->getJoints().front()));
}

void PhysicsJointGroove::setAnchr2(const Point& anchr2) {
  if (physicsJointPointsFinite({anchr2})) {
    cpGrooveJointSetAnchorB(_info->getJoints().front(), toCpVect(anchr2));
  }
}

// --- Rotary spring ---

PhysicsJointRotarySpring* PhysicsJointRotarySpring::construct(PhysicsBody* a, PhysicsBody* b,
                                                              float stiffness, float damping) {
  auto* joint = new PhysicsJointRotarySpring();
  if (joint->init(a, b, stiffness, damping)) return joint;
  return discard(joint);
}

bool PhysicsJointRotarySpring::init(PhysicsBody* a, PhysicsBody* b, float stiffness,
                                    float damping) {
  if (!PhysicsJoint::init(a, b) || !physicsJointValuesFinite({stiffness, damping})) return false;
  // Chipmunk's unit: radians, counter-clockwise from body A to body B.
  const double restAngle = -(double(b->getRotation()) - a->getRotation()) * (M_PI / 180.0);
  cpConstraint* joint =
      cpDampedRotarySpringNew(a->getCPBody(), b->getCPBody(), restAngle, stiffness, damping);
  if (!joint) return false;
  _info->add(joint);
  return true;
}

float PhysicsJointRotarySpring::getRestAngle() const {
  return float(cpDampedRotarySpringGetRestAngle(_info->getJoints().front()));
}

void PhysicsJointRotarySpring::setRestAngle(float restAngle) {
  // Takes radians directly, with no conversion from the degree rotations used at init.
  if (physicsJointValuesFinite({restAngle})) {
    cpDampedRotarySpringSetRestAngle(_info->getJoints().front(), restAngle);
  }
}

float PhysicsJointRotarySpring::getStiffness() const {
  return float(cpDampedRotarySpringGetStiffness(_info->getJoints().front()));
}

void PhysicsJointRotarySpring::setStiffness(float stiffness) {
  if (physicsJointValuesFinite({stiffness})) {
    cpDampedRotarySpringSetStiffness(_info->getJoints().front(), stiffness);
  }
}

float PhysicsJointRotarySpring::getDamping() const {
  return float(cpDampedRotarySpringGetDamping(_info->getJoints().front()));
}

void PhysicsJointRotarySpring::setDamping(float damping) {
  if (physicsJointValuesFinite({damping})) {
    cpDampedRotarySpringSetDamping(_info->getJoints().front(), damping);
  }
}

// --- Rotary limit ---

PhysicsJointRotaryLimit* PhysicsJointRotaryLimit::construct(PhysicsBody* a, PhysicsBody* b) {
  // With min and max both 0, the relative angle Chipmunk measures (B's minus A's) is held at 0.
  return construct(a, b, 0, 0);
}

PhysicsJointRotaryLimit* PhysicsJointRotaryLimit::construct(PhysicsBody* a, PhysicsBody* b,
                                                            float min, float max) {
  auto* joint = new PhysicsJointRotaryLimit();
  if (joint->init(a, b, min, max)) return joint;
  return discard(joint);
}

bool PhysicsJointRotaryLimit::init(PhysicsBody* a, PhysicsBody* b, float min, float max) {
  if (!PhysicsJoint::init(a, b) || !physicsJointValuesFinite({min, max})) return false;
  // min and max are in radians and are not reordered.
  cpConstraint* joint = cpRotaryLimitJointNew(a->getCPBody(), b->getCPBody(), min, max);
  if (!joint) return false;
  _info->add(joint);
  return true;
}

float PhysicsJointRotaryLimit::getMin() const {
  return float(cpRotaryLimitJointGetMin(_info->getJoints().front()));
}

void PhysicsJointRotaryLimit::setMin(float min) {
  if (physicsJointValuesFinite({min})) cpRotaryLimitJointSetMin(_info->getJoints().front(), min);
}

float PhysicsJointRotaryLimit::getMax() const {
  return float(cpRotaryLimitJointGetMax(_info->getJoints().front()));
}

void PhysicsJointRotaryLimit::setMax(float max) {
  if (physicsJointValuesFinite({max})) cpRotaryLimitJointSetMax(_info->getJoints().front(), max);
}

// --- Ratchet ---

PhysicsJointRatchet* PhysicsJointRatchet::construct(PhysicsBody* a, PhysicsBody* b, float phase,
                                                    float ratchet) {
  auto* joint = new PhysicsJointRatchet();
  if (joint->init(a, b, phase, ratchet)) return joint;
  return discard(joint);
}

bool PhysicsJointRatchet::init(PhysicsBody* a, PhysicsBody* b, float phase, float ratchet) {
  if (!PhysicsJoint::init(a, b) || !physicsJointValuesFinite({phase, ratchet})) return false;
  // phase and ratchet go to Chipmunk as given. Chipmunk starts the angle that getAngle and
  // setAngle expose from the bodies' current relative angle.
  cpConstraint* joint = cpRatchetJointNew(a->getCPBody(), b->getCPBody(), phase, ratchet);
  if (!joint) return false;
  _info->add(joint);
  return true;
}

float PhysicsJointRatchet::getAngle() const {
  return float(cpRatchetJointGetAngle(_info->getJoints().front()));
}

void PhysicsJointRatchet::setAngle(float angle) {
  if (physicsJointValuesFinite({angle})) cpRatchetJointSetAngle(_info->getJoints().front(), angle);
}

float PhysicsJointRatchet::getPhase() const {
  return float(cpRatchetJointGetPhase(_info->getJoints().front()));
}

void PhysicsJointRatchet::setPhase(float phase) {
  if (physicsJointValuesFinite({phase})) cpRatchetJointSetPhase(_info->getJoints().front(), phase);
}

float PhysicsJointRatchet::getRatchet() const {
  return float(cpRatchetJointGetRatchet(_info->getJoints().front()));
}

void PhysicsJointRatchet::setRatchet(float ratchet) {
  if (physicsJointValuesFinite({ratchet})) {
    cpRatchetJointSetRatchet(_info->getJoints().front(), ratchet);
  }
}

// --- Gear ---

PhysicsJointGear* PhysicsJointGear::construct(PhysicsBody* a, PhysicsBody* b, float phase,
                                              float ratio) {
  auto* joint = new PhysicsJointGear();
  if (joint->init(a, b, phase, ratio)) return joint;
  return discard(joint);
}

bool PhysicsJointGear::init(PhysicsBody* a, PhysicsBody* b, float phase, float ratio) {
  // Chipmunk divides by the ratio.
  if (!PhysicsJoint::init(a, b) || !physicsJointValuesFinite({phase, ratio}) || ratio == 0) {
    return false;
  }
  cpConstraint* joint = cpGearJointNew(a->getCPBody(), b->getCPBody(), phase, ratio);
  if (!joint) return false;
  _info->add(joint);
  return true;
}

float PhysicsJointGear::getPhase() const {
  return float(cpGearJointGetPhase(_info->getJoints().front()));
}

void PhysicsJointGear::setPhase(float phase) {
  if (physicsJointValuesFinite({phase})) cpGearJointSetPhase(_info->getJoints().front(), phase);
}

float PhysicsJointGear::getRatio() const {
  return float(cpGearJointGetRatio(_info->getJoints().front()));
}

void PhysicsJointGear::setRatio(float ratio) {
  // Zero is rejected as at init and leaves the current ratio in place; unlike a non-finite value,
  // it is not logged.
  if (physicsJointValuesFinite({ratio}) && ratio != 0) {
    cpGearJointSetRatio(_info->getJoints().front(), ratio);
  }
}

// --- Motor ---

PhysicsJointMotor* PhysicsJointMotor::construct(PhysicsBody* a, PhysicsBody* b, float rate) {
  auto* joint = new PhysicsJointMotor();
  if (joint->init(a, b, rate)) return joint;
  return discard(joint);
}

bool PhysicsJointMotor::init(PhysicsBody* a, PhysicsBody* b, float rate) {
  if (!PhysicsJoint::init(a, b) || !physicsJointValuesFinite({rate})) return false;
  // rate is the relative angular velocity Chipmunk drives toward. Any finite value, zero and
  // negative included, is accepted.
  cpConstraint* joint = cpSimpleMotorNew(a->getCPBody(), b->getCPBody(), rate);
  if (!joint) return false;
  _info->add(joint);
  return true;
}

float PhysicsJointMotor::getRate() const {
  return float(cpSimpleMotorGetRate(_info->getJoints().front()));
}

void PhysicsJointMotor::setRate(float rate) {
  if (physicsJointValuesFinite({rate})) cpSimpleMotorSetRate(_info->getJoints().front(), rate);
}

}  // namespace kite
