#pragma once

#include <memory>

#include "kite/math/Geometry.h"

namespace kite {

class PhysicsBody;
class PhysicsJointInfo;
class PhysicsWorld;

// Ties two bodies together through one or two Chipmunk constraints. A joint is made by its
// kind's `construct` (null for a null body, one body twice, a value that is not finite, or
// no constraint from Chipmunk), attached to both bodies at once, handed to a world with
// PhysicsWorld::addJoint, and simulated while it is in a world and enabled (a new joint is
// disabled). Anchors are in their body's local coordinates, angles in radians
// counter-clockwise. Not reference-counted: the world that holds a joint deletes it, else
// `destroy` does; scripts still holding a deleted joint find it empty. Main thread only.
class PhysicsJoint {
 public:
  virtual ~PhysicsJoint() = 0;

  PhysicsBody* getBodyA() const { return _bodyA; }
  PhysicsBody* getBodyB() const { return _bodyB; }
  PhysicsWorld* getWorld() const { return _world; }
  int getTag() const { return _tag; }
  void setTag(int tag) { _tag = tag; }
  bool isEnabled() const { return _enable; }
  // Enters (or leaves) the world's space when the joint is in a world.
  void setEnable(bool enable);
  // Whether the two bodies may still collide with each other (read by the contact rules).
  bool isCollisionEnabled() const { return _collisionEnable; }
  void setCollisionEnable(bool enable) { _collisionEnable = enable; }
  void setMaxForce(float force);
  float getMaxForce() const;
  // Leaves the world, staying attached to its bodies.
  void removeFormWorld();
  // Leaves the world and both bodies and is deleted (at the end of the step when the world's
  // space is locked). Nothing for null.
  static void destroy(PhysicsJoint* joint);

  PhysicsJointInfo* getInfo() const { return _info.get(); }

 protected:
  PhysicsJoint();
  // Attaches the joint to both bodies; false for null or identical bodies.
  bool init(PhysicsBody* a, PhysicsBody* b);
  // Drops the joint from both bodies' lists (a construct that fails after init).
  void detachFromBodies();
  // Deletes a joint whose construct failed; returns null.
  static std::nullptr_t discard(PhysicsJoint* joint);

  friend class PhysicsWorld;

  PhysicsBody* _bodyA = nullptr;
  PhysicsBody* _bodyB = nullptr;
  PhysicsWorld* _world = nullptr;
  std::unique_ptr<PhysicsJointInfo> _info;
  bool _enable = false;
  bool _collisionEnable = true;
  bool _destroyMark = false;
  int _tag = 0;
};

// Holds two bodies together at a world point; the bodies do not collide with each other.
// The bodies' nodes (or the bodies without nodes) are first moved to that point.
class PhysicsJointFixed : public PhysicsJoint {
 public:
  static PhysicsJointFixed* construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, const Point& anchr);
};

// Keeps the anchors between min and max apart (max = their current distance when not given).
class PhysicsJointLimit : public PhysicsJoint {
 public:
  static PhysicsJointLimit* construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                                      const Point& anchr2);
  static PhysicsJointLimit* construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                                      const Point& anchr2, float min, float max);
  Point getAnchr1() const;
  void setAnchr1(const Point& anchr);
  Point getAnchr2() const;
  void setAnchr2(const Point& anchr);
  float getMin() const;
  void setMin(float min);
  float getMax() const;
  void setMax(float max);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, const Point& anchr1, const Point& anchr2, float min,
            float max);
};

// Lets the bodies turn about a shared world point.
class PhysicsJointPin : public PhysicsJoint {
 public:
  static PhysicsJointPin* construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, const Point& anchr);
};

// Keeps the anchors at their current distance.
class PhysicsJointDistance : public PhysicsJoint {
 public:
  static PhysicsJointDistance* construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                                         const Point& anchr2);
  float getDistance() const;
  void setDistance(float distance);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, const Point& anchr1, const Point& anchr2);
};

// A damped spring between the anchors, at rest at their current distance.
class PhysicsJointSpring : public PhysicsJoint {
 public:
  static PhysicsJointSpring* construct(PhysicsBody* a, PhysicsBody* b, const Point& anchr1,
                                       const Point& anchr2, float stiffness, float damping);
  Point getAnchr1() const;
  void setAnchr1(const Point& anchr);
  Point getAnchr2() const;
  void setAnchr2(const Point& anchr);
  float getRestLength() const;
  void setRestLength(float restLength);
  float getStiffness() const;
  void setStiffness(float stiffness);
  float getDamping() const;
  void setDamping(float damping);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, const Point& anchr1, const Point& anchr2,
            float stiffness, float damping);
};

// Body B's anchor slides along a groove on body A.
class PhysicsJointGroove : public PhysicsJoint {
 public:
  static PhysicsJointGroove* construct(PhysicsBody* a, PhysicsBody* b, const Point& grooveA,
                                       const Point& grooveB, const Point& anchr2);
  Point getGrooveA() const;
  void setGrooveA(const Point& grooveA);
  Point getGrooveB() const;
  void setGrooveB(const Point& grooveB);
  Point getAnchr2() const;
  void setAnchr2(const Point& anchr2);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, const Point& grooveA, const Point& grooveB,
            const Point& anchr2);
};

// A damped angular spring, at rest at the bodies' current relative angle.
class PhysicsJointRotarySpring : public PhysicsJoint {
 public:
  static PhysicsJointRotarySpring* construct(PhysicsBody* a, PhysicsBody* b, float stiffness,
                                             float damping);
  float getRestAngle() const;
  void setRestAngle(float restAngle);
  float getStiffness() const;
  void setStiffness(float stiffness);
  float getDamping() const;
  void setDamping(float damping);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, float stiffness, float damping);
};

// Keeps the relative angle between min and max.
class PhysicsJointRotaryLimit : public PhysicsJoint {
 public:
  static PhysicsJointRotaryLimit* construct(PhysicsBody* a, PhysicsBody* b);
  static PhysicsJointRotaryLimit* construct(PhysicsBody* a, PhysicsBody* b, float min, float max);
  float getMin() const;
  void setMin(float min);
  float getMax() const;
  void setMax(float max);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, float min, float max);
};

// Lets the relative angle grow in steps of `ratchet` one way only.
class PhysicsJointRatchet : public PhysicsJoint {
 public:
  static PhysicsJointRatchet* construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratchet);
  float getAngle() const;
  void setAngle(float angle);
  float getPhase() const;
  void setPhase(float phase);
  float getRatchet() const;
  void setRatchet(float ratchet);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, float phase, float ratchet);
};

// Keeps the bodies' angular velocities at a ratio.
class PhysicsJointGear : public PhysicsJoint {
 public:
  static PhysicsJointGear* construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratio);
  float getPhase() const;
  void setPhase(float phase);
  float getRatio() const;
  void setRatio(float ratio);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, float phase, float ratio);
};

// Keeps the relative angular velocity at `rate`.
class PhysicsJointMotor : public PhysicsJoint {
 public:
  static PhysicsJointMotor* construct(PhysicsBody* a, PhysicsBody* b, float rate);
  float getRate() const;
  void setRate(float rate);

 protected:
  bool init(PhysicsBody* a, PhysicsBody* b, float rate);
};

}  // namespace kite
