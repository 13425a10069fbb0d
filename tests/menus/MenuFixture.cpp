/*
 * Implements the menu fixture's setup, teardown, scene start-up and frame capture, plus a script
 * engine that records menu clicks. SetUp starts a headless director and skips the test when no GL
 * surface exists. TearDown lifts any fingers still down, removes any installed script engine and
 * ends the director, in that order. render unpacks a 0xRRGGBBAA colour, draws one frame and reads
 * it back.
 */
#include "MenuFixture.h"

#include <string>

#include "kite/2d/Scene.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Renderer.h"
#include "support/HeadlessDirector.h"
#include "support/SourcePath.h"

namespace test {

void MenuSceneTest::SetUp() {
  _director = kite::Director::getInstance();
  _view = startHeadlessDirector("menus", kWidth, kHeight);
  // GTEST_SKIP returns from SetUp, so the search path is only set once a view exists.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/images/")});
}

void MenuSceneTest::TearDown() {
  liftFingers();
  MenuScriptRecorder::remove();
  endDirector();
}

void MenuSceneTest::runScene(kite::Scene* scene) {
  _director->runWithScene(scene);
  tick();  // the first tick after starting has no time step
  // The second tick makes the new scene the running one, which the assertion below needs.
  tick();
  ASSERT_EQ(_director->getRunningScene(), scene);
}

kite::Renderer* MenuSceneTest::renderer() const { return _director->getRenderer(); }

RgbaImage MenuSceneTest::render(kite::Node* root, uint32_t background) {
  // For example, 0x000000ff unpacks to (0, 0, 0, 255), opaque black.
  const kite::Color4B colour((background >> 24) & 0xff, (background >> 16) & 0xff,
                             (background >> 8) & 0xff, background & 0xff);
  test::drawFrame(root, renderer(), colour);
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
    // Only menu-clicked events are kept; their data is cast to BasicScriptData, and the native
    // object stored is the item that was clicked.
    clicked.push_back(static_cast<kite::BasicScriptData*>(event->data)->nativeObject);
  }
  return 0;
}

}  // namespace test
