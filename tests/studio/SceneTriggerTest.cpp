// Scene triggers: the compact text handed to the scripts, and, without a script engine,
// trigger objects that fire on custom events.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <map>
#include <string>

#include "director/DirectorFixture.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/ScriptSupport.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/editor-data/SceneReader.h"
#include "kite/editor-data/TriggerMng.h"
#include "kite/editor-data/TriggerObj.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "support/HostileText.h"
#include "support/SourcePath.h"

namespace {

using studio::TriggerMng;

// What the test conditions and actions did, by the "key" of their entries.
std::map<std::string, int> s_triggerAsked;
// Both maps and the clear counter are process-wide and shared by every trigger the tests build, so
// SetUp zeroes them before each test.
std::map<std::string, int> s_triggerRan;
int s_triggerCleared = 0;

// A condition whose answer is fixed by its scene entry; each check counts under the entry's key,
// so tests can see which conditions were asked.
class SceneTestCondition : public studio::BaseTriggerCondition {
 public:
  static kite::Ref* createInstance() {
    auto* condition = new SceneTestCondition();
    condition->autorelease();
    return condition;
  }
  void serialize(const rapidjson::Value& value) override {
    studio::DictionaryHelper* json = studio::DictionaryHelper::getInstance();
    _key = json->getStringValue(value, "key", "");
    _answer = json->getBooleanValue(value, "answer");
  }
  bool check() override {
    ++s_triggerAsked[_key];
    return _answer;
  }
  // Counted on both conditions and actions, so the total shows how many of them a teardown
  // reached.
  void clearAll() override { ++s_triggerCleared; }

 private:
  std::string _key;
  bool _answer = false;
};

class SceneTestAction : public studio::BaseTriggerAction {
 public:
  static kite::Ref* createInstance() {
    auto* action = new SceneTestAction();
    action->autorelease();
    return action;
  }
  void serialize(const rapidjson::Value& value) override {
    _key = studio::DictionaryHelper::getInstance()->getStringValue(value, "key", "");
  }
  void run() override { ++s_triggerRan[_key]; }
  void clearAll() override { ++s_triggerCleared; }

 private:
  std::string _key;
};

// These two entries make the test classes available by name to the object factory, so trigger
// entries whose classname is "SceneTestCondition" or "SceneTestAction" can be built.
const studio::ObjectFactory::TypeEntry sceneTestConditionEntry("SceneTestCondition",
                                                               &SceneTestCondition::createInstance);
const studio::ObjectFactory::TypeEntry sceneTestActionEntry("SceneTestAction",
                                                            &SceneTestAction::createInstance);

class SceneTriggerTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    DirectorFixture::SetUp();
    s_triggerAsked.clear();
    s_triggerRan.clear();
    s_triggerCleared = 0;
    const std::string text = kite::FileUtils::getInstance()->getStringFromFile(
        test::sourcePath("tests/fixtures/scene/scene.json"));
    // The fixture's JSON is parsed once per test; an ASSERT failure here stops the test before its
    // body runs.
    ASSERT_TRUE(studio::parseJsonDocument(_scene, text.data(), text.size()));
  }
  void TearDown() override {
    // The scene reader goes first, the script engine is then removed, and the pool is drained
    // before the director fixture tears down.
    studio::SceneReader::destroyInstance();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
    DirectorFixture::TearDown();
  }
  // Trigger events are raised by their id written as decimal text, for example "3" or
  // "4294967295".
  void raise(const char* event) { _director->getEventDispatcher()->dispatchCustomEvent(event); }

  rapidjson::Document _scene;
};

