/*
 * Builds scenes sized to the director's window. A scene made with physics also owns a physics
 * world. That world is stepped after the node update each frame and receives the bodies of nodes
 * added below the scene. Creation goes new, init, then autorelease, and a failed init deletes the
 * object.
 */
#include "kite/2d/Scene.h"

#include "kite/base/Director.h"
#include "kite/base/StringUtils.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsWorld.h"

namespace kite {

Scene::Scene() {
  _ignoreAnchorPointForPosition = true;
  setAnchorPoint(Point(0.5f, 0.5f));
}

Scene::~Scene() { _physicsWorld.reset(); }

Scene* Scene::create() {
  auto* scene = new Scene();
  if (scene->init()) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

bool Scene::init() {
  Director* director = Director::getInstance();
  if (!director) return false;
  setContentSize(director->getWinSize());
  return true;
}

Scene* Scene::createWithPhysics() {
  auto* scene = new Scene();
  if (scene->initWithPhysics()) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

bool Scene::initWithPhysics() {
  Director* director = Director::getInstance();
  if (!director) return false;
  setContentSize(director->getWinSize());
  // The world is built for this scene before the update is scheduled, so update never steps a
  // world that failed to construct.
  _physicsWorld.reset(PhysicsWorld::construct(this));
  if (!_physicsWorld) return false;
  scheduleUpdate();
  return true;
}

void Scene::addChild(Node* child, int localZOrder, int tag) {
  // Checked before Node::addChild, which sets the parent: a null child, or one that already had a
  // parent, enters no bodies into the world.
  const bool added = child && !child->getParent();
  Node::addChild(child, localZOrder, tag);
  if (added) addChildToPhysicsWorld(child);
}

void Scene::addChildToPhysicsWorld(Node* node) {
  if (!_physicsWorld || !node) return;
  if (PhysicsBody* body = node->getPhysicsBody()) _physicsWorld->addBody(body);
  // Recurses so that a subtree added in one call has every body in it entered, not only the top
  // node's.
  for (Node* child : node->getChildren()) addChildToPhysicsWorld(child);
}

void Scene::update(float delta) {
  Node::update(delta);
  if (_physicsWorld) _physicsWorld->update(delta);
}

std::string Scene::getDescription() const {
  return StringUtils::format("<Scene | tag = %d>", _tag);
}

}  // namespace kite
