// The loading thread and the main thread sharing the armature data: records the loading
// thread gives up die on the main thread, and an armature the main thread removes while the
// loading thread reads it stays alive for the read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "director/DirectorFixture.h"
#include "kite/base/ScriptSupport.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

using studio::ArmatureDataManager;

// A script engine of the second kind hears of every destroyed object; it notes the threads.
class DestructionThreadProbe : public kite::ScriptEngineProtocol {
 public:
  int getScriptType() override { return kite::kScriptTypeSecondKind; }
  void removeScriptObjectByObject(kite::Ref* object) override {
    std::lock_guard lock(mutex);
    if (std::this_thread::get_id() != mainThread) ++offMainThread;
    destroyed.push_back(object);
  }
  void removeScriptHandler(int) override {}
  int reallocateScriptHandler(int handler) override { return handler; }
  int executeString(const char*) override { return 0; }
  int executeScriptFile(const char*) override { return 0; }
  int executeGlobalFunction(const char*) override { return 0; }
  int sendEvent(kite::ScriptEvent*) override { return 0; }
  bool handleAssert(const char*) override { return false; }
  bool parseConfig(ConfigType, const char*) override { return false; }

  std::mutex mutex;
  std::thread::id mainThread = std::this_thread::get_id();
  int offMainThread = 0;
  std::vector<kite::Ref*> destroyed;
};

class LoadingProgressProbe : public kite::Ref {
 public:
  void onProgress(float progress) { reports.push_back(progress); }
  std::vector<float> reports;
};

class ArmatureLoadingThreadTest : public test::DirectorFixture {
 protected:
  void TearDown() override {
    ArmatureDataManager::destroyInstance();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
    test::DirectorFixture::TearDown();
  }
  // Writes an armature file whose animation "taken" has the movements m0 … m<count - 1>.
  static std::string writeAnimationFile(const char* fileName, int movements) {
    const std::string path = testing::TempDir() + fileName;
    std::ofstream file(path);
    file << "<skeleton version=\"2.0\"><armatures><armature name=\"taken\">"
         << "<b name=\"bone\"/></armature></armatures><animations><animation name=\"taken\">";
    for (int m = 0; m < movements; ++m) {
      file << "<mov name=\"m" << m << "\" dr=\"2\"><b name=\"bone\">"
           << "<f kite_x=\"1\" dr=\"2\"/></b></mov>";
    }
    file << "</animation></animations></skeleton>";
    return path;
  }
  static std::string loadingFixture(const char* name) {
    return test::sourcePath("tests/fixtures/armature/") + name;
  }
  // Ticks until the probe heard of every file.
  void waitFor(LoadingProgressProbe* probe, size_t reports) {
    EXPECT_TRUE(
        test::pumpUntil([this] { tick(); }, [&] { return probe->reports.size() >= reports; }));
  }
};

TEST_F(ArmatureLoadingThreadTest, RecordsGivenUpOnTheLoadingThreadDieOnTheMainThread) {
  auto* engine = new DestructionThreadProbe();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  auto* probe = new LoadingProgressProbe();
  const auto selector = kite::scheduleSelector(&LoadingProgressProbe::onProgress);
  // hero.xml holds a track without frames (dropped while decoding) and armatures that
  // hero15.xml and the JSON files replace; both formats are decoded on the loading thread.
  ArmatureDataManager* manager = ArmatureDataManager::getInstance();
  manager->addArmatureFileInfoAsync(loadingFixture("hero.xml"), probe, selector);
  manager->addArmatureFileInfoAsync(loadingFixture("hero15.xml"), probe, selector);
  manager->addArmatureFileInfoAsync(loadingFixture("hero02.json"), probe, selector);
  manager->addArmatureFileInfoAsync(loadingFixture("rig_empty.json"), probe, selector);
  waitFor(probe, 4);
  ASSERT_EQ(probe->reports.size(), 4u);
  EXPECT_NE(manager->getArmatureData("hero"), nullptr);
  ArmatureDataManager::destroyInstance();
  probe->release();
  std::lock_guard lock(engine->mutex);
  EXPECT_EQ(engine->offMainThread, 0);
}

