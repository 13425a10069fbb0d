#pragma once

#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "kite/base/Vector.h"
#include "kite/math/Geometry.h"

namespace kite {

class PhysicsBody;
class PhysicsContact;
class PhysicsDebugDraw;
class PhysicsJoint;
class PhysicsShape;
class PhysicsWorld;
class PhysicsWorldInfo;
class Scene;

// What a ray-cast callback learns of one hit.
struct PhysicsRayCastInfo {
  PhysicsShape* shape = nullptr;
  Point start;
  Point end;
  Point contact;
  Point normal;
  float fraction = 0;
  void* data = nullptr;
};

// Each answers whether the query goes on.
using PhysicsRayCastCallbackFunc =
    std::function<bool(PhysicsWorld&, const PhysicsRayCastInfo&, void*)>;
using PhysicsQueryRectCallbackFunc = std::function<bool(PhysicsWorld&, PhysicsShape&, void*)>;
using PhysicsQueryPointCallbackFunc = PhysicsQueryRectCallbackFunc;

// The simulation of one physics scene: a Chipmunk space, the bodies (retained) and joints
// (owned) taking part in it. The scene's update steps it (`update`), after which every body
// moves its node. Bodies and joints added or removed while the space is locked (inside a
// step's contact callbacks or a query's callbacks) wait in pending lists for the next
// update. Contacts go to the scene's event dispatcher as PhysicsContact events; a debug
// overlay draws the shapes and joints into a draw node of the scene while the debug-draw
// mask is not 0. Made and deleted by its scene (Scene::createWithPhysics); not
// reference-counted. Main thread only.
class PhysicsWorld {
 public:
  static const int DEBUGDRAW_NONE = 0;
  static const int DEBUGDRAW_SHAPE = 1;
  static const int DEBUGDRAW_JOINT = 2;
  static const int DEBUGDRAW_CONTACT = 4;
  static const int DEBUGDRAW_ALL = DEBUGDRAW_SHAPE | DEBUGDRAW_JOINT | DEBUGDRAW_CONTACT;

  // Null when the world cannot be made. The scene owns the result.
  static PhysicsWorld* construct(Scene* scene);
  // Deletes every joint, removes every body, frees the space; scripts still holding the
  // world find it empty.
  virtual ~PhysicsWorld();

  // --- Joints: the world owns each joint it holds ---
  // Takes the joint from its previous world; its constraints enter the space only while
  // it is enabled.
  virtual void addJoint(PhysicsJoint* joint);
  // Nothing unless the joint is in this world; `destroy` detaches and deletes it (after the
  // step when the space is locked).
  virtual void removeJoint(PhysicsJoint* joint, bool destroy = true);
  virtual void removeAllJoints(bool destroy = true);

  // --- Bodies ---
  // Takes the body from its previous world.
  virtual void addBody(PhysicsBody* body);
  // Nothing unless the body is in this world; deletes the body's joints.
  virtual void removeBody(PhysicsBody* body);
  virtual void removeBody(int tag);
  virtual void removeAllBodies();
  const Vector<PhysicsBody*>& getAllBodies() const { return _bodies; }
  PhysicsBody* getBody(int tag) const;
  // Used by bodies for their shapes; nothing for null.
  virtual void addShape(PhysicsShape* shape);
  virtual void removeShape(PhysicsShape* shape);

  // --- Stepping ---
  // Applies pending changes, steps the space every `updateRate` calls with the summed time
  // × speed, moves the nodes, and draws the debug overlay.
  virtual void update(float delta);
  Point getGravity() const { return _gravity; }
  void setGravity(const Point& gravity);
  float getSpeed() const { return _speed; }
  // Ignored when negative (or NaN).
  void setSpeed(float speed);
  int getUpdateRate() const { return _updateRate; }
  // Ignored below 1.
  void setUpdateRate(int rate);
  int getDebugDrawMask() const { return _debugDrawMask; }
  // 0 removes the overlay.
  void setDebugDrawMask(int mask);
  Scene* getScene() const { return _scene; }

  // --- Queries: the space is locked while the callbacks run ---
  // Every hit in the order Chipmunk reports them, until the callback answers false.
  void rayCast(PhysicsRayCastCallbackFunc func, const Point& point1, const Point& point2,
               void* data);
  // Every shape touching the rectangle, until the callback answers false.
  void queryRect(PhysicsQueryRectCallbackFunc func, const Rect& rect, void* data);
  // Every shape under the point, whatever the callback answers.
  void queryPoint(PhysicsQueryPointCallbackFunc func, const Point& point, void* data);
  Vector<PhysicsShape*> getShapes(const Point& point) const;
  PhysicsShape* getShape(const Point& point) const;

  PhysicsWorldInfo* getInfo() const { return _info.get(); }
  const std::list<PhysicsJoint*>& getJoints() const { return _joints; }

 protected:
  PhysicsWorld();
  bool init(Scene* scene);

  virtual void debugDraw();
  virtual bool collisionBeginCallback(PhysicsContact& contact);
  virtual bool collisionPreSolveCallback(PhysicsContact& contact);
  virtual void collisionPostSolveCallback(PhysicsContact& contact);
  virtual void collisionSeparateCallback(PhysicsContact& contact);
  virtual void doAddBody(PhysicsBody* body);
  virtual void doRemoveBody(PhysicsBody* body);
  virtual void doAddJoint(PhysicsJoint* joint);
  virtual void doRemoveJoint(PhysicsJoint* joint);
  virtual void addBodyOrDelete(PhysicsBody* body);
  virtual void removeBodyOrDelete(PhysicsBody* body);
  virtual void addJointOrDelete(PhysicsJoint* joint);
  virtual void removeJointOrDelete(PhysicsJoint* joint);
  virtual void updateBodies();
  virtual void updateJoints();
  // Detaches the joint from both bodies and deletes it, or marks it for deletion when its
  // removal is pending.
  void destroyJoint(PhysicsJoint* joint);
  void dispatchContact(PhysicsContact& contact);

  friend class PhysicsBody;
  friend class PhysicsJoint;
  friend struct PhysicsCollisionHandlers;

  Point _gravity{0, -98.0f};
  float _speed = 1.0f;
  int _updateRate = 1;
  int _updateRateCount = 0;
  float _updateTime = 0;
  std::unique_ptr<PhysicsWorldInfo> _info;
  Vector<PhysicsBody*> _bodies;
  std::list<PhysicsJoint*> _joints;
  Scene* _scene = nullptr;
  bool _delayDirty = false;
  std::unique_ptr<PhysicsDebugDraw> _debugDraw;
  int _debugDrawMask = DEBUGDRAW_NONE;
  Vector<PhysicsBody*> _delayAddBodies;
  Vector<PhysicsBody*> _delayRemoveBodies;
  std::vector<PhysicsJoint*> _delayAddJoints;
  std::vector<PhysicsJoint*> _delayRemoveJoints;
};

}  // namespace kite
