#pragma once

namespace kite {

class DrawNode;
class PhysicsJoint;
class PhysicsShape;
class PhysicsWorld;

// The debug overlay of a world: a draw node in the world's scene into which the world draws
// its shapes (translucent red, red outlines) and its joints (blue lines, green anchor dots)
// in world coordinates each update. Made by the world on its first debug drawing; removes
// its draw node from the scene when deleted. Main thread only.
class PhysicsDebugDraw {
 public:
  explicit PhysicsDebugDraw(PhysicsWorld& world);
  virtual ~PhysicsDebugDraw();
  PhysicsDebugDraw(const PhysicsDebugDraw&) = delete;
  PhysicsDebugDraw& operator=(const PhysicsDebugDraw&) = delete;

  // Clears the previous drawing.
  virtual bool begin();
  virtual void end() {}
  virtual void drawShape(PhysicsShape& shape);
  virtual void drawJoint(PhysicsJoint& joint);
  virtual void drawContact() {}

  DrawNode* getDrawNode() const { return _drawNode; }

 protected:
  DrawNode* _drawNode = nullptr;
  PhysicsWorld& _world;
};

}  // namespace kite
