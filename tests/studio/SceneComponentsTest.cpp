// Scene components: render nodes follow attachment, attribute lookups, audio through the
// facade, controllers, and each component's reading of its scene entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SceneFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/2d/tilemaps/TMXTiledMap.h"
#include "kite/audio/SimpleAudioEngine.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ComAttribute.h"
#include "kite/editor-data/ComAudio.h"
#include "kite/editor-data/ComController.h"
#include "kite/editor-data/ComRender.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/ui/Widget.h"

namespace {

using studio::ComAttribute;
using studio::ComAudio;
using studio::ComRender;

class SceneComponentsTest : public test::SceneTest {
 protected:
  // The component the registry makes for the entry's class, after it read the entry; null
  // when it has no such class or reading failed.
  kite::Component* readEntry(const char* entryJson) {
    // The class name defaults to empty, so an entry without one reaches the registry with an empty
    // name and gets no component.
    rapidjson::Document entry;
    EXPECT_TRUE(studio::parseJsonDocument(entry, entryJson, strlen(entryJson))) << entryJson;
    const char* className =
        studio::DictionaryHelper::getInstance()->getStringValue(entry, "classname", "");
    kite::Component* component = studio::ObjectFactory::getInstance()->createComponent(className);
    // A component whose serialize returns false is dropped and null is returned, so callers see
    // only components that finished reading.
    if (!component || !component->serialize(&entry)) return nullptr;
    return component;
  }
};

// Counts the per-frame updates its owner hands it.
class CountingController : public studio::ComController {
 public:
  // Made with new and autoreleased, as the create functions do, so the test owns no reference to
  // it.
  static CountingController* make() {
    auto* controller = new CountingController();
    controller->autorelease();
    return controller;
  }
  void update(float) override { ++updates; }
  int updates = 0;
};

TEST_F(SceneComponentsTest, RenderNodesFollowAttachment) {
  // Without a name, a render component is called CCComRender; with one, it takes that name.
  EXPECT_EQ(ComRender::create()->getName(), "CCComRender");
  kite::Node* owner = kite::Node::create();
  runScene(owner);
  kite::Sprite* sprite = kite::Sprite::create("ui_frame.png");
  ASSERT_NE(sprite, nullptr);
  ComRender* render = ComRender::create(sprite, "look");
  EXPECT_EQ(render->getName(), "look");
  ASSERT_TRUE(owner->addComponent(render));
  // Attaching adds the node as a child of the owner, and because the owner's scene runs, the node
  // runs too.
  EXPECT_EQ(sprite->getParent(), owner);
  EXPECT_TRUE(sprite->isRunning());
  ASSERT_TRUE(owner->removeComponent("look"));
  // Removing the component takes the node out of the owner again.
  EXPECT_EQ(sprite->getParent(), nullptr);
  EXPECT_EQ(owner->getChildrenCount(), 0);
  // Still held by the component, which lets go of it on request.
  EXPECT_EQ(render->getNode(), sprite);
  render->setNode(nullptr);
  EXPECT_EQ(render->getNode(), nullptr);
}

TEST_F(SceneComponentsTest, EntriesMakeTheirKindOfNode) {
  struct Case {
    const char* entry;
    bool made;
    const char* name;
  };
  // Each row gives an entry, whether a component must come of it, and the name it should carry; an
  // entry without "name" takes its class name. hero.jpg, the plist path ui.png, a tiled map with
  // resourceType 1, missing.tmx, nothing.json, and a fileData that is null, absent or without a
  // path all make nothing.
  const Case cases[] = {
      {R"({"classname":"CCSprite","name":"look","fileData":{"path":"ui_frame.png","resourceType":0}})",
       true, "look"},
      {R"({"classname":"CCSprite","fileData":{"path":"hero.jpg","resourceType":0}})", false, ""},
      {R"({"classname":"CCSprite","fileData":{"plistFile":"ui.plist","path":"ui_btn_framed.png","resourceType":1}})",
       true, "CCSprite"},
      {R"({"classname":"CCSprite","fileData":{"plistFile":"ui.png","path":"ui_btn_framed.png","resourceType":1}})",
       false, ""},
      {R"({"classname":"CCTMXTiledMap","fileData":{"path":"ortho.tmx","resourceType":0}})", true,
       "CCTMXTiledMap"},
      {R"({"classname":"CCTMXTiledMap","fileData":{"path":"ortho.tmx","resourceType":1}})", false,
       ""},
      {R"({"classname":"CCTMXTiledMap","fileData":{"path":"missing.tmx","resourceType":0}})", false,
       ""},
      {R"({"classname":"CCParticleSystemQuad","fileData":{"path":"gravity.plist","resourceType":0}})",
       true, "CCParticleSystemQuad"},
      {R"({"classname":"CCArmature","fileData":{"path":"rig.json","resourceType":0}})", true,
       "CCArmature"},
      {R"({"classname":"GUIComponent","fileData":{"path":"main.json","resourceType":0}})", true,
       "GUIComponent"},
      {R"({"classname":"GUIComponent","fileData":{"path":"nothing.json","resourceType":0}})", false,
       ""},
      {R"({"classname":"CCSprite","fileData":null})", false, ""},
      {R"({"classname":"CCSprite"})", false, ""},
      {R"({"classname":"CCSprite","fileData":{"resourceType":0}})", false, ""},
  };
  for (const Case& c : cases) {
    kite::Component* component = readEntry(c.entry);
    // ASSERT stops the loop at the first mismatch, so a missing component is never dereferenced
    // below.
    ASSERT_EQ(component != nullptr, c.made) << c.entry;
    if (!component) continue;
    EXPECT_EQ(component->getName(), c.name) << c.entry;
    // Every row that makes something is a render component, and the static_cast relies on that.
    kite::Node* node = static_cast<ComRender*>(component)->getNode();
    ASSERT_NE(node, nullptr) << c.entry;
    const std::string entry = c.entry;
    // The node's kind follows the class name in the entry text; GUIComponent rows fall to the last
    // branch and must give a widget.
    if (entry.find("CCSprite") != std::string::npos) {
      EXPECT_NE(dynamic_cast<kite::Sprite*>(node), nullptr);
    } else if (entry.find("CCTMX") != std::string::npos) {
      EXPECT_NE(dynamic_cast<kite::TMXTiledMap*>(node), nullptr);
    } else if (entry.find("Particle") != std::string::npos) {
      EXPECT_NE(dynamic_cast<kite::ParticleSystemQuad*>(node), nullptr);
    } else if (entry.find("CCArmature") != std::string::npos) {
      EXPECT_NE(dynamic_cast<studio::Armature*>(node), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<kite::ui::Widget*>(node), nullptr);
    }
  }
}

TEST_F(SceneComponentsTest, AnArmatureFileThatIsNotJsonIsReported) {
  // Stdout is captured so the logged line, with the fixture's full path, can be matched exactly.
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      readEntry(
          R"({"classname":"CCArmature","fileData":{"path":"not_json.json","resourceType":0}})"),
      nullptr);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("read json file[" + sceneFixture("not_json.json") + "] error!\n"),
            std::string::npos)
      << log;
}

