/*
 * Builds the contact event that the physics world fills in and dispatches, and the listeners that
 * turn it into user callbacks. A PhysicsContact names two shapes, an event code and the Chipmunk
 * arbiter. Each listener's onEvent filters the pair through its hitTest, refreshes the contact
 * points for begin and pre-solve, and writes the callback's answer into the contact's _result;
 * resetResult reads that answer back and sets it to true again. Pre-solve and post-solve callbacks
 * get a solve object that wraps the same arbiter for the length of that one call. Subclasses
 * change only hitTest and what clone passes on.
 */
#include "kite/physics/PhysicsContact.h"

#include <new>
#include <typeinfo>

#include "kite/base/ScriptSupport.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsInfo.h"
#include "kite/physics/PhysicsShape.h"

namespace kite {

namespace {

// Both the contact's event name and every listener's registration use this string, so each contact
// reaches all physics contact listeners and each listener filters the pair on its own.
const char* const kPhysicsContactEventName = "PhysicsContactEvent";

// Scripts still holding a solve object after its handler call must find it empty.
void physicsForgetSolveObject(void* object, const char* runtimeTypeName) {
  if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
    engine->removePlainObject(object, runtimeTypeName);
  }
}

}  // namespace

PhysicsContact::PhysicsContact() : EventCustom(kPhysicsContactEventName) {}

PhysicsContact::~PhysicsContact() = default;

PhysicsContact* PhysicsContact::construct(PhysicsShape* a, PhysicsShape* b) {
  if (!a || !b) return nullptr;
  // nothrow new turns an allocation failure into the same null return as a missing shape.
  auto* contact = new (std::nothrow) PhysicsContact();
  if (!contact) return nullptr;
  contact->_shapeA = a;
  contact->_shapeB = b;
  return contact;
}

void PhysicsContact::generateContactData() {
  // Without an arbiter, both the current and the previous data stay as they are.
  if (!_contactInfo) return;
  // The old current data becomes the previous one, so after the first generation getPreContactData
  // is null and after the second it holds the first generation's points.
  _preContactData = std::move(_contactData);
  auto data = std::make_unique<PhysicsContactData>();
  data->count = cpArbiterGetCount(_contactInfo);
  // Points are copied up to POINT_MAX, while count keeps the arbiter's own number.
  for (int i = 0; i < data->count && i < PhysicsContactData::POINT_MAX; ++i) {
    data->points[i] = toPoint(cpArbiterGetPointA(_contactInfo, i));
  }
  // With no points the normal is zero rather than the arbiter's normal.
  data->normal = data->count > 0 ? toPoint(cpArbiterGetNormal(_contactInfo)) : Point::ZERO;
  _contactData = std::move(data);
}

// --- Solve objects ---

PhysicsContactPreSolve::~PhysicsContactPreSolve() {
  physicsForgetSolveObject(this, typeid(PhysicsContactPreSolve).name());
}

float PhysicsContactPreSolve::getRestitution() const {
  return float(cpArbiterGetRestitution(_contactInfo));
}

float PhysicsContactPreSolve::getFriction() const {
  return float(cpArbiterGetFriction(_contactInfo));
}

Point PhysicsContactPreSolve::getSurfaceVelocity() const {
  return toPoint(cpArbiterGetSurfaceVelocity(_contactInfo));
}

void PhysicsContactPreSolve::setRestitution(float restitution) {
  // Non-finite values (NaN, infinity) are dropped and the arbiter keeps its value.
  if (std::isfinite(restitution)) cpArbiterSetRestitution(_contactInfo, restitution);
}

void PhysicsContactPreSolve::setFriction(float friction) {
  if (std::isfinite(friction)) cpArbiterSetFriction(_contactInfo, friction);
}

void PhysicsContactPreSolve::setSurfaceVelocity(const Point& velocity) {
  // Both components must be finite, else the velocity is left unchanged.
  if (std::isfinite(velocity.x) && std::isfinite(velocity.y)) {
    cpArbiterSetSurfaceVelocity(_contactInfo, toCpVect(velocity));
  }
}

void PhysicsContactPreSolve::ignore() { cpArbiterIgnore(_contactInfo); }

PhysicsContactPostSolve::~PhysicsContactPostSolve() {
  physicsForgetSolveObject(this, typeid(PhysicsContactPostSolve).name());
}

float PhysicsContactPostSolve::getRestitution() const {
  return float(cpArbiterGetRestitution(_contactInfo));
}

float PhysicsContactPostSolve::getFriction() const {
  return float(cpArbiterGetFriction(_contactInfo));
}

Point PhysicsContactPostSolve::getSurfaceVelocity() const {
  return toPoint(cpArbiterGetSurfaceVelocity(_contactInfo));
}

// --- Listeners ---

