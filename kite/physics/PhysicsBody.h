#pragma once

#include <chipmunk/chipmunk.h>

#include <memory>
#include <vector>

#include "kite/base/Ref.h"
#include "kite/base/Vector.h"
#include "kite/math/Geometry.h"
#include "kite/physics/PhysicsShape.h"

namespace kite {

class Node;
class PhysicsBodyInfo;
class PhysicsJoint;
class PhysicsWorld;

// The rigid body a node carries (Node::setPhysicsBody): one Chipmunk body and the shapes
// that give it geometry, mass and moment. A new body has mass 1 and moment 200; the first
// shape that brings mass or moment replaces those defaults, and losing the last of them
// restores them. The body keeps its node and its Chipmunk body in step both ways: the node's
// setters move the Chipmunk body, and `update` (after each world step) moves the node.
// A body with gravity off carries a constant counter force of -gravity × mass while in a
// world. Retains its shapes; the node and the world are borrowed, joints are owned by their
// world or by `PhysicsJoint::destroy`. `create` functions return autoreleased bodies, or null
// for a mass or moment that is not positive (logged). Main thread only.
class PhysicsBody : public Ref {
 public:
  static PhysicsBody* create();
  static PhysicsBody* create(float mass);
  static PhysicsBody* create(float mass, float moment);
  static PhysicsBody* createCircle(float radius,
                                   const PhysicsMaterial& material = kPhysicsBodyMaterialDefault,
                                   const Point& offset = Point::ZERO);
  static PhysicsBody* createBox(const Size& size,
                                const PhysicsMaterial& material = kPhysicsBodyMaterialDefault,
                                const Point& offset = Point::ZERO);
  static PhysicsBody* createPolygon(const Point* points, int count,
                                    const PhysicsMaterial& material = kPhysicsBodyMaterialDefault,
                                    const Point& offset = Point::ZERO);
  // Edge bodies are static.
  static PhysicsBody* createEdgeSegment(
      const Point& a, const Point& b, const PhysicsMaterial& material = kPhysicsBodyMaterialDefault,
      float border = 1);
  static PhysicsBody* createEdgeBox(const Size& size,
                                    const PhysicsMaterial& material = kPhysicsBodyMaterialDefault,
                                    float border = 1, const Point& offset = Point::ZERO);
  static PhysicsBody* createEdgePolygon(
      const Point* points, int count, const PhysicsMaterial& material = kPhysicsBodyMaterialDefault,
      float border = 1);
  static PhysicsBody* createEdgeChain(const Point* points, int count,
                                      const PhysicsMaterial& material = kPhysicsBodyMaterialDefault,
                                      float border = 1);

  ~PhysicsBody() override;

  // --- Shapes and joints ---
  // Takes the shape from its previous body; with `addMassAndMoment` its area, mass and
  // moment join the body's. Returns the shape (null for null; the shape for one already
  // held, unchanged).
  virtual PhysicsShape* addShape(PhysicsShape* shape, bool addMassAndMoment = true);
  void removeShape(PhysicsShape* shape, bool reduceMassAndMoment = true);
  void removeShape(int tag, bool reduceMassAndMoment = true);
  void removeAllShapes(bool reduceMassAndMoment = true);
  const Vector<PhysicsShape*>& getShapes() const { return _shapes; }
  PhysicsShape* getFirstShape() const { return _shapes.empty() ? nullptr : _shapes.at(0); }
  PhysicsShape* getShape(int tag) const;
  const std::vector<PhysicsJoint*>& getJoints() const { return _joints; }
  // Drops one pointer from the joint list (used by joints and the world).
  void removeJoint(PhysicsJoint* joint);

  // --- World ---
  PhysicsWorld* getWorld() const { return _world; }
  void removeFromWorld();
  // A disabled body stays in its world's list but leaves the space.
  void setEnable(bool enable);
  bool isEnabled() const { return _enabled; }
  Node* getNode() const { return _node; }

  // --- Mass ---
  // Ignored unless positive (infinite: the body stops reacting to forces).
  void setMass(float mass);
  float getMass() const { return _mass; }
  void addMass(float mass);
  void setMoment(float moment);
  float getMoment() const { return _moment; }
  void addMoment(float moment);
  float getArea() const { return _area; }
  float getDensity() const { return _density; }
  // Static bodies do not move; inside a step the change waits for the step's end.
  void setDynamic(bool dynamic);
  bool isDynamic() const { return _dynamic; }
  void setRotationEnable(bool enable);
  bool isRotationEnabled() const { return _rotationEnabled; }
  void setGravityEnable(bool enable);
  bool isGravityEnabled() const { return _gravityEnabled; }

