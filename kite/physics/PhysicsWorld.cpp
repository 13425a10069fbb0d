/*
 * Runs a scene's Chipmunk simulation through the space held by PhysicsWorldInfo. Bodies and joints
 * are added to or removed from the space at once when it is unlocked; while it is locked they wait
 * in delay lists, which `update` flushes (joints first) before it steps. `update` collects frame
 * time and steps once every `_updateRate` calls, scaled by `_speed`, then hands the same step to
 * each body. The collision handlers keep one PhysicsContact on each Chipmunk arbiter from begin to
 * separate, apply the joint, group and bitmask rules, and send contact events through the scene's
 * event dispatcher. Queries pass Chipmunk's per-shape hits on to user callbacks through small
 * stack structs.
 */
#include "kite/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>

#include "kite/2d/Scene.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/ScriptSupport.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsContact.h"
#include "kite/physics/PhysicsDebugDraw.h"
#include "kite/physics/PhysicsInfo.h"
#include "kite/physics/PhysicsJoint.h"
#include "kite/physics/PhysicsShape.h"

namespace kite {

namespace {

// Carries a query callback's answer between Chipmunk's per-shape calls (all worlds share it).
bool s_physicsQueryContinues = true;

// Passed to Chipmunk as the segment query's data; `func` points at `rayCast`'s own parameter, so
// it is valid only while that call runs.
struct PhysicsRayCastQuery {
  PhysicsWorld* world;
  PhysicsRayCastCallbackFunc* func;
  Point start;
  Point end;
  void* data;
};

// Shared by the rect and point queries; `queryPoint` stores its own callback's address in `func`.
struct PhysicsShapeQuery {
  PhysicsWorld* world;
  PhysicsQueryRectCallbackFunc* func;
  void* data;
};

// Chipmunk's hit point is not used: the contact is rebuilt from alpha, so start (0, 0), end (10,
// 0) and alpha 0.3 give contact (3, 0) and fraction 0.3. Once a callback returns false, later hits
// in the same query are skipped, though Chipmunk keeps reporting them.
void physicsRayCastHit(cpShape* shape, cpVect /*point*/, cpVect normal, cpFloat alpha, void* data) {
  if (!s_physicsQueryContinues) return;
  auto* query = static_cast<PhysicsRayCastQuery*>(data);
  PhysicsRayCastInfo info;
  info.shape = PhysicsShapeInfo::shapeOf(shape);
  info.start = query->start;
  info.end = query->end;
  info.contact = query->start + (query->end - query->start) * float(alpha);
  info.normal = toPoint(normal);
  info.fraction = float(alpha);
  s_physicsQueryContinues = (*query->func)(*query->world, info, query->data);
}

// Shapes with no PhysicsShape are skipped and leave the shared answer unchanged.
void physicsRectHit(cpShape* shape, void* data) {
  if (!s_physicsQueryContinues) return;
  auto* query = static_cast<PhysicsShapeQuery*>(data);
  PhysicsShape* found = PhysicsShapeInfo::shapeOf(shape);
  if (found) s_physicsQueryContinues = (*query->func)(*query->world, *found, query->data);
}

// Unlike the ray and rect forwarders, this one does not check the shared answer before calling, so
// it calls the callback on every hit.
void physicsPointHit(cpShape* shape, cpVect, cpFloat, cpVect, void* data) {
  auto* query = static_cast<PhysicsShapeQuery*>(data);
  PhysicsShape* found = PhysicsShapeInfo::shapeOf(shape);
  if (found) s_physicsQueryContinues = (*query->func)(*query->world, *found, query->data);
}

// Used by `getShapes`: `data` is the caller's result Vector, and shapes with no PhysicsShape are
// left out.
void physicsCollectShape(cpShape* shape, cpVect, cpFloat, cpVect, void* data) {
  if (PhysicsShape* found = PhysicsShapeInfo::shapeOf(shape)) {
    static_cast<Vector<PhysicsShape*>*>(data)->pushBack(found);
  }
}

}  // namespace

// Chipmunk's default collision handler, with the world as its user data.
struct PhysicsCollisionHandlers {
  // The contact stored as the arbiter's user data is how the later phases find it; with no
  // contact, the pair collides with no events. Returning false here makes Chipmunk ignore the pair
  // until it separates.
  static cpBool begin(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
    cpShape* a = nullptr;
    cpShape* b = nullptr;
    cpArbiterGetShapes(arbiter, &a, &b);
    PhysicsContact* contact =
        PhysicsContact::construct(PhysicsShapeInfo::shapeOf(a), PhysicsShapeInfo::shapeOf(b));
    cpArbiterSetUserData(arbiter, contact);
    if (!contact) return cpTrue;
    contact->_contactInfo = arbiter;
    return static_cast<PhysicsWorld*>(data)->collisionBeginCallback(*contact);
  }