TEST_F(SceneTriggerTest, WithAScriptEngineTheScriptsGetTheTriggersAsCompactText) {
  kite::LuaEngine* engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  ASSERT_EQ(
      engine->executeString("calls = 0 function __onParseConfig(kind, text) calls = calls + 1 "
                            "seenKind = kind seenText = text end"),
      0);
  lua_State* L = engine->getLuaStack()->getLuaState();
  // `lua_isstring` also accepts numbers, so the counter `calls` comes back as text such as "1";
  // nil or other kinds read as "".
  auto global = [&](const char* name) {
    lua_getglobal(L, name);
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return value;
  };

  TriggerMng::getInstance()->parse(_scene);
  // The writer's own output of the array, byte for byte.
  rapidjson::StringBuffer expected;
  rapidjson::Writer<rapidjson::StringBuffer> writer(expected);
  // The reference is rapidjson's compact Writer output of the same "Triggers" array.
  _scene["Triggers"].Accept(writer);
  EXPECT_EQ(global("calls"), "1");
  EXPECT_EQ(global("seenKind"), "1");
  EXPECT_EQ(global("seenText"), expected.GetString());
  // An `rfind` at position 0 returning 0 is a prefix test on the text the script received.
  EXPECT_EQ(
      global("seenText")
          .rfind(R"([{"id":1,"events":[{"id":3},{"id":7},{"id":-1}],"conditions":[],"actions":[)",
                 0),
      0u);
  // Nothing is built: no trigger, no listener.
  EXPECT_EQ(TriggerMng::getInstance()->getTriggerObj(1), nullptr);
  raise("3");
  EXPECT_TRUE(s_triggerRan.empty());

  // The scene reader hands over every document it parses, a game object or not.
  EXPECT_EQ(studio::SceneReader::getInstance()->createNodeWithSceneFile(
                test::sourcePath("tests/fixtures/scene/not_scene.json")),
            nullptr);
  EXPECT_EQ(global("calls"), "2");
  EXPECT_EQ(
      global("seenText"),
      R"([{"id":1,"events":[{"id":3}],"actions":[{"classname":"SceneTestAction","key":"notScene"}]}])");
  // Resets the Lua counter to 1, so each document below is expected to leave it at 1.
  lua_pushnumber(L, 1);
  lua_setglobal(L, "calls");

  // An empty or missing array does not call the scripts.
  for (const char* text : {R"({"Triggers":[]})", R"({"classname":"CCNode"})", "[1,2]"}) {
    rapidjson::Document document;
    ASSERT_TRUE(studio::parseJsonDocument(document, text, strlen(text)));
    TriggerMng::getInstance()->parse(document);
    EXPECT_EQ(global("calls"), "1") << text;
  }
}

TEST_F(SceneTriggerTest, CompactTextOfDeeplyNestedValues) {
  // Deeper than any recursive writer could go, and every kind of value.
  std::string deep(100000, '[');
  deep.append(100000, ']');
  const std::string mixed =
      R"({"a":[1,-2,3.5,1e300,18446744073709551615,-9223372036854775808,true,false,null],)"
      R"("b":{"":"\"\\\n\u0001é"},"c":[[{}],[]]})";
  for (const std::string& text : {deep, mixed}) {
    rapidjson::Document document;
    ASSERT_TRUE(studio::parseJsonDocument(document, text.data(), text.size()));
    std::string expected = text;
    // Only the mixed document takes the writer's output as reference, which fixes how its numbers
    // and escapes are spelled.
    if (&text == &mixed) {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      document.Accept(writer);
      expected = buffer.GetString();
    }
    EXPECT_EQ(TriggerMng::compactJsonText(document), expected);
  }
}

