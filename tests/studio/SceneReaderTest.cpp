// Scene files: game objects, their transforms and components, both attach types, the
// listener, hostile files and the picture of a loaded scene.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/2d/tilemaps/TMXTiledMap.h"
#include "kite/base/EventDispatcher.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ComAttribute.h"
#include "kite/editor-data/ComAudio.h"
#include "kite/editor-data/ComRender.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/SceneReader.h"
#include "kite/editor-data/TriggerMng.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/TextureCache.h"
#include "kite/ui/Layout.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"

namespace {

using studio::SceneReader;

class SceneReaderTest : public test::SceneTest {
 protected:
  static kite::Node* childTagged(kite::Node* parent, int tag) {
    for (kite::Node* child : parent->getChildren()) {
      if (child->getTag() == tag) return child;
    }
    return nullptr;
  }
};

TEST_F(SceneReaderTest, GameObjectsKeepTheirTransformsAndAreFoundByTag) {
  EXPECT_STREQ(SceneReader::sceneReaderVersion(), "1.0.0.0");
  SceneReader* reader = SceneReader::getInstance();
  EXPECT_EQ(reader->getNodeByTag(5), nullptr);  // no scene yet

  kite::Node* root = loadScene("scene.json");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(reader->getAttachComponentType(), SceneReader::NEW_NODE);
  // Three children: the root's own sprite component is not attached.
  ASSERT_EQ(root->getChildrenCount(), 3);
  EXPECT_EQ(root->getComponent("rootSprite"), nullptr);

  kite::Node* hero = root->getChildren().at(0);
  kite::Node* shop = root->getChildren().at(1);
  kite::Node* rig = root->getChildren().at(2);
  kite::Node* shadow = childTagged(hero, 9);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(hero->getTag(), 7);
  EXPECT_EQ(hero->getPosition(), kite::Point(24, 80));
  EXPECT_TRUE(hero->isVisible());
  EXPECT_EQ(hero->getLocalZOrder(), 3);
  EXPECT_FLOAT_EQ(hero->getScaleX(), 2.0f);
  EXPECT_FLOAT_EQ(hero->getScaleY(), 1.5f);
  EXPECT_FLOAT_EQ(hero->getRotation(), 30.0f);
  EXPECT_FALSE(shadow->isVisible());
  // Defaults: visible, tag -1, no z order, scale 1.
  EXPECT_TRUE(shop->isVisible());
  EXPECT_EQ(rig->getTag(), -1);
  EXPECT_EQ(rig->getLocalZOrder(), 0);
  EXPECT_FLOAT_EQ(rig->getScaleX(), 1.0f);

  EXPECT_EQ(reader->getNodeByTag(5), root);
  EXPECT_EQ(reader->getNodeByTag(7), hero);
  // Two nodes are tagged 9: the grandchild comes before the second child.
  EXPECT_EQ(reader->getNodeByTag(9), shadow);
  EXPECT_EQ(reader->getNodeByTag(4), nullptr);
}

TEST_F(SceneReaderTest, NewNodesHoldTheirComponentsByName) {
  kite::Node* root = loadScene("scene.json");
  ASSERT_NE(root, nullptr);
  kite::Node* hero = root->getChildren().at(0);

  // The last render component read wins; its sprite is the child of the game object.
  auto* body = dynamic_cast<studio::ComRender*>(hero->getComponent("body"));
  ASSERT_NE(body, nullptr);
  ASSERT_NE(dynamic_cast<kite::Sprite*>(body->getNode()), nullptr);
  EXPECT_EQ(body->getNode()->getParent(), hero);
  for (const char* dropped : {"sparks", "map", "rig", "layout", "button", "lamp"}) {
    EXPECT_EQ(hero->getComponent(dropped), nullptr) << dropped;
  }
  // Named after their class when the entry has no name; only the first of a name stays.
  auto* attributes = dynamic_cast<studio::ComAttribute*>(hero->getComponent("CCComAttribute"));
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes->getInt("hp"), 10);
  auto* effect = dynamic_cast<studio::ComAudio*>(hero->getComponent("CCComAudio"));
  ASSERT_NE(effect, nullptr);
  const std::string effectFile = effect->getFile();
  EXPECT_EQ(effectFile.substr(effectFile.rfind('/') + 1), "tone_mono16.wav");
  EXPECT_NE(hero->getComponent("music"), nullptr);
  // The hero's own child and its sprite; the second child holds its layout.
  EXPECT_EQ(hero->getChildrenCount(), 2);
  kite::Node* shop = root->getChildren().at(1);
  ASSERT_NE(shop->getComponent("GUIComponent"), nullptr);
  ASSERT_EQ(shop->getChildrenCount(), 1);
  EXPECT_NE(dynamic_cast<kite::ui::Layout*>(shop->getChildren().at(0)), nullptr);
}

