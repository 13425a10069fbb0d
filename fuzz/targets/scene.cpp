// Scene files: arbitrary text read by the scene reader into a node tree, with the files its
// components name looked up in the test fixtures (one headless GL context per process; no
// sound device). The root of a tree that comes back is found by its tag. The triggers
// the file holds are then raised as custom events "0" to "9" and cleared.
#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/audio/linux/AudioDevice.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/editor-data/ActionManagerEx.h"
#include "kite/editor-data/SceneReader.h"
#include "kite/editor-data/TriggerMng.h"
#include "kite/platform/FileUtils.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::initHeadlessDirector()) return 0;
  static const bool ready = [] {
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::None);
    for (const char* folder : {"scene/", "armature/", "ui/", "tmx/", "particles/", "audio/"}) {
      kite::FileUtils::getInstance()->addSearchPath(
          fuzz::sourcePath(std::string("tests/fixtures/") + folder));
    }
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::writeScratchFile(
      "scene.json", std::string_view(reinterpret_cast<const char*>(data), size));
  {
    // The images, maps and armatures the fixtures hold are read once and cached.
    fuzz::AllocationBudget budget(size, 16 * 1024 * 1024);
    studio::SceneReader* reader = studio::SceneReader::getInstance();
    // Both ways of attaching render components, chosen by the input's length.
    kite::Node* root = reader->createNodeWithSceneFile(
        path, size % 2 == 0 ? studio::SceneReader::NEW_NODE : studio::SceneReader::RENDER_NODE);
    if (root != nullptr) {
      std::vector<kite::Node*> pending{root};
      size_t nodes = 0;
      while (!pending.empty()) {
        kite::Node* node = pending.back();
        pending.pop_back();
        ++nodes;
        for (kite::Node* child : node->getChildren()) pending.push_back(child);
      }
      FUZZ_CHECK(reader->getNodeByTag(root->getTag()) == root);
      budget.backedBy(nodes * 8192);
    }
    kite::EventDispatcher* events = kite::Director::getInstance()->getEventDispatcher();
    for (char event = '0'; event <= '9'; ++event)
      events->dispatchCustomEvent(std::string(1, event));
    studio::SceneReader::destroyInstance();
    studio::ActionManagerEx::destroyInstance();
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