TEST_F(SceneComponentsTest, AttributesConvertAndFallBackToTheirDocument) {
  ComAttribute* attributes = ComAttribute::create();
  EXPECT_EQ(attributes->getName(), "CCComAttribute");
  // Values are kept as given and converted on read, as the next checks show.
  attributes->setInt("five", 5);
  attributes->setFloat("half", 2.5f);
  attributes->setBool("on", true);
  attributes->setString("zero", "0");
  attributes->setString("no", "false");
  attributes->setString("word", "12abc");
  EXPECT_EQ(attributes->getInt("five"), 5);
  // An int reads back as its decimal text, and the nonzero 5 reads as true.
  EXPECT_EQ(attributes->getString("five"), "5");
  EXPECT_TRUE(attributes->getBool("five"));
  EXPECT_FLOAT_EQ(attributes->getFloat("five"), 5.0f);
  // 2.5 truncates to 2.
  EXPECT_EQ(attributes->getInt("half"), 2);
  EXPECT_TRUE(attributes->getBool("on"));
  // The strings "0" and "false" read as false even with a default of true.
  EXPECT_FALSE(attributes->getBool("zero", true));
  EXPECT_FALSE(attributes->getBool("no", true));
  // Only leading digits count: "12abc" gives 12.
  EXPECT_EQ(attributes->getInt("word"), 12);

  // The parsed file supplies values for keys never set: hp 10, name hero, speed 2.5 and alive
  // true.
  ASSERT_TRUE(attributes->parse(sceneFixture("attr.json")));
  EXPECT_EQ(attributes->getInt("hp"), 10);
  EXPECT_EQ(attributes->getString("name"), "hero");
  EXPECT_FLOAT_EQ(attributes->getFloat("speed"), 2.5f);
  EXPECT_TRUE(attributes->getBool("alive"));
  // Set values come before the document; a key in neither gives the default.
  attributes->setInt("hp", 3);
  EXPECT_EQ(attributes->getInt("hp"), 3);
  EXPECT_EQ(attributes->getInt("mana", 7), 7);
  EXPECT_EQ(attributes->getString("mana", "none"), "none");
  // With no default given, an unknown float reads as 0.
  EXPECT_FLOAT_EQ(attributes->getFloat("mana"), 0.0f);

  // A file that does not parse leaves no document behind, and fails an entry with a log line.
  EXPECT_FALSE(attributes->parse(sceneFixture("not_json.json")));
  // The failed parse dropped the document that supplied "name", so the default comes back.
  EXPECT_EQ(attributes->getString("name", "gone"), "gone");
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      readEntry(
          R"({"classname":"CCComAttribute","fileData":{"path":"not_json.json","resourceType":0}})"),
      nullptr);
  // The entry form reports the bad file on stdout with this message.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("not_json.json is not JSON"),
            std::string::npos);
  auto* read = dynamic_cast<ComAttribute*>(readEntry(
      R"({"classname":"CCComAttribute","name":"stats","fileData":{"path":"attr.json","resourceType":0}})"));
  ASSERT_NE(read, nullptr);
  // The entry's name replaces the default component name, and its file supplies the values.
  EXPECT_EQ(read->getName(), "stats");
  EXPECT_EQ(read->getInt("hp"), 10);
}

