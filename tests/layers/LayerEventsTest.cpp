// Touches, keys and accelerometer readings reaching layers through the director's event
// dispatcher, and the script events the layers' default handlers send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayerTestSupport.h"
#include "director/DirectorFixture.h"
#include "kite/2d/Layer.h"
#include "kite/2d/Scene.h"
#include "kite/base/EventAcceleration.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventTouch.h"
#include "kite/base/Touch.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "support/ScratchDir.h"

namespace {

using kite::EventKeyboard;
using kite::EventTouch;
using kite::Layer;
using kite::Scene;
using kite::Touch;
using Code = EventTouch::EventCode;
using Journal = std::vector<std::string>;

// Journals its touch handlers as "<name> <phase>", then does what a plain layer does.
class JournalingLayer : public Layer {
 public:
  static JournalingLayer* create(const std::string& name, Journal* journal) {
    auto* layer = new JournalingLayer(name, journal);
    layer->init();
    layer->autorelease();
    return layer;
  }

  // The base handler decides whether the touch is claimed; this override only journals that answer
  // and returns it unchanged, so dispatch behaves as for a plain layer.
  bool onTouchBegan(Touch* touch, kite::Event* event) override {
    const bool claimed = Layer::onTouchBegan(touch, event);
    _journal->push_back(_name + " began" + (claimed ? "" : " (not claimed)"));
    return claimed;
  }
  // The journal entry is written before the base handler runs, so moves are recorded even if the
  // base handler does nothing with them.
  void onTouchMoved(Touch* touch, kite::Event* event) override {
    _journal->push_back(_name + " moved");
    Layer::onTouchMoved(touch, event);
  }
  // The entry records how many touches arrived in this one all-at-once call.
  void onTouchesBegan(const std::vector<Touch*>& touches, kite::Event* event) override {
    _journal->push_back(_name + " touches began " + std::to_string(touches.size()));
    Layer::onTouchesBegan(touches, event);
  }

 private:
  // The journal is not owned by the layer and must outlive it; the tests pass the fixture's
  // member.
  JournalingLayer(const std::string& name, Journal* journal) : _name(name), _journal(journal) {}
  std::string _name;
  Journal* _journal;
};

class LayerEventsTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    DirectorFixture::SetUp();
    // Destroying the dispatcher singleton before pointing it at an empty scratch folder means each
    // test starts with a fresh device, whose readings come only from the test.
    CCAccelerometerDispatcher::destroyInstance();
    // Readings come only from the test, whatever sensor the machine has.
    CCAccelerometerDispatcher::setSensorFolder(test::scratchDir() / "no-sensors");
    // Touch ids 0 and 1 sit at (10, 20) and (30, 20); the script records identify them by these
    // ids.
    for (int i = 0; i < 2; ++i) {
      _touches[i] = new Touch();
      _touches[i]->setTouchInfo(i, 10.0f + 20.0f * i, 20.0f);
    }
    _scene = Scene::create();
  }

  // The touches were created with new and are released here. The sensor folder is set back to its
  // default, and removeScriptEngine() drops the engine that installLayerScriptRecorder()
  // installed.
  void TearDown() override {
    DirectorFixture::TearDown();
    for (Touch* touch : _touches) touch->release();
    CCAccelerometerDispatcher::destroyInstance();
    CCAccelerometerDispatcher::setSensorFolder(CCAccelerometerDispatcher::kDefaultSensorFolder);
    test::removeScriptEngine();
  }

  // The event lives on the stack, and the dispatcher handles it before dispatch() returns.
  void dispatch(Code code, std::vector<Touch*> touches) {
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    _director->getEventDispatcher()->dispatchEvent(&event);
  }
  void dispatch(Code code) { dispatch(code, {_touches[0]}); }

  void dispatchKey(EventKeyboard::KeyCode key, bool pressed) {
    EventKeyboard event(key, pressed);
    _director->getEventDispatcher()->dispatchEvent(&event);
  }

  // Swapping leaves the member empty, so the next assertion sees only the entries made after this
  // call.
  Journal takeJournal() {
    Journal journal;
    journal.swap(_journal);
    return journal;
  }

  Touch* _touches[2] = {};
  Scene* _scene = nullptr;
  Journal _journal;
};

