/*
 * Drives the director by hand: each tick moves the test clock and then runs one main loop, so
 * frame times follow the clock. Scenes are started or swapped and settled over two ticks. A frame
 * is caught by reading the framebuffer from an after-draw listener. Touches are turned from GL
 * points into view coordinates before they enter the view, and the fingers pressed are kept in
 * _fingersDown so that liftFingers can cancel those left down before endDirector tears the
 * director down.
 */
#include "support/HeadlessSceneTest.h"

#include <algorithm>

#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/GLView.h"
#include "support/FrameReadback.h"

namespace test {

void HeadlessSceneTest::tick(double seconds) {
  _clock.advanceSeconds(seconds);
  _director->mainLoop();
}

kite::Scene* HeadlessSceneTest::runWithRoot(kite::Node* root) {
  kite::Scene* scene = kite::Scene::create();
  scene->addChild(root);
  if (_director->getRunningScene()) {
    _director->replaceScene(scene);
  } else {
    _director->runWithScene(scene);
  }
  tick();  // the first tick after starting has no time step
  // This second tick is the one after which the started or replaced scene is checked as the
  // running one.
  tick();
  EXPECT_EQ(_director->getRunningScene(), scene);
  return scene;
}

RgbaImage HeadlessSceneTest::drawFrame() {
  RgbaImage picture;
  // The listener fills `picture` by reference during the tick; removing it right after keeps later
  // frames from writing into this function's local.
  auto* listener = _director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW,
      [&](kite::EventCustom*) { picture = readFramebuffer(_width, _height); });
  tick();
  _director->getEventDispatcher()->removeEventListener(listener);
  return picture;
}

std::vector<float> HeadlessSceneTest::viewYs(const std::vector<float>& ys) const {
  std::vector<float> viewY;
  // GL y counts up from the bottom and the view's from the top: with a height of 64, y 10 becomes
  // 54.
  for (float y : ys) viewY.push_back(float(_height) - y);
  return viewY;
}

void HeadlessSceneTest::touchesBegin(const std::vector<intptr_t>& fingers,
                                     const std::vector<float>& xs, const std::vector<float>& ys) {
  std::vector<intptr_t> ids(fingers);
  std::vector<float> px(xs), py = viewYs(ys);
  _view->handleTouchesBegin(int(ids.size()), ids.data(), px.data(), py.data());
  for (intptr_t finger : fingers) _fingersDown.push_back(finger);
}

void HeadlessSceneTest::touchesMove(const std::vector<intptr_t>& fingers,
                                    const std::vector<float>& xs, const std::vector<float>& ys) {
  std::vector<intptr_t> ids(fingers);
  std::vector<float> px(xs), py = viewYs(ys);
  _view->handleTouchesMove(int(ids.size()), ids.data(), px.data(), py.data());
}

void HeadlessSceneTest::touchesEnd(const std::vector<intptr_t>& fingers,
                                   const std::vector<float>& xs, const std::vector<float>& ys) {
  std::vector<intptr_t> ids(fingers);
  std::vector<float> px(xs), py = viewYs(ys);
  _view->handleTouchesEnd(int(ids.size()), ids.data(), px.data(), py.data());
  // Erases every entry of each finger, so a finger begun twice is cleared by one end.
  for (intptr_t finger : fingers) std::erase(_fingersDown, finger);
}

void HeadlessSceneTest::touchesCancel(const std::vector<intptr_t>& fingers,
                                      const std::vector<float>& xs, const std::vector<float>& ys) {
  std::vector<intptr_t> ids(fingers);
  std::vector<float> px(xs), py = viewYs(ys);
  _view->handleTouchesCancel(int(ids.size()), ids.data(), px.data(), py.data());
  for (intptr_t finger : fingers) std::erase(_fingersDown, finger);
}

void HeadlessSceneTest::touchBegin(float x, float y, intptr_t finger) {
  touchesBegin({finger}, {x}, {y});
}

void HeadlessSceneTest::touchMove(float x, float y, intptr_t finger) {
  touchesMove({finger}, {x}, {y});
}

void HeadlessSceneTest::touchEnd(float x, float y, intptr_t finger) {
  touchesEnd({finger}, {x}, {y});
}

void HeadlessSceneTest::touchCancel(float x, float y, intptr_t finger) {
  touchesCancel({finger}, {x}, {y});
}

void HeadlessSceneTest::liftFingers() {
  if (!_view) return;
  // Iterates a copy, since each touchCancel erases the finger from _fingersDown.
  for (intptr_t finger : std::vector<intptr_t>(_fingersDown)) touchCancel(0, 0, finger);
}

void HeadlessSceneTest::endDirector() {
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    _director->end();
    // The loop run after end() gives the director the pass in which the end takes effect; clearing
    // _director means a second call only drains the pool and drops the caller.
    _director->mainLoop();
    _director = nullptr;
  }
  kite::CCDirectorCaller::destroy();
}

}  // namespace test
