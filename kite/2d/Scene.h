#pragma once

#include <memory>

#include "kite/2d/Node.h"

namespace kite {

class PhysicsWorld;

// The root node of a tree the director runs; scene transitions derive from it. A scene
// fills the window (its content size is the director's window size), is anchored at its
// centre and ignores the anchor for positioning. A scene made with `createWithPhysics` owns a
// physics world, steps it in its own per-frame update and enters the bodies of all nodes
// added below it. Main thread only.
class Scene : public Node {
 public:
  // Autoreleased; null when there is no director.
  static Scene* create();
  // Autoreleased, with a physics world; null when there is no director.
  static Scene* createWithPhysics();

  ~Scene() override;

  // "<Scene | tag = %d>".
  std::string getDescription() const override;

  Scene* getScene() override { return this; }
  // Takes the director's window size as the content size; false without a director.
  bool init() override;
  bool initWithPhysics();

  using Node::addChild;
  void addChild(Node* child, int localZOrder, int tag) override;
  // Enters the bodies of the node and of all its descendants into the world (nothing for a
  // scene without one).
  void addChildToPhysicsWorld(Node* node);
  // Null for a plain scene.
  PhysicsWorld* getPhysicsWorld() const { return _physicsWorld.get(); }
  // The node update, then the physics world's step.
  void update(float delta) override;

 protected:
  Scene();

  std::unique_ptr<PhysicsWorld> _physicsWorld;
};

}  // namespace kite