  // A false answer drops the collision for this step only.
  static cpBool preSolve(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
    auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter));
    if (!contact) return cpTrue;
    return static_cast<PhysicsWorld*>(data)->collisionPreSolveCallback(*contact);
  }

  static void postSolve(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
    auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter));
    if (contact) static_cast<PhysicsWorld*>(data)->collisionPostSolveCallback(*contact);
  }

  // Last phase for a contact: after the event, the user data is cleared and the contact from
  // `begin` is released, so the arbiter is not left pointing at it.
  static void separate(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
    auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter));
    if (!contact) return;
    static_cast<PhysicsWorld*>(data)->collisionSeparateCallback(*contact);
    cpArbiterSetUserData(arbiter, nullptr);
    contact->release();
  }
};

PhysicsWorld::PhysicsWorld() = default;

// Returns null when allocation fails or `init` fails; a half-built world is deleted.
PhysicsWorld* PhysicsWorld::construct(Scene* scene) {
  auto* world = new (std::nothrow) PhysicsWorld();
  if (world && world->init(scene)) return world;
  delete world;
  return nullptr;
}

// The handler's user data is this world, so the static handlers can reach its callbacks; `_info`
// is reset last in the destructor, so the handler never outlives the world.
bool PhysicsWorld::init(Scene* scene) {
  _info = std::make_unique<PhysicsWorldInfo>();
  _scene = scene;
  _info->setGravity(_gravity);
  cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(_info->getSpace());
  handler->beginFunc = PhysicsCollisionHandlers::begin;
  handler->preSolveFunc = PhysicsCollisionHandlers::preSolve;
  handler->postSolveFunc = PhysicsCollisionHandlers::postSolve;
  handler->separateFunc = PhysicsCollisionHandlers::separate;
  handler->userData = this;
  return true;
}

// The order matters: the script binding is dropped, then joints are destroyed. Any joint that
// `destroyJoint` only marked, because its removal was still queued, is taken out of the space and
// deleted here. Bodies are removed after that, and the debug draw goes before the space.
PhysicsWorld::~PhysicsWorld() {
  if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
    engine->removePlainObject(this, typeid(PhysicsWorld).name());
  }
  removeAllJoints(true);
  // Joints whose removal was pending are deleted with the rest.
  for (PhysicsJoint* joint : _delayRemoveJoints) {
    if (joint->_destroyMark) {
      doRemoveJoint(joint);
      delete joint;
    }
  }
  _delayRemoveJoints.clear();
  _delayAddJoints.clear();
  removeAllBodies();
  for (PhysicsBody* body : _delayRemoveBodies) doRemoveBody(body);
  _delayRemoveBodies.clear();
  _delayAddBodies.clear();
  _debugDraw.reset();
  _info.reset();
}

// --- Bodies ---

void PhysicsWorld::addBody(PhysicsBody* body) {
  // A body in another world is taken out of it first; adding a body to the world it is already in
  // does nothing.
  if (!body || body->_world == this) return;
  if (body->_world) body->removeFromWorld();
  body->_world = this;
  _bodies.pushBack(body);
  addBodyOrDelete(body);
}

// A body whose removal is still queued is still in the space, so re-adding it only cancels that
// removal. For example, a remove and then an add within one locked step leave the body in the
// space with nothing queued.
void PhysicsWorld::addBodyOrDelete(PhysicsBody* body) {
  if (_delayRemoveBodies.contains(body)) {
    _delayRemoveBodies.eraseObject(body);
    return;
  }
  if (!_info->isLocked()) {
    doAddBody(body);
  } else if (!_delayAddBodies.contains(body)) {
    _delayAddBodies.pushBack(body);
    _delayDirty = true;
  }
}