TEST_F(LayerEventsTest, ALayerFillsTheWindowAroundItsCentre) {
  _director->setWinSizeInPoints(kite::Size(480, 320));
  Layer* layer = Layer::create();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->getContentSize(), kite::Size(480, 320));
  EXPECT_EQ(layer->getAnchorPoint(), kite::Point(0.5f, 0.5f));
  EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
  layer->setTag(7);
  EXPECT_EQ(layer->getDescription(), "<Layer | Tag = 7>");
  EXPECT_EQ(layer->getTouchMode(), Layer::kTouchesAllAtOnce);
  EXPECT_TRUE(layer->isSwallowsTouches());
  EXPECT_FALSE(layer->isTouchEnabled() || layer->isKeyboardEnabled() ||
               layer->isAccelerometerEnabled());
}

// The layer added second is drawn on top, so it is the first to hear each touch.
TEST_F(LayerEventsTest, OneByOneLayersWithoutScriptsClaimEveryTouchTopMostFirst) {
  auto* below = JournalingLayer::create("below", &_journal);
  auto* above = JournalingLayer::create("above", &_journal);
  _scene->addChild(below);
  _scene->addChild(above);
  for (Layer* layer : {static_cast<Layer*>(below), static_cast<Layer*>(above)}) {
    layer->setTouchMode(Layer::kTouchesOneByOne);
    layer->setTouchEnabled(true);
  }
  runScene(_scene);

  // Swallowing: the layer drawn on top claims the touch and hides it from the other.
  dispatch(Code::BEGAN);
  dispatch(Code::MOVED);
  EXPECT_EQ(takeJournal(), (Journal{"above began", "above moved"}));
  // Ending the touch means each stage below starts with a new one.
  dispatch(Code::ENDED);

  // Not swallowing: both claim it, and both hear of its moves.
  above->setSwallowsTouches(false);
  EXPECT_FALSE(above->isSwallowsTouches());
  dispatch(Code::BEGAN);
  dispatch(Code::MOVED);
  // Without swallowing, the top layer hears each phase first, then the one below.
  EXPECT_EQ(takeJournal(), (Journal{"above began", "below began", "above moved", "below moved"}));
  dispatch(Code::ENDED);

  // A disabled layer hears nothing more.
  above->setTouchEnabled(false);
  below->setTouchEnabled(false);
  dispatch(Code::BEGAN);
  EXPECT_TRUE(takeJournal().empty());
}

TEST_F(LayerEventsTest, TheScriptsAnswerDecidesWhetherAOneByOneLayerClaimsTheTouch) {
  test::LayerScriptRecorder* scripts = test::installLayerScriptRecorder();
  Layer* layer = Layer::create();
  layer->setTouchMode(Layer::kTouchesOneByOne);
  layer->setTouchEnabled(true);
  _scene->addChild(layer);
  runScene(_scene);

  // Answered 0: not claimed, so the move goes nowhere.
  scripts->touchAnswer = 0;
  dispatch(Code::BEGAN);
  dispatch(Code::MOVED);
  ASSERT_EQ(scripts->records.size(), 1u);
  EXPECT_EQ(scripts->records[0].type, kite::kTouchEvent);
  EXPECT_EQ(scripts->records[0].action, 0);
  EXPECT_EQ(scripts->records[0].object, layer);
  dispatch(Code::ENDED);
  scripts->records.clear();

  // Any other answer claims it: its move, end and the second finger's cancel follow.
  scripts->touchAnswer = 2;
  // In one-by-one mode each touch of a began event is sent to the script separately, which is why
  // there are two records for it, with ids 0 and 1.
  dispatch(Code::BEGAN, {_touches[0], _touches[1]});
  dispatch(Code::MOVED, {_touches[0]});
  dispatch(Code::ENDED, {_touches[0]});
  dispatch(Code::CANCELLED, {_touches[1]});
  struct Seen {
    int action;
    int touchId;
  };
  // Each pair is an action and a touch id. In this sequence the actions run began 0, moved 1,
  // ended 2 and cancelled 3.
  const std::vector<Seen> expected = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {3, 1}};
  ASSERT_EQ(scripts->records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scripts->records[i].type, kite::kTouchEvent);
    EXPECT_EQ(scripts->records[i].action, expected[i].action);
    EXPECT_EQ(scripts->records[i].touchIds, std::vector<int>{expected[i].touchId});
    EXPECT_EQ(scripts->records[i].object, layer);
  }
}

