#include "DirectorFixture.h"

#include <cmath>

#include "kite/2d/Scene.h"
#include "kite/base/EventDispatcher.h"

namespace test {

void DirectorFixture::SetUp() {
  _director = kite::Director::getInstance();
  _director->setTimeSource([this](kite::Director::TimeValue* now) {
    now->seconds = _nowMicroseconds / 1000000;
    now->microseconds = _nowMicroseconds % 1000000;
    return _clockWorks;
  });
  _director->getEventDispatcher()->setEnabled(true);
}

void DirectorFixture::TearDown() {
  if (_director) purge();
}

void DirectorFixture::advance(double seconds) { _nowMicroseconds += std::llround(seconds * 1e6); }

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
  _director->end();
  _director->mainLoop();
  _director = nullptr;
}

}  // namespace test