TEST_F(SceneComponentsTest, BackgroundMusicLoopsWhileTheSceneLoadsAndStopsWithItsComponent) {
  // Without a loopback device the music checks cannot run, so the test is skipped.
  if (!_audio) GTEST_SKIP() << "this OpenAL has no loopback device: music cannot play";
  KiteAudio::SimpleAudioEngine* audio = KiteAudio::SimpleAudioEngine::getInstance();
  kite::Node* root = loadScene("scene.json");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(audio->isMusicPlaying());
  // The scene's first child carries both audio components.
  kite::Node* hero = root->getChildren().at(0);
  auto* music = dynamic_cast<ComAudio*>(hero->getComponent("music"));
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->isLoop());
  EXPECT_TRUE(music->isBackgroundMusicPlaying());

  // The effect component plays its own file.
  auto* effect = dynamic_cast<ComAudio*>(hero->getComponent("CCComAudio"));
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(effect->isLoop());
  const unsigned int sound = effect->playEffect();
  EXPECT_NE(sound, 0xFEEDBABu);
  EXPECT_NE(sound, 0xFEEDFACu);

  // Removing the looping component stops the music it started.
  ASSERT_TRUE(hero->removeComponent("music"));
  EXPECT_FALSE(audio->isMusicPlaying());
  // The calls without arguments use the component's own file and flag.
  music->playBackgroundMusic();
  EXPECT_TRUE(audio->isMusicPlaying());
  music->stopBackgroundMusic();
  EXPECT_FALSE(audio->isMusicPlaying());
}

TEST_F(SceneComponentsTest, ControllersUpdateWithTheirOwnerAndAreNotReadFromFiles) {
  kite::Node* owner = kite::Node::create();
  runScene(owner);
  CountingController* controller = CountingController::make();
  EXPECT_EQ(controller->getName(), "CCComController");
  ASSERT_TRUE(owner->addComponent(controller));
  // Three steps must bring at least two updates; the bound leaves room for one step that does not
  // reach the controller.
  step(3);
  EXPECT_GE(controller->updates, 2);
  // A controller entry reads to nothing, even with a file that other entries read.
  EXPECT_EQ(
      readEntry(
          R"({"classname":"CCComController","fileData":{"path":"attr.json","resourceType":0}})"),
      nullptr);
  // Every component class is in the registry under its own name.
  for (const char* name : {"ComAttribute", "ComAudio", "ComController", "ComRender"}) {
    // Each class name gives a Component through createObject.
    kite::Ref* made = studio::ObjectFactory::getInstance()->createObject(name);
    EXPECT_NE(dynamic_cast<kite::Component*>(made), nullptr) << name;
  }
}

}  // namespace