TEST_F(LayerEventsTest, AllAtOnceLayersSendEachPhaseWithAllItsTouches) {
  test::LayerScriptRecorder* scripts = test::installLayerScriptRecorder();
  Layer* layer = Layer::create();
  // No mode is set, so the layer stays in the default all-at-once mode.
  layer->setTouchEnabled(true);
  _scene->addChild(layer);
  runScene(_scene);

  const std::vector<Touch*> both = {_touches[0], _touches[1]};
  dispatch(Code::BEGAN, both);
  dispatch(Code::MOVED, both);
  dispatch(Code::ENDED, {_touches[0]});
  dispatch(Code::CANCELLED, {_touches[1]});
  const std::vector<std::vector<int>> ids = {{0, 1}, {0, 1}, {0}, {1}};
  ASSERT_EQ(scripts->records.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scripts->records[size_t(i)].type, kite::kTouchesEvent);
    // Each phase gives one record; its action number equals the phase's position 0 to 3.
    EXPECT_EQ(scripts->records[size_t(i)].action, i);
    EXPECT_EQ(scripts->records[size_t(i)].touchIds, ids[size_t(i)]);
    EXPECT_EQ(scripts->records[size_t(i)].object, layer);
  }
}

TEST_F(LayerEventsTest, EnablingTwiceKeepsOneListenerAndChangingTheModeReplacesIt) {
  auto* below = JournalingLayer::create("below", &_journal);
  below->setTouchMode(Layer::kTouchesOneByOne);
  below->setSwallowsTouches(false);
  below->setTouchEnabled(true);
  auto* layer = JournalingLayer::create("layer", &_journal);
  layer->setTouchEnabled(true);
  // Enabling a second time adds no listener: the began event below produces a single "layer
  // touches began" entry.
  layer->setTouchEnabled(true);
  _scene->addChild(below);
  _scene->addChild(layer);
  runScene(_scene);

  // One-by-one listeners come first; the touch they leave reaches one all-at-once listener.
  dispatch(Code::BEGAN);
  // The one-by-one listener of the lower layer runs first. Because it does not swallow, the touch
  // then reaches the all-at-once listener.
  EXPECT_EQ(takeJournal(), (Journal{"below began", "layer touches began 1"}));
  dispatch(Code::CANCELLED);

  // One by one now, swallowing as the layer says: the layer on top takes the touch.
  layer->setTouchMode(Layer::kTouchesOneByOne);
  EXPECT_EQ(layer->getTouchMode(), Layer::kTouchesOneByOne);
  dispatch(Code::BEGAN);
  EXPECT_EQ(takeJournal(), (Journal{"layer began"}));
}

TEST_F(LayerEventsTest, ALayerMadeBeforeTheScriptEngineClaimsTouchesWithoutScripts) {
  Layer* early = Layer::create();
  test::LayerScriptRecorder* scripts = test::installLayerScriptRecorder();
  // Created before the script engine existed, the layer claims the touch itself, and none of its
  // handlers send a script record.
  EXPECT_TRUE(early->onTouchBegan(_touches[0], nullptr));
  early->onTouchesBegan({_touches[0]}, nullptr);
  early->onKeyReleased(EventKeyboard::KeyCode::KEY_BACK, nullptr);
  kite::Acceleration reading{0.5, 0, 0, 0};
  early->onAcceleration(&reading, nullptr);
  EXPECT_TRUE(scripts->records.empty());
}

