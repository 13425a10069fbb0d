/*
 * Sets up and tears down the director singleton for each test: tick moves the test clock and then
 * runs one main loop, and purge ends the director and clears the pointer.
 */
#include "DirectorFixture.h"

#include "kite/2d/Scene.h"
#include "kite/base/EventDispatcher.h"

namespace test {

void DirectorFixture::SetUp() {
  _director = kite::Director::getInstance();
  _director->getEventDispatcher()->setEnabled(true);
}

void DirectorFixture::TearDown() {
  if (_director) purge();
}

void DirectorFixture::advance(double seconds) { _clock.advanceSeconds(seconds); }

void DirectorFixture::tick(double seconds) {
  advance(seconds);
  _director->mainLoop();
}

void DirectorFixture::runScene(kite::Scene* scene) {
  if (_director->getRunningScene()) {
    _director->replaceScene(scene);
  } else {
    _director->runWithScene(scene);
    tick();  // the first tick after starting has no time step and draws nothing
  }
  tick();
  ASSERT_EQ(_director->getRunningScene(), scene);
}

void DirectorFixture::purge() {
  // Ending only asks; this main loop does the purge, and the null pointer then stops TearDown
  // purging a second time.
  _director->end();
  _director->mainLoop();
  _director = nullptr;
}

}  // namespace test