TEST_F(SceneReaderTest, RenderNodesBecomeTheGameObjects) {
  kite::Node* root = loadScene("scene.json", SceneReader::RENDER_NODE);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(SceneReader::getInstance()->getAttachComponentType(), SceneReader::RENDER_NODE);
  EXPECT_EQ(root->getComponent("rootSprite"), nullptr);
  ASSERT_EQ(root->getChildrenCount(), 3);

  kite::Node* hero = root->getChildren().at(0);
  ASSERT_NE(dynamic_cast<kite::Sprite*>(hero), nullptr);
  EXPECT_EQ(hero->getTag(), 7);
  EXPECT_EQ(hero->getPosition(), kite::Point(24, 80));
  EXPECT_EQ(hero->getComponent("body"), nullptr);
  EXPECT_NE(hero->getComponent("CCComAttribute"), nullptr);
  EXPECT_EQ(hero->getChildrenCount(), 1);  // the grandchild, itself a sprite
  EXPECT_NE(dynamic_cast<kite::Sprite*>(hero->getChildren().at(0)), nullptr);

  EXPECT_NE(dynamic_cast<kite::ui::Layout*>(root->getChildren().at(1)), nullptr);
  auto* rig = dynamic_cast<studio::Armature*>(root->getChildren().at(2));
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->getAnimation()->getCurrentMovementID(), "walk");
  EXPECT_EQ(SceneReader::getInstance()->getNodeByTag(9), hero->getChildren().at(0));
}

TEST_F(SceneReaderTest, TheListenerHearsEveryComponentEntry) {
  struct Heard {
    kite::Ref* component;
    std::string className;
  };
  std::vector<Heard> heard;
  SceneReader* reader = SceneReader::getInstance();
  reader->setTarget([&](kite::Ref* component, void* entry) {
    const char* className = studio::DictionaryHelper::getInstance()->getStringValue(
        *static_cast<const rapidjson::Value*>(entry), "classname", "");
    heard.push_back({component, className});
  });
  ASSERT_NE(loadScene("scene.json"), nullptr);
  // The root's one, the hero's eleven, the grandchild's, then the two other children's.
  ASSERT_EQ(heard.size(), 15u);
  EXPECT_EQ(heard[10].className, "CCMagicLamp");
  EXPECT_EQ(heard[10].component, nullptr);

  // The render components the hero read before its last one: each made its kind of node.
  auto nodeOf = [&](size_t index) {
    auto* render = dynamic_cast<studio::ComRender*>(heard[index].component);
    return render ? render->getNode() : nullptr;
  };
  auto* particles = dynamic_cast<kite::ParticleSystemQuad*>(nodeOf(1));
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(particles->getPosition(), kite::Point(0, 0));
  EXPECT_NE(dynamic_cast<kite::TMXTiledMap*>(nodeOf(2)), nullptr);
  auto* armature = dynamic_cast<studio::Armature*>(nodeOf(3));
  ASSERT_NE(armature, nullptr);
  EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), "walk");
  EXPECT_NE(dynamic_cast<kite::ui::Layout*>(nodeOf(4)), nullptr);
  // The sheet's frame, on the sheet's image beside the property list.
  auto* button = dynamic_cast<kite::Sprite*>(nodeOf(5));
  ASSERT_NE(button, nullptr);
  kite::SpriteFrame* frame =
      kite::SpriteFrameCache::getInstance()->getSpriteFrame("ui_btn_solid.png");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(button->getSpriteFrame()->getTexture(), frame->getTexture());
  EXPECT_EQ(button->getTexture(),
            kite::directorTextureCache()->getTextureForKey(
                kite::FileUtils::getInstance()->fullPathForFilename("ui.png")));

  // A listener that clears itself hears the rest of the scene it was called for, not the next.
  int calls = 0;
  reader->setTarget([&](kite::Ref*, void*) {
    reader->setTarget({});
    ++calls;
  });
  ASSERT_NE(loadScene("scene.json"), nullptr);
  EXPECT_EQ(calls, 15);
  ASSERT_NE(loadScene("scene.json"), nullptr);
  EXPECT_EQ(calls, 15);
}

