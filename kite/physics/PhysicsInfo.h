#pragma once

#include <chipmunk/chipmunk.h>

#include <vector>

#include "kite/math/Geometry.h"

namespace kite {

class PhysicsJoint;
class PhysicsShape;

// The Chipmunk objects under the physics classes. Each holder owns what it holds and frees
// it when destroyed. Main thread only.

inline cpVect toCpVect(const Point& point) { return cpv(point.x, point.y); }
inline Point toPoint(const cpVect& vector) { return Point(float(vector.x), float(vector.y)); }

// One Chipmunk space.
class PhysicsWorldInfo {
 public:
  PhysicsWorldInfo();
  ~PhysicsWorldInfo();
  PhysicsWorldInfo(const PhysicsWorldInfo&) = delete;
  PhysicsWorldInfo& operator=(const PhysicsWorldInfo&) = delete;

  cpSpace* getSpace() const { return _space; }
  void setGravity(const Point& gravity);
  // Each is a no-op when the object is (respectively is not) in the space already.
  void addBody(cpBody* body);
  void removeBody(cpBody* body);
  void addShape(const std::vector<cpShape*>& shapes);
  void removeShape(const std::vector<cpShape*>& shapes);
  void addJoint(const std::vector<cpConstraint*>& constraints);
  void removeJoint(const std::vector<cpConstraint*>& constraints);
  // Chipmunk locks the space during a step (its callbacks included) and during queries.
  bool isLocked() const { return cpSpaceIsLocked(_space); }
  void step(float delta) { cpSpaceStep(_space, cpFloat(delta)); }

 private:
  cpSpace* _space = nullptr;
};

// One Chipmunk body (null until the body's init makes it).
class PhysicsBodyInfo {
 public:
  PhysicsBodyInfo() = default;
  ~PhysicsBodyInfo();
  PhysicsBodyInfo(const PhysicsBodyInfo&) = delete;
  PhysicsBodyInfo& operator=(const PhysicsBodyInfo&) = delete;

  cpBody* getBody() const { return _body; }
  void setBody(cpBody* body) { _body = body; }

 private:
  cpBody* _body = nullptr;
};

// The Chipmunk shapes of one engine shape. Every Chipmunk shape carries its holder as its
// user data, which is how callbacks and queries find the engine shape. A shape without an
// engine body sits on one shared static Chipmunk body made on first use.
class PhysicsShapeInfo {
 public:
  explicit PhysicsShapeInfo(PhysicsShape* shape) : _shape(shape), _body(getSharedBody()) {}
  ~PhysicsShapeInfo();
  PhysicsShapeInfo(const PhysicsShapeInfo&) = delete;
  PhysicsShapeInfo& operator=(const PhysicsShapeInfo&) = delete;

  // Takes ownership; nothing for null.
  void add(cpShape* shape);
  // Moves every Chipmunk shape to `body` (the shared static body for null). The shapes must
  // be out of any space.
  void setBody(cpBody* body);
  // Writes the Chipmunk group into every shape's filter (0: no group).
  void setGroup(cpGroup group);

  const std::vector<cpShape*>& getShapes() const { return _shapes; }
  PhysicsShape* getShape() const { return _shape; }
  cpBody* getBody() const { return _body; }

  // The engine shape of a Chipmunk shape made by this layer, else null.
  static PhysicsShape* shapeOf(const cpShape* shape);
  static cpBody* getSharedBody();

 private:
  std::vector<cpShape*> _shapes;
  PhysicsShape* _shape;
  cpBody* _body;
};

// The Chipmunk constraints of one joint.
class PhysicsJointInfo {
 public:
  explicit PhysicsJointInfo(PhysicsJoint* joint) : _joint(joint) {}
  ~PhysicsJointInfo();
  PhysicsJointInfo(const PhysicsJointInfo&) = delete;
  PhysicsJointInfo& operator=(const PhysicsJointInfo&) = delete;

  // Takes ownership; nothing for null.
  void add(cpConstraint* constraint);
  const std::vector<cpConstraint*>& getJoints() const { return _joints; }
  PhysicsJoint* getJoint() const { return _joint; }

 private:
  std::vector<cpConstraint*> _joints;
  PhysicsJoint* _joint;
};

}  // namespace kite