// Disabled bodies and bodies already in the space are skipped. Only a dynamic body's Chipmunk body
// goes into the space, but every body's shapes do.
void PhysicsWorld::doAddBody(PhysicsBody* body) {
  if (!body->isEnabled() || body->_inSpace) return;
  body->_inSpace = true;
  if (body->isDynamic()) _info->addBody(body->getCPBody());
  for (PhysicsShape* shape : body->getShapes()) addShape(shape);
  body->refreshGravityCounterForce();
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
  if (!body || body->_world != this) return;
  // The loop walks a copy of the body's joints. Each joint is taken out of the world and off the
  // other body. It is deleted at once unless its removal is still queued, in which case it is only
  // marked and `updateJoints` deletes it.
  const std::vector<PhysicsJoint*> joints = body->_joints;
  for (PhysicsJoint* joint : joints) {
    removeJoint(joint, false);
    PhysicsBody* other = joint->getBodyA() == body ? joint->getBodyB() : joint->getBodyA();
    if (other) other->removeJoint(joint);
    auto pending = std::find(_delayRemoveJoints.rbegin(), _delayRemoveJoints.rend(), joint);
    if (pending != _delayRemoveJoints.rend()) {
      joint->_destroyMark = true;
    } else {
      delete joint;
    }
  }
  body->_joints.clear();
  // The space is dealt with while `_world` still names this world; only then are the links
  // cleared.
  removeBodyOrDelete(body);
  body->_world = nullptr;
  _bodies.eraseObject(body);
}

// Only the first body with the tag is removed.
void PhysicsWorld::removeBody(int tag) {
  for (PhysicsBody* body : _bodies) {
    if (body->getTag() == tag) {
      removeBody(body);
      return;
    }
  }
}

// Mirrors `addBodyOrDelete`: a body whose add is still queued never reached the space, so dropping
// it from the queue is enough.
void PhysicsWorld::removeBodyOrDelete(PhysicsBody* body) {
  if (_delayAddBodies.contains(body)) {
    _delayAddBodies.eraseObject(body);
    return;
  }
  if (!_info->isLocked()) {
    doRemoveBody(body);
  } else if (!_delayRemoveBodies.contains(body)) {
    _delayRemoveBodies.pushBack(body);
    _delayDirty = true;
  }
}

// Shapes leave the space before the body; the gravity counter force is refreshed for the body's
// new state.
void PhysicsWorld::doRemoveBody(PhysicsBody* body) {
  for (PhysicsShape* shape : body->getShapes()) removeShape(shape);
  _info->removeBody(body->getCPBody());
  body->_inSpace = false;
  body->refreshGravityCounterForce();
}

// Joints are left alone here; each body is taken out of the space or queued for it, then unlinked.
void PhysicsWorld::removeAllBodies() {
  for (PhysicsBody* body : _bodies) {
    removeBodyOrDelete(body);
    body->_world = nullptr;
  }
  _bodies.clear();
}

PhysicsBody* PhysicsWorld::getBody(int tag) const {
  for (PhysicsBody* body : _bodies) {
    if (body->getTag() == tag) return body;
  }
  return nullptr;
}

void PhysicsWorld::addShape(PhysicsShape* shape) {
  if (shape) _info->addShape(shape->getInfo()->getShapes());
}

void PhysicsWorld::removeShape(PhysicsShape* shape) {
  if (shape) _info->removeShape(shape->getInfo()->getShapes());
}

// Does nothing while the space is locked. Queued adds run before queued removes.
void PhysicsWorld::updateBodies() {
  if (_info->isLocked()) return;
  for (PhysicsBody* body : _delayAddBodies) doAddBody(body);
  for (PhysicsBody* body : _delayRemoveBodies) doRemoveBody(body);
  _delayAddBodies.clear();
  _delayRemoveBodies.clear();
}

// --- Joints ---

