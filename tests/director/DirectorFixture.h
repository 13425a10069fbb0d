#pragma once

#include <gtest/gtest.h>

#include "kite/base/Director.h"
#include "support/TestClock.h"

namespace kite {
class Scene;
}

namespace test {

// A fresh director per test, with a clock the test moves by hand and its event
// dispatcher enabled (as a GL view would). TearDown ends it and runs the purge, unless the
// test already did and cleared `_director`.
class DirectorFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the clock on; negative values move it back.
  void advance(double seconds);
  // Moves the clock on, then runs one display-link tick.
  void tick(double seconds = 1.0 / 60);
  // Runs the scene and ticks until it is the running scene.
  void runScene(kite::Scene* scene);
  // Ends the director and runs the tick that purges it.
  void purge();

  kite::Director* _director = nullptr;
  TestClock _clock;
};

}  // namespace test