TEST_F(SceneTriggerTest, WithoutAScriptEngineCustomEventsRunTheActions) {
  testing::internal::CaptureStdout();
  TriggerMng::getInstance()->parse(_scene);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("NoSuchCondition"), std::string::npos) << log;
  EXPECT_NE(log.find("condition of unknown class SceneTestAction"), std::string::npos) << log;
  EXPECT_NE(log.find("action of unknown class SceneTestCondition"), std::string::npos) << log;

  // After event 3, "first" and "second" ran once each, and only the condition keyed "yes" was
  // asked.
  raise("3");
  // The conditions stop at the first that holds.
  EXPECT_EQ(s_triggerRan, (std::map<std::string, int>{{"first", 1}, {"second", 1}}));
  EXPECT_EQ(s_triggerAsked, (std::map<std::string, int>{{"yes", 1}}));
  // Event 7 runs "first" a second time and "repeated" once, asking "no" and "late" along the way.
  raise("7");
  EXPECT_EQ(s_triggerRan,
            (std::map<std::string, int>{{"first", 2}, {"second", 1}, {"repeated", 1}}));
  EXPECT_EQ(s_triggerAsked, (std::map<std::string, int>{{"yes", 1}, {"no", 1}, {"late", 1}}));
  raise("-1");
  raise("4294967295");
  // Events -1 and 4294967295 leave "first" at 2.
  EXPECT_EQ(s_triggerRan["first"], 2);

  // The table holds the first trigger of a repeated id.
  studio::TriggerObj* first = TriggerMng::getInstance()->getTriggerObj(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getId(), 1u);
  // Calling run on the table's trigger raises "first" to 3 and leaves "repeated" at 1.
  first->run();
  EXPECT_EQ(s_triggerRan["first"], 3);
  EXPECT_EQ(s_triggerRan["repeated"], 1);
  EXPECT_NE(TriggerMng::getInstance()->getTriggerObj(2), nullptr);

  // Destroying the manager clears both triggers of id 1 as well as the other.
  TriggerMng::destroyInstance();
  // Seven clearAll calls in all; after that, events 3 and 7 leave every count unchanged.
  EXPECT_EQ(s_triggerCleared, 1 + 3 + 3);
  raise("3");
  raise("7");
  EXPECT_EQ(s_triggerRan,
            (std::map<std::string, int>{{"first", 3}, {"second", 1}, {"repeated", 1}}));
}

// A class name a scene file gives is shown on the line that skips it, whatever it holds.
TEST_F(SceneTriggerTest, AnUnknownClassNameStaysOnItsLogLine) {
  // The classname holds a newline, a forged log prefix and terminal control sequences.
  const std::string text =
      R"({"Triggers": [{"id": 9, "events": [{"id": 3}], "conditions": [],)"
      R"( "actions": [{"classname": "x\nkite: forged line\u001b[31m\u009b"}]}]})";
  rapidjson::Document scene;
  ASSERT_TRUE(studio::parseJsonDocument(scene, text.data(), text.size()));
  testing::internal::CaptureStdout();
  TriggerMng::getInstance()->parse(scene);
  const std::string log = testing::internal::GetCapturedStdout();
  // The check confirms that the hostile name is written escaped on the single skip line.
  EXPECT_TRUE(test::logShowsEscaped(
      log, "skipped the action of unknown class " + std::string(test::kHostileText)));
}

TEST_F(SceneTriggerTest, ATriggerReleasedWithoutClearingIsNeverCalled) {
  studio::TriggerObj* trigger = studio::TriggerObj::create();
  // A trigger made by create with no entry reports id 4294967295, and its check holds with no
  // conditions.
  EXPECT_EQ(trigger->getId(), 4294967295u);
  EXPECT_TRUE(trigger->check());
  const char* text =
      R"({"id":4,"events":[{"id":12}],"actions":[{"classname":"SceneTestAction","key":"loose"}]})";
  rapidjson::Document entry;
  ASSERT_TRUE(studio::parseJsonDocument(entry, text, strlen(text)));
  // The retain keeps the trigger alive through serialize and the first event on 12, which runs
  // "loose" once.
  trigger->retain();
  trigger->serialize(entry);
  raise("12");
  EXPECT_EQ(s_triggerRan["loose"], 1);
  trigger->release();
  // Draining the pool frees the released trigger without clearAll; the second event on 12 must
  // leave the count at 1.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  raise("12");
  EXPECT_EQ(s_triggerRan["loose"], 1);
}

}  // namespace