TEST_F(SceneReaderTest, FilesWithoutAGameObjectGiveNull) {
  ASSERT_NE(loadScene("scene.json"), nullptr);
  for (const char* file : {"missing.json", "not_json.json", "attr.json", "not_scene.json"}) {
    EXPECT_EQ(loadScene(file), nullptr) << file;
    EXPECT_EQ(SceneReader::getInstance()->getNodeByTag(5), nullptr) << file;
  }
}

TEST_F(SceneReaderTest, HostileFilesKeepWhatIsSound) {
  std::vector<kite::Ref*> heard;
  SceneReader::getInstance()->setTarget(
      [&](kite::Ref* component, void*) { heard.push_back(component); });
  testing::internal::CaptureStdout();
  kite::Node* root = loadScene("hostile.json");
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_NE(root, nullptr);
  // Values of the wrong kind read as their defaults; numbers saturate.
  EXPECT_EQ(root->getPosition(), kite::Point(0, 0));
  EXPECT_TRUE(root->isVisible());
  EXPECT_EQ(root->getTag(), 2147483647);
  EXPECT_FLOAT_EQ(root->getScaleX(), 1.0f);

  // Another class skips its whole subtree; the null element ends the list.
  ASSERT_EQ(root->getChildrenCount(), 1);
  kite::Node* survivor = root->getChildren().at(0);
  EXPECT_EQ(survivor->getTag(), 43);
  EXPECT_EQ(survivor->getLocalZOrder(), -2147483647 - 1);
  for (int tag : {40, 41, 42, 44})
    EXPECT_EQ(SceneReader::getInstance()->getNodeByTag(tag), nullptr);

  // Every entry up to the null one was heard; none made a component that was attached.
  EXPECT_EQ(heard.size(), 15u);
  EXPECT_EQ(survivor->getChildrenCount(), 0);
  for (const char* name : {"CCSprite", "CCTMXTiledMap", "CCArmature", "CCComAttribute",
                           "CCComController", "CCComAudio", "CCBackgroundAudio", "afterNull"}) {
    EXPECT_EQ(survivor->getComponent(name), nullptr) << name;
  }
  EXPECT_NE(log.find("read json file[" + sceneFixture("not_json.json") + "] error!"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("not_json.json is not JSON"), std::string::npos) << log;

  // The triggers that are no objects read as empty triggers; raising events is harmless.
  kite::EventDispatcher* events = _director->getEventDispatcher();
  for (const char* name : {"0", "2147483647", "8", "-1"}) events->dispatchCustomEvent(name);
  EXPECT_NE(studio::TriggerMng::getInstance()->getTriggerObj(0), nullptr);
  EXPECT_NE(studio::TriggerMng::getInstance()->getTriggerObj(4294967295u), nullptr);
}

TEST_F(SceneReaderTest, DeepNestingIsCutWithoutRecursion) {
  // Tags count the depth. A file far deeper than any stack could follow, then one just
  // past the limit.
  for (int depth : {200000, SceneReader::kMaxDepth + 2}) {
    std::string text;
    for (int i = 0; i <= depth; ++i) {
      text += R"({"classname":"CCNode","objecttag":)" + std::to_string(i) + R"(,"gameobjects":[)";
    }
    for (int i = 0; i <= depth; ++i) text += "]}";
    const std::string path = (test::scratchDir() / "deep_scene.json").string();
    std::ofstream(path, std::ios::binary) << text;

    testing::internal::CaptureStdout();
    ASSERT_NE(loadScene(path), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    SceneReader* reader = SceneReader::getInstance();
    EXPECT_NE(reader->getNodeByTag(SceneReader::kMaxDepth), nullptr) << depth;
    EXPECT_EQ(reader->getNodeByTag(SceneReader::kMaxDepth + 1), nullptr) << depth;
    EXPECT_NE(log.find("deeper than 256"), std::string::npos) << log;
  }
}

TEST_F(SceneReaderTest, TheLoadedScenePicture) {
  kite::Node* root = loadScene("scene.json");
  ASSERT_NE(root, nullptr);
  runScene(root);
  step(12);
  EXPECT_TRUE(test::matchesGolden(
      render(_director->getRunningScene(), kite::Color4B(40, 40, 40, 255)), "studio_scene_loaded"));
}

}  // namespace