TEST_F(LayerEventsTest, KeyReleasesGoToTheScriptsWithTheirKeyCode) {
  test::LayerScriptRecorder* scripts = test::installLayerScriptRecorder();
  Layer* layer = Layer::create();
  layer->setKeypadEnabled(true);
  EXPECT_TRUE(layer->isKeyboardEnabled());
  _scene->addChild(layer);
  runScene(_scene);

  // A key press produces no record; only the release is sent to the script.
  dispatchKey(EventKeyboard::KeyCode::KEY_BACK, true);
  EXPECT_TRUE(scripts->records.empty());
  dispatchKey(EventKeyboard::KeyCode::KEY_BACK, false);
  ASSERT_EQ(scripts->records.size(), 1u);
  EXPECT_EQ(scripts->records[0].type, kite::kKeypadEvent);
  EXPECT_EQ(scripts->records[0].action, int(EventKeyboard::KeyCode::KEY_BACK));
  EXPECT_EQ(scripts->records[0].object, layer);

  // The keypad and keyboard flags are the same setting: turning one off clears the other, and
  // later releases produce no records.
  layer->setKeyboardEnabled(false);
  EXPECT_FALSE(layer->isKeypadEnabled());
  dispatchKey(EventKeyboard::KeyCode::KEY_BACK, false);
  EXPECT_EQ(scripts->records.size(), 1u);
}

TEST_F(LayerEventsTest, AccelerometerReadingsFromTheDeviceReachTheScripts) {
  CCAccelerometerDispatcher* device = CCAccelerometerDispatcher::sharedAccelerometerDispather();
  // Readings pushed into the device are forwarded through the sink into the director's dispatcher,
  // where the layer's listener can receive them.
  device->setEventSink([this](kite::EventAcceleration* event) {
    _director->getEventDispatcher()->dispatchEvent(event);
  });
  test::LayerScriptRecorder* scripts = test::installLayerScriptRecorder();
  Layer* layer = Layer::create();
  layer->setAccelerometerEnabled(true);
  EXPECT_TRUE(device->isAccelerometerEnabled());

  // Not running yet: the interval is not passed on.
  layer->setAccelerometerInterval(0.25);
  // The layer is not running yet, so the interval is not passed on and the device still reports 0.
  EXPECT_EQ(device->getAccelerometerInterval(), 0.0f);
  _scene->addChild(layer);
  runScene(_scene);
  layer->setAccelerometerInterval(0.25);
  EXPECT_EQ(device->getAccelerometerInterval(), 0.25f);

  const kite::Acceleration reading{0.125, 0.5, -1, 10};
  // The reading travels from the device through the sink and the dispatcher to the layer, which
  // passes its x value to the script.
  device->accelerometer(&reading);
  ASSERT_EQ(scripts->records.size(), 1u);
  EXPECT_EQ(scripts->records[0].type, kite::kAccelerometerEvent);
  EXPECT_EQ(scripts->records[0].object, layer);
  EXPECT_EQ(scripts->records[0].x, 0.125);

  layer->setAccelerometerEnabled(false);
  EXPECT_FALSE(device->isAccelerometerEnabled());
  layer->setAccelerometerInterval(1);
  // A disabled layer no longer passes an interval on, so the device keeps 0.25.
  EXPECT_EQ(device->getAccelerometerInterval(), 0.25f);
  device->setAccelerometerEnabled(true);
  // The device is enabled again directly, but the layer has stopped listening, so the script gets
  // no second record.
  device->accelerometer(&reading);
  EXPECT_EQ(scripts->records.size(), 1u);
}

TEST_F(LayerEventsTest, ListenersOfARemovedLayerAreDroppedWithIt) {
  auto* layer = JournalingLayer::create("layer", &_journal);
  layer->setTouchMode(Layer::kTouchesOneByOne);
  layer->setTouchEnabled(true);
  _scene->addChild(layer);
  runScene(_scene);

  // Taken out of the tree the layer's listener pauses with it; destroyed, it goes.
  layer->retain();
  _scene->removeChild(layer);
  dispatch(Code::BEGAN);
  EXPECT_TRUE(takeJournal().empty());
  layer->release();
  tick();  // the autorelease pool lets go of the layer
  dispatch(Code::BEGAN);
  EXPECT_TRUE(takeJournal().empty());
}

}  // namespace
