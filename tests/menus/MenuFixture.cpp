#include "MenuFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"
#include "support/HeadlessDirector.h"
#include "support/SourcePath.h"

namespace test {

void MenuSceneTest::SetUp() {
  _director = kite::Director::getInstance();
  _view = startHeadlessDirector("menus", kWidth, kHeight, &_nowMicroseconds);
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/images/")});
}

void MenuSceneTest::TearDown() {
  if (_view) {
    for (intptr_t finger : std::vector<intptr_t>(_fingersDown)) touchCancel(finger, 0, 0);
  }
  MenuScriptRecorder::remove();
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  if (_director) {
    _director->end();
    _director->mainLoop();
    _director = nullptr;
  }
  kite::CCDirectorCaller::destroy();
}

void MenuSceneTest::tick(double seconds) {
  _nowMicroseconds += std::llround(seconds * 1e6);
  _director->mainLoop();
}

void MenuSceneTest::runScene(kite::Scene* scene) {
  _director->runWithScene(scene);
  tick();  // the first tick after starting has no time step
  tick();
  ASSERT_EQ(_director->getRunningScene(), scene);
}

// Fingers are given in GL points; the view counts y from its top edge.
void MenuSceneTest::touchBegin(intptr_t finger, float x, float y) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kHeight - y};
  _view->handleTouchesBegin(1, ids, xs, ys);
  _fingersDown.push_back(finger);
}

void MenuSceneTest::touchMove(intptr_t finger, float x, float y) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kHeight - y};
  _view->handleTouchesMove(1, ids, xs, ys);
}

void MenuSceneTest::touchEnd(intptr_t finger, float x, float y) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kHeight - y};
  _view->handleTouchesEnd(1, ids, xs, ys);
  std::erase(_fingersDown, finger);
}

void MenuSceneTest::touchCancel(intptr_t finger, float x, float y) {
  intptr_t ids[1] = {finger};
  float xs[1] = {x};
  float ys[1] = {kHeight - y};
  _view->handleTouchesCancel(1, ids, xs, ys);
  std::erase(_fingersDown, finger);
}

kite::Renderer* MenuSceneTest::renderer() const { return _director->getRenderer(); }

RgbaImage MenuSceneTest::render(kite::Node* root, uint32_t background) {
  const kite::Color4B colour((background >> 24) & 0xff, (background >> 16) & 0xff,
                             (background >> 8) & 0xff, background & 0xff);
  drawFrame(root, renderer(), colour);
  return readFramebuffer(kWidth, kHeight);
}

// --- Script recorder ---

MenuScriptRecorder* MenuScriptRecorder::install() {
  auto* recorder = new MenuScriptRecorder();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(recorder);
  return recorder;
}

void MenuScriptRecorder::remove() {
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
}

int MenuScriptRecorder::sendEvent(kite::ScriptEvent* event) {
  if (event->type == kite::kMenuClickedEvent) {
    clicked.push_back(static_cast<kite::BasicScriptData*>(event->data)->nativeObject);
  }
  return 0;
}

}  // namespace test