void PhysicsWorld::addJoint(PhysicsJoint* joint) {
  // Joints marked for deletion are refused.
  if (!joint || joint->_destroyMark) return;
  if (joint->_world == this) return;
  if (joint->_world) joint->removeFormWorld();
  addJointOrDelete(joint);
  _joints.push_back(joint);
  joint->_world = this;
}

// Mirrors `addBodyOrDelete` for joints: re-adding a joint whose removal is queued only cancels the
// removal.
void PhysicsWorld::addJointOrDelete(PhysicsJoint* joint) {
  auto pending = std::find(_delayRemoveJoints.begin(), _delayRemoveJoints.end(), joint);
  if (pending != _delayRemoveJoints.end()) {
    _delayRemoveJoints.erase(pending);
    return;
  }
  if (!_info->isLocked()) {
    doAddJoint(joint);
  } else if (std::find(_delayAddJoints.begin(), _delayAddJoints.end(), joint) ==
             _delayAddJoints.end()) {
    _delayAddJoints.push_back(joint);
    _delayDirty = true;
  }
}

// Disabled joints never enter the space.
void PhysicsWorld::doAddJoint(PhysicsJoint* joint) {
  if (joint && joint->isEnabled()) _info->addJoint(joint->getInfo()->getJoints());
}

void PhysicsWorld::doRemoveJoint(PhysicsJoint* joint) {
  if (joint) _info->removeJoint(joint->getInfo()->getJoints());
}

// With `destroy`, the joint is also detached from its bodies and deleted, or marked for deletion
// if its removal is queued.
void PhysicsWorld::removeJoint(PhysicsJoint* joint, bool destroy) {
  if (!joint || joint->_world != this) return;
  removeJointOrDelete(joint);
  _joints.remove(joint);
  joint->_world = nullptr;
  if (destroy) destroyJoint(joint);
}

// Deleting a joint that still sits in `_delayRemoveJoints` would leave the queue pointing at freed
// memory, so such a joint is only marked, and it is deleted when the queue is flushed.
void PhysicsWorld::destroyJoint(PhysicsJoint* joint) {
  joint->detachFromBodies();
  auto pending = std::find(_delayRemoveJoints.rbegin(), _delayRemoveJoints.rend(), joint);
  if (pending != _delayRemoveJoints.rend()) {
    joint->_destroyMark = true;
  } else {
    delete joint;
  }
}

void PhysicsWorld::removeJointOrDelete(PhysicsJoint* joint) {
  auto pending = std::find(_delayAddJoints.begin(), _delayAddJoints.end(), joint);
  if (pending != _delayAddJoints.end()) {
    _delayAddJoints.erase(pending);
    return;
  }
  if (!_info->isLocked()) {
    doRemoveJoint(joint);
  } else if (std::find(_delayRemoveJoints.rbegin(), _delayRemoveJoints.rend(), joint) ==
             _delayRemoveJoints.rend()) {
    _delayRemoveJoints.push_back(joint);
    _delayDirty = true;
  }
}

// `_joints` is copied and emptied before the loop, so the member list is not walked while joints
// are taken out and destroyed.
void PhysicsWorld::removeAllJoints(bool destroy) {
  const std::list<PhysicsJoint*> joints = _joints;
  _joints.clear();
  for (PhysicsJoint* joint : joints) {
    removeJointOrDelete(joint);
    joint->_world = nullptr;
    if (destroy) destroyJoint(joint);
  }
}

// Marked joints are deleted only after they leave the space.
void PhysicsWorld::updateJoints() {
  if (_info->isLocked()) return;
  for (PhysicsJoint* joint : _delayAddJoints) doAddJoint(joint);
  for (PhysicsJoint* joint : _delayRemoveJoints) {
    doRemoveJoint(joint);
    if (joint->_destroyMark) delete joint;
  }
  _delayAddJoints.clear();
  _delayRemoveJoints.clear();
}

// --- Stepping ---

