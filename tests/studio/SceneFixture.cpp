/*
 * Gives each scene test a running headless director, fixture search paths and, where available,
 * loopback sound, then takes all of that down again. SetUp must run first: it fills `_director`,
 * `_view` and `_audio`, which every other method relies on. TearDown empties the autorelease pool
 * before it destroys the reader and editor-data singletons. It also undoes each audio and
 * search-path setting SetUp made, so the next test starts from the defaults. runScene and step
 * drive the director's main loop on the hand-moved `_clock`, and render reads the frame back for
 * image comparison.
 */
#include "SceneFixture.h"

#include "kite/2d/Scene.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/audio/CDAudioManager.h"
#include "kite/audio/linux/AudioDevice.h"
#include "kite/audio/linux/AudioStreamPlayer.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/editor-data/ActionManagerEx.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "support/FrameReadback.h"
#include "support/HeadlessDirector.h"
#include "support/SourcePath.h"

namespace test {

void SceneTest::SetUp() {
  _director = kite::Director::getInstance();
  _view = startHeadlessDirector("scenes", kWidth, kHeight);
  // Skipping ends SetUp here, so the search paths and audio below are left unset for the skipped
  // test.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  const std::string fixtures = test::sourcePath("tests/fixtures/");
  kite::FileUtils::getInstance()->setSearchPaths({fixtures + "scene/", fixtures + "armature/",
                                                  fixtures + "ui/", fixtures + "tmx/",
                                                  fixtures + "particles/", fixtures + "audio/"});
  // TearDown restores the audio defaults only when this flag is set, so the setup and undo stay
  // paired.
  _audio = kite::AudioDevice::loopbackAvailable();
  if (_audio) {
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
    kite::AudioStreamPlayer::setAutomaticRefill(false);
    kite::CDAudioManager::configure(kite::kAudioModeEffectsAndMusic);
  }
}

void SceneTest::TearDown() {
  // Objects still waiting in the pool are released before the singletons that may own or refer to
  // them are destroyed.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  studio::SceneReader::destroyInstance();
  studio::ActionManagerEx::destroyInstance();
  studio::ArmatureDataManager::destroyInstance();
  kite::SpriteFrameCache::getInstance()->removeSpriteFrames();
  if (_audio) {
    kite::CDAudioManager::configure(kite::kAudioModeMusicIfNoOtherAudio);
    kite::AudioStreamPlayer::setAutomaticRefill(true);
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Default);
  }
  if (_director) {
    _director->end();
    _director->mainLoop();
    _director = nullptr;
  }
  // An empty list keeps one test's fixture folders from leaking into the search of the next.
  kite::FileUtils::getInstance()->setSearchPaths({});
}

std::string SceneTest::sceneFixture(const std::string& name) {
  return test::sourcePath("tests/fixtures/scene/") + name;
}

kite::Node* SceneTest::loadScene(const std::string& file,
                                 studio::SceneReader::AttachComponentType type) {
  return studio::SceneReader::getInstance()->createNodeWithSceneFile(file, type);
}

void SceneTest::runScene(kite::Node* content) {
  kite::Scene* scene = kite::Scene::create();
  scene->addChild(content);
  _director->runWithScene(scene);
  // The switch to `scene` may take a few loops, so at most three frames are stepped. For example,
  // if the scene is running after the first step, the loop stops at tick 1. The assert below fails
  // the test if it never switched.
  for (int tick = 0; tick < 3 && _director->getRunningScene() != scene; ++tick) step();
  ASSERT_EQ(_director->getRunningScene(), scene);
}

void SceneTest::step(int frames) {
  for (int i = 0; i < frames; ++i) {
    // Each frame advances the clock by exactly 1/60 s, so step(12) moves it on by 0.2 s before
    // each of the twelve main loops.
    _clock.advanceSeconds(1.0 / 60);
    _director->mainLoop();
  }
}

RgbaImage SceneTest::render(kite::Node* root, kite::Color4B background) {
  drawFrame(root, _director->getRenderer(), background);
  return readFramebuffer(kWidth, kHeight);
}

}  // namespace test