EventListenerPhysicsContact* EventListenerPhysicsContact::create() {
  auto* listener = new (std::nothrow) EventListenerPhysicsContact();
  // Only a listener whose init succeeded is autoreleased; a failed one is deleted directly, and
  // when the allocation itself failed the delete of null does nothing.
  if (listener && listener->init()) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerPhysicsContact::init() {
  return EventListenerCustom::init(kPhysicsContactEventName,
                                   [this](EventCustom* event) { onEvent(event); });
}

// A listener with none of the four callbacks set reports itself unavailable.
bool EventListenerPhysicsContact::checkAvailable() {
  return onContactBegin || onContactPreSolve || onContactPostSolve || onContactSeparate;
}

bool EventListenerPhysicsContact::hitTest(PhysicsShape*, PhysicsShape*) { return true; }

void EventListenerPhysicsContact::copyCallbacksTo(EventListenerPhysicsContact* other) const {
  other->onContactBegin = onContactBegin;
  other->onContactPreSolve = onContactPreSolve;
  other->onContactPostSolve = onContactPostSolve;
  other->onContactSeparate = onContactSeparate;
}

// The copy is a fresh listener with the same four callbacks; the subclass versions also pass their
// filter values to create.
EventListenerPhysicsContact* EventListenerPhysicsContact::clone() {
  EventListenerPhysicsContact* copy = create();
  if (copy) copyCallbacksTo(copy);
  return copy;
}

void EventListenerPhysicsContact::onEvent(EventCustom* event) {
  auto* contact = dynamic_cast<PhysicsContact*>(event);
  // Any other custom event carrying the same name is ignored.
  if (!contact) return;
  PhysicsShape* a = contact->getShapeA();
  PhysicsShape* b = contact->getShapeB();
  switch (contact->getEventCode()) {
    case PhysicsContact::EventCode::BEGIN: {
      // Starts true, so a listener whose callback is missing or whose filter rejects the pair
      // still writes true, overwriting an earlier listener's false.
      bool result = true;
      if (onContactBegin && hitTest(a, b)) {
        // Data is generated just before the callback, so the callback sees the arbiter's points as
        // of this call.
        contact->generateContactData();
        result = onContactBegin(*contact);
      }
      contact->_result = result;
      break;
    }
    case PhysicsContact::EventCode::PRESOLVE: {
      bool result = true;
      if (onContactPreSolve && hitTest(a, b)) {
        // The solve object lives only inside this block; its destructor runs right after the
        // callback returns, which is when scripts lose it.
        PhysicsContactPreSolve solve(contact->_contactInfo);
        contact->generateContactData();
        result = onContactPreSolve(*contact, solve);
      }
      contact->_result = result;
      break;
    }
    // Post-solve writes no result and does not generate data here.
    case PhysicsContact::EventCode::POSTSOLVE:
      if (onContactPostSolve && hitTest(a, b)) {
        PhysicsContactPostSolve solve(contact->_contactInfo);
        onContactPostSolve(*contact, solve);
      }
      break;
    // Separate only notifies; its callback returns nothing.
    case PhysicsContact::EventCode::SEPERATE:
      if (onContactSeparate && hitTest(a, b)) onContactSeparate(*contact);
      break;
    default:
      break;
  }
}

EventListenerPhysicsContactWithBodies* EventListenerPhysicsContactWithBodies::create(
    PhysicsBody* bodyA, PhysicsBody* bodyB) {
  auto* listener = new (std::nothrow) EventListenerPhysicsContactWithBodies();
  if (listener && listener->init()) {
    listener->_a = bodyA;
    listener->_b = bodyB;
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

// Compares the shapes' bodies rather than the shapes, in both orders: a listener made with bodies
// X and Y matches shapes on Y and X. A null shape never matches.
bool EventListenerPhysicsContactWithBodies::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) {
  if (!shapeA || !shapeB) return false;
  PhysicsBody* a = shapeA->getBody();
  PhysicsBody* b = shapeB->getBody();
  return (a == _a && b == _b) || (a == _b && b == _a);
}

EventListenerPhysicsContactWithBodies* EventListenerPhysicsContactWithBodies::clone() {
  auto* copy = create(_a, _b);
  if (copy) copyCallbacksTo(copy);
  return copy;
}

EventListenerPhysicsContactWithShapes* EventListenerPhysicsContactWithShapes::create(
    PhysicsShape* shapeA, PhysicsShape* shapeB) {
  auto* listener = new (std::nothrow) EventListenerPhysicsContactWithShapes();
  if (listener && listener->init()) {
    listener->_a = shapeA;
    listener->_b = shapeB;
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerPhysicsContactWithShapes::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) {
  // Matches the two shapes by identity in either order.
  return (shapeA == _a && shapeB == _b) || (shapeA == _b && shapeB == _a);
}

EventListenerPhysicsContactWithShapes* EventListenerPhysicsContactWithShapes::clone() {
  auto* copy = create(_a, _b);
  if (copy) copyCallbacksTo(copy);
  return copy;
}

EventListenerPhysicsContactWithGroup* EventListenerPhysicsContactWithGroup::create(int group) {
  auto* listener = new (std::nothrow) EventListenerPhysicsContactWithGroup();
  if (listener && listener->init()) {
    listener->_group = group;
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

// Matches when either shape's group equals _group: with group 3, shapes in groups 3 and 0 match,
// while shapes in groups 1 and 2 do not.
bool EventListenerPhysicsContactWithGroup::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) {
  if (!shapeA || !shapeB) return false;
  return shapeA->getGroup() == _group || shapeB->getGroup() == _group;
}

EventListenerPhysicsContactWithGroup* EventListenerPhysicsContactWithGroup::clone() {
  auto* copy = create(_group);
  if (copy) copyCallbacksTo(copy);
  return copy;
}

}  // namespace kite