void PhysicsWorld::update(float delta) {
  // `_delayDirty` stays set only when the space was locked and the queues were kept.
  if (_delayDirty) {
    updateJoints();
    updateBodies();
    _delayDirty = !(_delayAddBodies.empty() && _delayRemoveBodies.empty() &&
                    _delayAddJoints.empty() && _delayRemoveJoints.empty());
  }
  _updateTime += delta;
  // For example, with rate 3, a delta of 1/60 s per call and speed 2, the third call steps by 0.05
  // × 2 = 0.1 s, and the bodies update with that same 0.1.
  if (++_updateRateCount >= _updateRate) {
    const float dt = _updateTime * _speed;
    _info->step(dt);
    for (PhysicsBody* body : _bodies) body->update(dt);
    _updateRateCount = 0;
    _updateTime = 0;
  }
  if (_debugDrawMask != DEBUGDRAW_NONE) debugDraw();
}

// Non-finite gravity is ignored. Bodies with gravity turned off have their counter force
// refreshed, because it follows the world's gravity.
void PhysicsWorld::setGravity(const Point& gravity) {
  if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y)) return;
  _gravity = gravity;
  _info->setGravity(gravity);
  for (PhysicsBody* body : _bodies) {
    if (!body->isGravityEnabled()) body->refreshGravityCounterForce();
  }
}

// A negative speed is ignored; zero is accepted and makes every step zero-length.
void PhysicsWorld::setSpeed(float speed) {
  if (speed >= 0) _speed = speed;
}

// Rates of zero or below are ignored.
void PhysicsWorld::setUpdateRate(int rate) {
  if (rate > 0) _updateRate = rate;
}

// Turning drawing off frees the drawer; `debugDraw` builds a new one when it is next needed.
void PhysicsWorld::setDebugDrawMask(int mask) {
  if (mask == DEBUGDRAW_NONE) _debugDraw.reset();
  _debugDrawMask = mask;
}

// When the drawer's `begin` fails, nothing is drawn and `end` is not called. Shapes of disabled
// bodies are not drawn.
void PhysicsWorld::debugDraw() {
  if (!_debugDraw) _debugDraw = std::make_unique<PhysicsDebugDraw>(*this);
  if (_bodies.empty() || !_debugDraw->begin()) return;
  if (_debugDrawMask & DEBUGDRAW_SHAPE) {
    for (PhysicsBody* body : _bodies) {
      if (!body->isEnabled()) continue;
      for (PhysicsShape* shape : body->getShapes()) _debugDraw->drawShape(*shape);
    }
  }
  if (_debugDrawMask & DEBUGDRAW_JOINT) {
    for (PhysicsJoint* joint : _joints) _debugDraw->drawJoint(*joint);
  }
  _debugDraw->end();
}

// --- Contacts ---

void PhysicsWorld::dispatchContact(PhysicsContact& contact) {
  // The world is set on the contact before dispatch so listeners can reach it; with no scene or
  // dispatcher, no event is sent.
  contact._world = this;
  if (EventDispatcher* dispatcher = _scene ? _scene->getEventDispatcher() : nullptr) {
    dispatcher->dispatchEvent(&contact);
  }
}

// A joint between the two bodies with collision off silences the pair and stops the collision
// outright. Notifications need the bitmasks to match both ways: a with category 0x1 against b's
// contact-test mask 0x1 is not enough if a's contact-test mask is 0. A shared nonzero group
// decides collision on its own (−1: none, 2: always); otherwise each shape's category must meet
// the other's collision mask. A pair that collides ends with `contact.resetResult()`.
bool PhysicsWorld::collisionBeginCallback(PhysicsContact& contact) {
  PhysicsShape* a = contact.getShapeA();
  PhysicsShape* b = contact.getShapeB();
  PhysicsBody* bodyA = a->getBody();
  PhysicsBody* bodyB = b->getBody();
  if (bodyA) {
    const std::vector<PhysicsJoint*> joints = bodyA->getJoints();
    for (PhysicsJoint* joint : joints) {
      // Joints of bodyA that are not in this world are skipped.
      if (std::find(_joints.begin(), _joints.end(), joint) == _joints.end()) continue;
      if (joint->isCollisionEnabled()) continue;
      PhysicsBody* other = joint->getBodyA() == bodyA ? joint->getBodyB() : joint->getBodyA();
      if (other == bodyB) {
        contact.setNotificationEnable(false);
        return false;
      }
    }
  }
  if ((a->getCategoryBitmask() & b->getContactTestBitmask()) == 0 ||
      (a->getContactTestBitmask() & b->getCategoryBitmask()) == 0) {
    contact.setNotificationEnable(false);
  }
  bool collide;
  if (a->getGroup() != 0 && a->getGroup() == b->getGroup()) {
    collide = a->getGroup() > 0;
  } else {
    collide = (a->getCategoryBitmask() & b->getCollisionBitmask()) != 0 &&
              (b->getCategoryBitmask() & a->getCollisionBitmask()) != 0;
  }
  if (contact.isNotificationEnabled()) {
    contact._eventCode = PhysicsContact::EventCode::BEGIN;
    dispatchContact(contact);
  }
  if (!collide) return false;
  return contact.resetResult();
}