TEST_F(ArmatureLoadingThreadTest, AnArmatureRemovedWhileItsAnimationsAreReadStaysAliveForTheRead) {
  // Many animations of the armature "shared", which another file registered.
  const std::string path = testing::TempDir() + "armature_shared_animations.xml";
  {
    std::ofstream file(path);
    file << "<skeleton version=\"2.0\"><animations>";
    for (int a = 0; a < 150; ++a) {
      file << "<animation name=\"shared\">";
      for (int m = 0; m < 4; ++m) {
        file << "<mov name=\"m" << m << "\" dr=\"8\">";
        for (int b = 0; b < 6; ++b) {
          file << "<b name=\"bone" << b << "\">";
          for (int f = 0; f < 4; ++f) file << "<f kite_x=\"" << f << "\" kX=\"10\" dr=\"2\"/>";
          file << "</b>";
        }
        file << "</mov>";
      }
      file << "</animation>";
    }
    file << "</animations></skeleton>";
  }
  ArmatureDataManager* manager = ArmatureDataManager::getInstance();
  auto makeShared = [] {
    auto* armature = new studio::ArmatureData();
    armature->name = "shared";
    for (int b = 0; b < 6; ++b) {
      auto* bone = new studio::BoneData();
      bone->name = "bone" + std::to_string(b);
      if (b > 0) bone->parentName = "bone" + std::to_string(b - 1);
      armature->addBoneData(bone);
      bone->release();
    }
    return armature;
  };

  auto* probe = new LoadingProgressProbe();
  manager->addArmatureFileInfoAsync(path, probe,
                                    kite::scheduleSelector(&LoadingProgressProbe::onProgress));
  // The main thread keeps replacing and removing the armature while the file is read.
  for (int i = 0; i < 20000 && probe->reports.empty(); ++i) {
    studio::ArmatureData* shared = makeShared();
    manager->addArmatureData("shared", shared);
    shared->release();
    std::this_thread::yield();
    manager->removeArmatureData("shared");
    if (i % 50 == 0) tick();
  }
  waitFor(probe, 1);
  EXPECT_EQ(probe->reports, std::vector<float>{1.0f});
  probe->release();
  std::remove(path.c_str());
}

TEST_F(ArmatureLoadingThreadTest, ADisplacedAnimationIsTakenApartOneMovementPerFrame) {
  auto* engine = new DestructionThreadProbe();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  const std::string first = writeAnimationFile("armature_taken_first.xml", 4);
  const std::string second = writeAnimationFile("armature_taken_second.xml", 1);
  ArmatureDataManager* manager = ArmatureDataManager::getInstance();
  manager->addArmatureFileInfo(first);
  studio::AnimationData* displaced = manager->getAnimationData("taken");
  ASSERT_NE(displaced, nullptr);
  std::vector<kite::Ref*> parts{displaced};
  for (const auto& entry : displaced->movementDatas) parts.push_back(entry.second);
  ASSERT_EQ(parts.size(), 5u);

  auto* probe = new LoadingProgressProbe();
  manager->addArmatureFileInfoAsync(second, probe,
                                    kite::scheduleSelector(&LoadingProgressProbe::onProgress));
  waitFor(probe, 1);
  ASSERT_EQ(probe->reports, std::vector<float>{1.0f});
  EXPECT_NE(manager->getAnimationData("taken"), displaced);
  // Frame by frame, at most one movement of the displaced animation dies per frame, and the
  // animation itself last; the delivery step runs on until all of it is gone.
  size_t gone = 0;
  for (int frame = 0; frame < 10; ++frame) {
    size_t now = 0;
    {
      std::lock_guard lock(engine->mutex);
      for (kite::Ref* part : parts) {
        now += std::count(engine->destroyed.begin(), engine->destroyed.end(), part);
      }
    }
    EXPECT_LE(now, gone + 2) << "frame " << frame;  // the last movement goes with the animation
    gone = now;
    tick();
  }
  EXPECT_EQ(gone, parts.size());
  probe->release();
  std::lock_guard lock(engine->mutex);
  EXPECT_EQ(engine->offMainThread, 0);
  std::remove(first.c_str());
  std::remove(second.c_str());
}

}  // namespace
