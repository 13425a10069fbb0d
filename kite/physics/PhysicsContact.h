#pragma once

#include <chipmunk/chipmunk.h>

#include <functional>
#include <memory>

#include "kite/base/EventCustom.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/math/Geometry.h"

namespace kite {

class PhysicsBody;
class PhysicsShape;
class PhysicsWorld;

// The contact points of one pair of shapes at one step.
struct PhysicsContactData {
  static const int POINT_MAX = 4;
  Point points[POINT_MAX];
  int count = 0;
  Point normal;
};

// The event of two shapes touching ("PhysicsContactEvent"): made when they start touching,
// dispatched to the scene's listeners at begin, pre-solve, post-solve and separate, and
// deleted after separate. The listeners' answer to begin and pre-solve decides whether the
// pair collides. Made and owned by the world; contact data stays valid until the next
// generation. Main thread, inside the world's step.
class PhysicsContact : public EventCustom {
 public:
  enum class EventCode { NONE, BEGIN, PRESOLVE, POSTSOLVE, SEPERATE };

  ~PhysicsContact() override;

  PhysicsShape* getShapeA() const { return _shapeA; }
  PhysicsShape* getShapeB() const { return _shapeB; }
  EventCode getEventCode() const { return _eventCode; }
  // The points of this step and of the generation before; null when there are none.
  const PhysicsContactData* getContactData() const { return _contactData.get(); }
  const PhysicsContactData* getPreContactData() const { return _preContactData.get(); }
  void* getData() const { return _data; }
  void setData(void* data) { _data = data; }

 protected:
  PhysicsContact();
  // Null when either shape is missing.
  static PhysicsContact* construct(PhysicsShape* a, PhysicsShape* b);
  // Keeps the current data as the previous one and reads the arbiter's points.
  void generateContactData();
  bool isNotificationEnabled() const { return _notificationEnable; }
  void setNotificationEnable(bool enable) { _notificationEnable = enable; }
  bool resetResult() {
    const bool result = _result;
    _result = true;
    return result;
  }

  friend class PhysicsWorld;
  friend class EventListenerPhysicsContact;
  friend struct PhysicsCollisionHandlers;

  PhysicsWorld* _world = nullptr;
  PhysicsShape* _shapeA = nullptr;
  PhysicsShape* _shapeB = nullptr;
  EventCode _eventCode = EventCode::NONE;
  bool _notificationEnable = true;
  bool _result = true;
  void* _data = nullptr;
  cpArbiter* _contactInfo = nullptr;
  std::unique_ptr<PhysicsContactData> _contactData;
  std::unique_ptr<PhysicsContactData> _preContactData;
};

// The solver's values of one pair before it solves them this step; changes apply to this
// step only. Lives for the duration of one handler call: scripts still holding it afterwards
// find it empty.
class PhysicsContactPreSolve {
 public:
  explicit PhysicsContactPreSolve(cpArbiter* arbiter) : _contactInfo(arbiter) {}
  ~PhysicsContactPreSolve();
  PhysicsContactPreSolve(const PhysicsContactPreSolve&) = delete;
  PhysicsContactPreSolve& operator=(const PhysicsContactPreSolve&) = delete;

  float getRestitution() const;
  float getFriction() const;
  Point getSurfaceVelocity() const;
  void setRestitution(float restitution);
  void setFriction(float friction);
  void setSurfaceVelocity(const Point& velocity);
  // No further collision handling for the pair until it separates.
  void ignore();

 private:
  cpArbiter* _contactInfo;
};

// The solver's values of one pair after it solved them (read only); lives like the
// pre-solve object.
class PhysicsContactPostSolve {
 public:
  explicit PhysicsContactPostSolve(cpArbiter* arbiter) : _contactInfo(arbiter) {}
  ~PhysicsContactPostSolve();
  PhysicsContactPostSolve(const PhysicsContactPostSolve&) = delete;
  PhysicsContactPostSolve& operator=(const PhysicsContactPostSolve&) = delete;

  float getRestitution() const;
  float getFriction() const;
  Point getSurfaceVelocity() const;

 private:
  cpArbiter* _contactInfo;
};

// Hears the contacts of the scene it is registered with. Begin and pre-solve answer whether
// the pair collides; with several listeners the last one dispatched decides (a listener
// without that callback, or whose filter rejects the pair, answers true). `create`
// functions return autoreleased listeners. Main thread.
class EventListenerPhysicsContact : public EventListenerCustom {
 public:
  static EventListenerPhysicsContact* create();

  bool checkAvailable() override;
  EventListenerPhysicsContact* clone() override;
  // Whether the pair concerns this listener (always, for this kind).
  virtual bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB);

  std::function<bool(PhysicsContact& contact)> onContactBegin;
  std::function<bool(PhysicsContact& contact, PhysicsContactPreSolve& solve)> onContactPreSolve;
  std::function<void(PhysicsContact& contact, const PhysicsContactPostSolve& solve)>
      onContactPostSolve;
  std::function<void(PhysicsContact& contact)> onContactSeparate;

 protected:
  EventListenerPhysicsContact() = default;
  bool init();
  void onEvent(EventCustom* event);
  void copyCallbacksTo(EventListenerPhysicsContact* other) const;
};

// Hears contacts between two bodies, in either order.
class EventListenerPhysicsContactWithBodies : public EventListenerPhysicsContact {
 public:
  static EventListenerPhysicsContactWithBodies* create(PhysicsBody* bodyA, PhysicsBody* bodyB);
  bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
  EventListenerPhysicsContactWithBodies* clone() override;

 protected:
  PhysicsBody* _a = nullptr;
  PhysicsBody* _b = nullptr;
};

// Hears contacts between two shapes, in either order.
class EventListenerPhysicsContactWithShapes : public EventListenerPhysicsContact {
 public:
  static EventListenerPhysicsContactWithShapes* create(PhysicsShape* shapeA, PhysicsShape* shapeB);
  bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
  EventListenerPhysicsContactWithShapes* clone() override;

 protected:
  PhysicsShape* _a = nullptr;
  PhysicsShape* _b = nullptr;
};

// Hears contacts in which either shape is of the group.
class EventListenerPhysicsContactWithGroup : public EventListenerPhysicsContact {
 public:
  static EventListenerPhysicsContactWithGroup* create(int group);
  bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
  EventListenerPhysicsContactWithGroup* clone() override;

 protected:
  int _group = 0;
};

}  // namespace kite