bool PhysicsWorld::collisionPreSolveCallback(PhysicsContact& contact) {
  // A pair the listeners do not hear of still collides: ignoring its arbiter here would let
  // it pass through from this step on.
  if (!contact.isNotificationEnabled()) return true;
  contact._eventCode = PhysicsContact::EventCode::PRESOLVE;
  dispatchContact(contact);
  return contact.resetResult();
}

void PhysicsWorld::collisionPostSolveCallback(PhysicsContact& contact) {
  if (!contact.isNotificationEnabled()) return;
  contact._eventCode = PhysicsContact::EventCode::POSTSOLVE;
  dispatchContact(contact);
}

void PhysicsWorld::collisionSeparateCallback(PhysicsContact& contact) {
  if (!contact.isNotificationEnabled()) return;
  contact._eventCode = PhysicsContact::EventCode::SEPERATE;
  dispatchContact(contact);
}

// --- Queries ---

void PhysicsWorld::rayCast(PhysicsRayCastCallbackFunc func, const Point& point1,
                           const Point& point2, void* data) {
  // The shared answer is reset for each query. The segment has radius 0, and every shape filter
  // passes.
  if (!func) return;
  s_physicsQueryContinues = true;
  PhysicsRayCastQuery query{this, &func, point1, point2, data};
  cpSpaceSegmentQuery(_info->getSpace(), toCpVect(point1), toCpVect(point2), 0, CP_SHAPE_FILTER_ALL,
                      physicsRayCastHit, &query);
}

void PhysicsWorld::queryRect(PhysicsQueryRectCallbackFunc func, const Rect& rect, void* data) {
  if (!func) return;
  s_physicsQueryContinues = true;
  PhysicsShapeQuery query{this, &func, data};
  // The rect becomes Chipmunk's left, bottom, right, top box; origin (10, 20) and size (30, 40)
  // give (10, 20, 40, 60).
  const cpBB box = cpBBNew(rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width,
                           rect.origin.y + rect.size.height);
  cpSpaceBBQuery(_info->getSpace(), box, CP_SHAPE_FILTER_ALL, physicsRectHit, &query);
}

void PhysicsWorld::queryPoint(PhysicsQueryPointCallbackFunc func, const Point& point, void* data) {
  if (!func) return;
  s_physicsQueryContinues = true;
  PhysicsShapeQuery query{this, &func, data};
  cpSpacePointQuery(_info->getSpace(), toCpVect(point), 0, CP_SHAPE_FILTER_ALL, physicsPointHit,
                    &query);
}

// Collects every shape under the point, with no callback and no early stop.
Vector<PhysicsShape*> PhysicsWorld::getShapes(const Point& point) const {
  Vector<PhysicsShape*> shapes;
  cpSpacePointQuery(_info->getSpace(), toCpVect(point), 0, CP_SHAPE_FILTER_ALL, physicsCollectShape,
                    &shapes);
  return shapes;
}

// With a distance of 0, only a shape that contains the point can be the nearest; Chipmunk gives no
// shape when none does.
PhysicsShape* PhysicsWorld::getShape(const Point& point) const {
  cpShape* shape =
      cpSpacePointQueryNearest(_info->getSpace(), toCpVect(point), 0, CP_SHAPE_FILTER_ALL, nullptr);
  return PhysicsShapeInfo::shapeOf(shape);
}

}  // namespace kite
