#include "ExtensionFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kite/2d/DrawPrimitives.h"
#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "support/HeadlessDirector.h"
#include "support/SourcePath.h"

namespace test {

void ExtensionSceneTest::SetUp() {
  _director = kite::Director::getInstance();
  _view = startHeadlessDirector("extensions", kWidth, kHeight, &_nowMicroseconds);
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/ui/")});
}

void ExtensionSceneTest::TearDown() {
  if (_view) {
    for (intptr_t finger : std::vector<intptr_t>(_fingersDown)) touchCancel(0, 0, finger);
  }
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    _director->end();
    _director->mainLoop();
    _director = nullptr;
  }
  kite::CCDirectorCaller::destroy();
  kite::DrawPrimitives::free();
}

void ExtensionSceneTest::tick(double seconds) {
  _nowMicroseconds += std::llround(seconds * 1e6);
  _director->mainLoop();
}

kite::Scene* ExtensionSceneTest::runWithRoot(kite::Node* root) {
  kite::Scene* scene = kite::Scene::create();
  scene->addChild(root);
  if (_director->getRunningScene()) {
    _director->replaceScene(scene);
  } else {
    _director->runWithScene(scene);
  }
  tick();
  tick();
  EXPECT_EQ(_director->getRunningScene(), scene);
  return scene;
}

RgbaImage ExtensionSceneTest::drawFrame() {
  RgbaImage picture;
  auto* listener = _director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW,
      [&](kite::EventCustom*) { picture = readFramebuffer(kWidth, kHeight); });
  tick();
  _director->getEventDispatcher()->removeEventListener(listener);
  return picture;
}

void ExtensionSceneTest::touchesBegin(const std::vector<intptr_t>& fingers,
                                      const std::vector<float>& xs,
                                      const std::vector<float>& ys) {
  std::vector<intptr_t> ids(fingers);
  std::vector<float> px(xs), py;
  for (float y : ys) py.push_back(kHeight - y);
  _view->handleTouchesBegin(int(ids.size()), ids.data(), px.data(), py.data());
  for (intptr_t finger : fingers) _fingersDown.push_back(finger);
}

void ExtensionSceneTest::touchesMove(const std::vector<intptr_t>& fingers,
                                     const std::vector<float>& xs,
                                     const std::vector<float>& ys) {
  std::vector<intptr_t> ids(fingers);
  std::vector<float> px(xs), py;
  for (float y : ys) py.push_back(kHeight - y);
  _view->handleTouchesMove(int(ids.size()), ids.data(), px.data(), py.data());
}

void ExtensionSceneTest::touchesEnd(const std::vector<intptr_t>& fingers,
                                    const std::vector<float>& xs,
                                    const std::vector<float>& ys) {
  std::vector<intptr_t> ids(fingers);
  std::vector<float> px(xs), py;
  for (float y : ys) py.push_back(kHeight - y);
  _view->handleTouchesEnd(int(ids.size()), ids.data(), px.data(), py.data());
  for (intptr_t finger : fingers) std::erase(_fingersDown, finger);
}

void ExtensionSceneTest::touchBegin(float x, float y, intptr_t finger) {
  touchesBegin({finger}, {x}, {y});
}

void ExtensionSceneTest::touchMove(float x, float y, intptr_t finger) {
  touchesMove({finger}, {x}, {y});
}

void ExtensionSceneTest::touchEnd(float x, float y, intptr_t finger) {
  touchesEnd({finger}, {x}, {y});
}

void ExtensionSceneTest::touchCancel(float x, float y, intptr_t finger) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kHeight - y};
  _view->handleTouchesCancel(1, ids, xs, ys);
  std::erase(_fingersDown, finger);
}

void ExtensionSceneTest::tap(float x, float y, intptr_t finger) {
  touchBegin(x, y, finger);
  touchEnd(x, y, finger);
}

void ExtensionSceneTest::typeText(const std::u32string& text) {
  for (char32_t code : text) _view->getEAGLView()->onCharacter(uint32_t(code));
}

void ExtensionSceneTest::pressKey(int key) {
  _view->getEAGLView()->onKey(key, kKeyPress, 0);
  _view->getEAGLView()->onKey(key, kKeyRelease, 0);
}

}  // namespace test
