/*
 * Builds a physics scene after the director fixture, retained until TearDown releases it, and
 * steps its world by hand with fixed deltas.
 */
#include "physics/PhysicsTestSupport.h"

namespace test {

void PhysicsSceneTest::SetUp() {
  DirectorFixture::SetUp();
  makeScene();
}

void PhysicsSceneTest::makeScene() {
  _scene = kite::Scene::createWithPhysics();
  ASSERT_NE(_scene, nullptr);
  _scene->retain();
  _world = _scene->getPhysicsWorld();
  ASSERT_NE(_world, nullptr);
}

void PhysicsSceneTest::TearDown() {
  // The null check covers a setup that was skipped before makeScene ran.
  if (_scene) _scene->release();
  _scene = nullptr;
  _world = nullptr;
  DirectorFixture::TearDown();
}

void PhysicsSceneTest::step(int count, float delta) {
  for (int i = 0; i < count; ++i) _world->update(delta);
}

}  // namespace test
