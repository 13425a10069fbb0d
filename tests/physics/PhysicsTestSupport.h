#pragma once

#include <gtest/gtest.h>

#include "director/DirectorFixture.h"
#include "kite/2d/Scene.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsInfo.h"
#include "kite/physics/PhysicsWorld.h"

namespace test {

// A physics scene (not running) whose world the test steps by hand with fixed deltas.
class PhysicsSceneTest : public DirectorFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the physics scene (SetUp does, after the director).
  void makeScene();
  // `count` updates of `delta` seconds each.
  void step(int count = 1, float delta = 1.0f / 60);
  cpSpace* space() const { return _world->getInfo()->getSpace(); }
  bool inSpace(kite::PhysicsBody* body) const {
    return cpSpaceContainsBody(space(), body->getCPBody());
  }

  kite::Scene* _scene = nullptr;
  kite::PhysicsWorld* _world = nullptr;
};

}  // namespace test
