#include "UiFixture.h"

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
#include "kite/base/ScriptSupport.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "support/HeadlessDirector.h"
#include "support/SourcePath.h"

namespace test {

void UiSceneTest::SetUp() {
  _director = kite::Director::getInstance();
  _view = startHeadlessDirector("ui", kUiSize, kUiSize, &_nowMicroseconds);
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/ui/")});
}

void UiSceneTest::TearDown() {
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
  // Its program belongs to this test's GL context.
  kite::DrawPrimitives::free();
  // A test that used Lua closes its state, as the game does when it ends.
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
}

void UiSceneTest::tick(double seconds) {
  _nowMicroseconds += std::llround(seconds * 1e6);
  _director->mainLoop();
}

kite::Scene* UiSceneTest::runWithRoot(kite::Node* root) {
  kite::Scene* scene = kite::Scene::create();
  scene->addChild(root);
  if (_director->getRunningScene()) {
    _director->replaceScene(scene);
  } else {
    _director->runWithScene(scene);
  }
  tick();  // the first tick after starting has no time step
  tick();
  EXPECT_EQ(_director->getRunningScene(), scene);
  return scene;
}

RgbaImage UiSceneTest::drawFrame() {
  RgbaImage picture;
  auto* listener = _director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW,
      [&](kite::EventCustom*) { picture = readFramebuffer(kUiSize, kUiSize); });
  tick();
  _director->getEventDispatcher()->removeEventListener(listener);
  return picture;
}

// Fingers are given in GL points; the view counts y from its top edge.
void UiSceneTest::touchBegin(float x, float y, intptr_t finger) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kUiSize - y};
  _view->handleTouchesBegin(1, ids, xs, ys);
  _fingersDown.push_back(finger);
}

void UiSceneTest::touchMove(float x, float y, intptr_t finger) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kUiSize - y};
  _view->handleTouchesMove(1, ids, xs, ys);
}

void UiSceneTest::touchEnd(float x, float y, intptr_t finger) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kUiSize - y};
  _view->handleTouchesEnd(1, ids, xs, ys);
  std::erase(_fingersDown, finger);
}

void UiSceneTest::touchCancel(float x, float y, intptr_t finger) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kUiSize - y};
  _view->handleTouchesCancel(1, ids, xs, ys);
  std::erase(_fingersDown, finger);
}

}  // namespace test
