/*
 * Builds a director, headless GL view and loaded armature data for each test, and tears them down
 * again afterwards. SetUp skips the test when no view starts. The helpers drive the director by
 * hand: they step the test clock once per main-loop pass and read frames back after drawing.
 */
#include "ArmatureFixture.h"

#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "support/FrameReadback.h"
#include "support/HeadlessDirector.h"
#include "support/SourcePath.h"

namespace test {

void ArmatureTest::SetUp() {
  _director = kite::Director::getInstance();
  _view = startHeadlessDirector("armatures", kWidth, kHeight);
  // _director is already set here, so TearDown still ends it for a skipped test.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  kite::FileUtils::getInstance()->setSearchPaths({armatureFixtureDir()});
  studio::ArmatureDataManager::getInstance()->addArmatureFileInfo("rig.json");
}

void ArmatureTest::TearDown() {
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  studio::ArmatureDataManager::destroyInstance();
  if (_director) {
    _director->end();
    _director->mainLoop();
    _director = nullptr;
  }
}

std::string ArmatureTest::armatureFixtureDir() {
  return test::sourcePath("tests/fixtures/armature/");
}

void ArmatureTest::runScene(kite::Node* content) {
  kite::Scene* scene = kite::Scene::create();
  scene->addChild(content);
  _director->runWithScene(scene);
  // The first tick after starting has no time step; the scene enters after the scheduler ran.
  for (int tick = 0; tick < 3 && _director->getRunningScene() != scene; ++tick) step();
  // Three ticks at most; a scene that is still not running fails the test here.
  ASSERT_EQ(_director->getRunningScene(), scene);
}

void ArmatureTest::step(int frames) {
  for (int i = 0; i < frames; ++i) {
    // The clock moves first, so each mainLoop pass sees one frame's time step.
    _clock.advanceSeconds(kFrame);
    _director->mainLoop();
  }
}

RgbaImage ArmatureTest::render(kite::Node* root, kite::Color4B background) {
  drawFrame(root, _director->getRenderer(), background);
  return readFramebuffer(kWidth, kHeight);
}

}  // namespace test
