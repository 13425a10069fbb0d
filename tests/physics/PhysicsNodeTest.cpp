// The node and scene hooks: bodies follow their nodes and move them, enter and leave the
// world with them, and the scene steps its world.
#include <gtest/gtest.h>

#include "kite/2d/Node.h"
#include "kite/2d/ProtectedNode.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsWorld.h"
#include "physics/PhysicsTestSupport.h"

namespace {

using kite::Node;
using kite::PhysicsBody;
using kite::Point;
using kite::Size;

class PhysicsNodeTest : public test::PhysicsSceneTest {
 protected:
  static Node* nodeWithBody(PhysicsBody* body) {
    Node* node = Node::create();
    node->setPhysicsBody(body);
    return node;
  }
};

TEST_F(PhysicsNodeTest, ABodyFollowsItsNodeAndMovesItAfterAStep) {
  Node* parent = Node::create();
  parent->setPosition(Point(100, 50));
  _scene->addChild(parent);
  PhysicsBody* body = PhysicsBody::createCircle(5);
  Node* node = nodeWithBody(body);
  node->setAnchorPoint(Point(0, 0));  // held at the centre while a body is attached
  EXPECT_EQ(node->getAnchorPoint(), Point(0.5f, 0.5f));
  node->setPosition(Point(10, 10));
  parent->addChild(node);
  EXPECT_EQ(body->getWorld(), _world);
  // The body's world position (110, 60) is the parent's (100, 50) plus the node's (10, 10).
  EXPECT_EQ(body->getPosition(), Point(110, 60));
  node->setPosition(Point(20, 10));
  // Moving the node moves the body at once, without a step.
  EXPECT_EQ(body->getPosition(), Point(120, 60));
  node->setRotation(90);
  EXPECT_NEAR(body->getRotation(), 90, 1e-4);

  step(10);
  const Point world = body->getPosition();
  // The body has fallen, and the node's position is the body's world position minus the parent's
  // offset.
  EXPECT_LT(world.y, 60);
  EXPECT_NEAR(node->getPosition().x, world.x - 100, 1e-3);
  EXPECT_NEAR(node->getPosition().y, world.y - 50, 1e-3);
  EXPECT_NEAR(node->getRotation(), body->getRotation(), 1e-4);

  // A rotated parent: the node's position is in the parent's turned space.
  parent->setRotation(90);  // clockwise
  node->setPosition(Point(10, 0));
  // With the parent turned 90 degrees clockwise, local (10, 0) maps to world (100 + 0, 50 − 10) =
  // (100, 40).
  EXPECT_NEAR(body->getPosition().x, 100, 1e-3);
  EXPECT_NEAR(body->getPosition().y, 40, 1e-3);
  step(1);
  EXPECT_NEAR(node->getPosition().y, 0, 0.5);
  EXPECT_GT(node->getPosition().x, 10);  // falling is "forward" in the turned space
}

TEST_F(PhysicsNodeTest, ASubtreeEntersWholeAndRemovalTakesBodiesOut) {
  Node* root = nodeWithBody(PhysicsBody::create());
  Node* child = nodeWithBody(PhysicsBody::create());
  Node* grandchild = nodeWithBody(PhysicsBody::create());
  child->addChild(grandchild);
  root->addChild(child);
  EXPECT_EQ(grandchild->getPhysicsBody()->getWorld(), nullptr);
  _scene->addChild(root);
  // Adding the root to the scene brings all three bodies in at once.
  EXPECT_EQ(_world->getAllBodies().size(), 3);
  EXPECT_TRUE(inSpace(grandchild->getPhysicsBody()));

  // Added below a node already under the scene: the ancestor walk finds the scene.
  Node* late = nodeWithBody(PhysicsBody::create());
  grandchild->addChild(late);
  EXPECT_EQ(late->getPhysicsBody()->getWorld(), _world);

  PhysicsBody* childBody = child->getPhysicsBody();
  // Before this there are four bodies in the world: root, child, grandchild and late.
  root->removeChild(child);
  EXPECT_EQ(childBody->getWorld(), nullptr);
  EXPECT_EQ(_world->getAllBodies().size(), 3);  // the removed node's own body only
  root->removeAllChildren();
  // The root has no children left, so this changes nothing.
  EXPECT_EQ(_world->getAllBodies().size(), 3);
}

TEST_F(PhysicsNodeTest, ProtectedChildrenBringTheirBodiesAndTakeThemAway) {
  auto* holder = kite::ProtectedNode::create();
  _scene->addChild(holder);
  Node* child = nodeWithBody(PhysicsBody::create());
  holder->addProtectedChild(child);
  EXPECT_EQ(child->getPhysicsBody()->getWorld(), _world);
  holder->removeProtectedChild(child);
  // The holder has no body, so once the child's body is taken out the world is empty.
  EXPECT_EQ(_world->getAllBodies().size(), 0);
}

TEST_F(PhysicsNodeTest, ReplacingABodyKeepsItsWorldAndDestructionDropsIt) {
  Node* node = nodeWithBody(PhysicsBody::create());
  _scene->addChild(node);
  PhysicsBody* second = PhysicsBody::create();
  // The extra reference keeps the body alive after its node is destroyed.
  second->retain();
  // Replacing the body of a node that is in the scene puts the new body in the world. The count
  // stays at 1, so the old body has left.
  node->setPhysicsBody(second);
  EXPECT_EQ(second->getWorld(), _world);
  EXPECT_EQ(second->getNode(), node);
  EXPECT_EQ(_world->getAllBodies().size(), 1);
  node->removeFromParent();
  EXPECT_EQ(second->getWorld(), nullptr);
  kite::PoolManager::getInstance()->getCurrentPool()->clear();  // the node dies here
  EXPECT_EQ(second->getNode(), nullptr);
  // Only the test's own retain is left.
  EXPECT_EQ(second->getReferenceCount(), 1u);
  second->release();
}

TEST_F(PhysicsNodeTest, TheRunningSceneStepsItsWorldEachFrame) {
  Node* node = nodeWithBody(PhysicsBody::createBox(Size(10, 10)));
  node->setPosition(Point(50, 50));
  _scene->addChild(node);
  // A running scene is stepped by the director's tick, with no manual step.
  runScene(_scene);
  const float before = node->getPosition().y;
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_LT(node->getPosition().y, before);
  // A scene made without physics has no world.
  EXPECT_EQ(kite::Scene::create()->getPhysicsWorld(), nullptr);
}

}  // namespace