  // --- Motion ---
  // Forces act at the body's position plus `offset` (world orientation).
  virtual void applyForce(const Point& force);
  virtual void applyForce(const Point& force, const Point& offset);
  // Clears force and torque, keeping the gravity counter force.
  virtual void resetForces();
  virtual void applyImpulse(const Point& impulse);
  virtual void applyImpulse(const Point& impulse, const Point& offset);
  // Replaces the torque.
  virtual void applyTorque(float torque);
  virtual void setVelocity(const Point& velocity);
  virtual Point getVelocity();
  virtual void setAngularVelocity(float velocity);
  virtual Point getVelocityAtLocalPoint(const Point& point);
  virtual Point getVelocityAtWorldPoint(const Point& point);
  virtual float getAngularVelocity();
  virtual void setVelocityLimit(float limit);
  virtual float getVelocityLimit();
  virtual void setAngularVelocityLimit(float limit);
  virtual float getAngularVelocityLimit();
  // World position of the node (the Chipmunk body sits at it plus the position offset).
  virtual void setPosition(const Point& position);
  // Clockwise degrees, as nodes turn.
  virtual void setRotation(float rotation);
  Point getPosition() const;
  float getRotation() const;
  void setPositionOffset(const Point& offset);
  const Point& getPositionOffset() const { return _positionOffset; }
  // Changes of 0.5 degree or less are ignored.
  void setRotationOffset(float rotation);
  float getRotationOffset() const { return _rotationOffset; }
  Point local2World(const Point& point);
  Point world2Local(const Point& point);
  void setLinearDamping(float damping);
  float getLinearDamping() const { return _linearDamping; }
  void setAngularDamping(float damping);
  float getAngularDamping() const { return _angularDamping; }
  // Puts the body to sleep (a dynamic body in a world, outside a step; else logged and
  // ignored) or wakes it.
  void setResting(bool rest) const;
  bool isResting() const;

  // --- Filtering (pushed to every shape) ---
  void setCategoryBitmask(int bitmask);
  int getCategoryBitmask() const { return _categoryBitmask; }
  void setCollisionBitmask(int bitmask);
  int getCollisionBitmask() const { return _collisionBitmask; }
  void setContactTestBitmask(int bitmask);
  int getContactTestBitmask() const { return _contactTestBitmask; }
  void setGroup(int group);
  int getGroup() const { return _group; }
  void setTag(int tag) { _tag = tag; }
  int getTag() const { return _tag; }

  // After each world step: moves the node to the body and damps the velocities.
  void update(float delta);

  cpBody* getCPBody() const;
  // Whether the body is writing its position into its node (the node's setters then leave
  // the Chipmunk body alone).
  bool isUpdatingNode() const { return _positionResetTag; }
  // The force that cancels gravity while gravity is off and the body is in a world's space;
  // zero otherwise. Chipmunk clears forces after each step, so it is applied in every step.
  const Point& getGravityCounterForce() const { return _gravityCounterForce; }
  // Brings the Chipmunk body's type (static, kinematic for infinite mass, dynamic), mass,
  // moment, space membership and counter force in line with the body. While the space is
  // locked the parts Chipmunk refuses wait for the end of the step.
  void syncChipmunkBody();

 protected:
  PhysicsBody();
  bool init(float mass, float moment);
  static PhysicsBody* createWith(PhysicsShape* shape, bool edge);
  void updateMass(float oldMass, float newMass);
  void refreshGravityCounterForce();
  // Tells the space a static body moved (after the step when the space is locked).
  void reindexStatic();
  bool isInSpace() const;

  friend class Node;
  friend class PhysicsJoint;
  friend class PhysicsWorld;

  Node* _node = nullptr;
  std::vector<PhysicsJoint*> _joints;
  Vector<PhysicsShape*> _shapes;
  PhysicsWorld* _world = nullptr;
  std::unique_ptr<PhysicsBodyInfo> _info;
  bool _dynamic = true;
  bool _enabled = true;
  bool _rotationEnabled = true;
  bool _gravityEnabled = true;
  bool _massDefault = true;
  bool _momentDefault = true;
  float _mass = 1.0f;
  float _area = 0;
  float _density = 0;
  float _moment = 200.0f;
  bool _isDamping = false;
  float _linearDamping = 0;
  float _angularDamping = 0;
  int _tag = 0;
  int _categoryBitmask = int(0xFFFFFFFF);
  int _collisionBitmask = 0;
  int _contactTestBitmask = int(0xFFFFFFFF);
  int _group = 0;
  bool _positionResetTag = false;
  bool _rotationResetTag = false;
  Point _positionOffset;
  float _rotationOffset = 0;
  // Chipmunk 7 has no velocity limits: a velocity function applies these when finite.
  float _velocityLimit = PHYSICS_INFINITY;
  float _angularVelocityLimit = PHYSICS_INFINITY;
  Point _gravityCounterForce;
  // Set while the world has the body's shapes (and a dynamic body itself) in its space.
  bool _inSpace = false;
};

}  // namespace kite
