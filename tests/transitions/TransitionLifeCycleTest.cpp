// The scene change through every transition kind: the node events both scenes receive and
// in which order, the state the outgoing scene is left in, events kept from every listener
// during the change, and the inputs that are refused or end a transition at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kite/2d/transitions/TransitionMoves.h"
#include "kite/2d/transitions/TransitionPageTurn.h"
#include "kite/2d/transitions/TransitionSnapshots.h"
#include "kite/2d/transitions/TransitionTiles.h"
#include "kite/base/EventAcceleration.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "transitions/TransitionFixture.h"

namespace {

using kite::Point;
using kite::Scene;
using kite::TransitionScene;

// A scene that writes its node events, prefixed with its name, to a shared record.
class LifeCycleRecordingScene : public Scene {
 public:
  // Sets the name and the record before init, so every node event after that is written, and
  // returns the scene autoreleased; the record is held only by pointer and must outlive the scene,
  // as the fixture's `_record` does.
  static LifeCycleRecordingScene* create(const std::string& name,
                                         std::vector<std::string>* record) {
    auto* scene = new LifeCycleRecordingScene();
    scene->_name = name;
    scene->_record = record;
    scene->init();
    return kite::autoreleased(scene);
  }
  // Each override runs the base handler first and notes the event afterwards, so the record's
  // order is the order in which the base handlers finished.
  void onEnter() override {
    Scene::onEnter();
    note("enter");
  }
  void onEnterTransitionDidFinish() override {
    Scene::onEnterTransitionDidFinish();
    note("enterTransitionFinish");
  }
  void onExitTransitionDidStart() override {
    Scene::onExitTransitionDidStart();
    note("exitTransitionStart");
  }
  void onExit() override {
    Scene::onExit();
    note("exit");
  }
  void cleanup() override {
    Scene::cleanup();
    note("cleanup");
  }
  // Reads the protected `_useAdditionalTransform` inherited from Scene, so a test can see whether
  // a transition left an extra transform on the scene.
  bool hasAdditionalTransform() const { return _useAdditionalTransform; }

 private:
  // Entries read "<name> <event>", for example "out exit", which is the form the expected lists
  // use.
  void note(const char* event) { _record->push_back(_name + " " + event); }
  std::string _name;
  std::vector<std::string>* _record = nullptr;
};

class TransitionLifeCycleTest : public test::TransitionFixture {
 protected:
  // Both recording scenes of a test write here. It is cleared once the outgoing scene runs, so
  // that scene's own entry is not counted.
  std::vector<std::string> _record;
};

TEST_F(TransitionLifeCycleTest, EveryKindEntersOnceAndCleansTheOutgoingSceneAfterReplace) {
  for (const test::TransitionKind& kind : test::allTransitionKinds()) {
    SCOPED_TRACE(kind.name);
    auto* out = LifeCycleRecordingScene::create("out", &_record);
    out->retain();  // looked at after the director let it go
    runScene(out);
    auto* in = LifeCycleRecordingScene::create("in", &_record);
    // Cleared after runScene, so the outgoing scene's first enter is not listed; making `in`
    // writes nothing, because only node events are noted.
    _record.clear();
    TransitionScene* transition = kind.create(0.3f, in);
    ASSERT_NE(transition, nullptr);
    _director->replaceScene(transition);
    // One tick in, only the outgoing exit-start and the incoming enter are expected; the rest
    // comes at the hand-over.
    tick();
    EXPECT_EQ(_record, (std::vector<std::string>{"out exitTransitionStart", "in enter"}));
    // Up to 40 ticks for the 0.3 s change. The outgoing scene exits before the incoming one is
    // told its transition finished, and it is cleaned up last because replaceScene does not keep
    // it.
    ASSERT_TRUE(tickUntilRunning(in, 40));
    EXPECT_EQ(_record, (std::vector<std::string>{"out exitTransitionStart", "in enter", "out exit",
                                                 "in enterTransitionFinish", "out cleanup"}));
    // Whatever a kind did to the outgoing scene (hiding, moving, scaling, turning it) is expected
    // to be undone once it has left.
    EXPECT_TRUE(out->isVisible());
    EXPECT_EQ(out->getPosition(), Point(0, 0));
    EXPECT_EQ(out->getScale(), 1.0f);
    EXPECT_EQ(out->getRotation(), 0.0f);
    EXPECT_FALSE(out->hasAdditionalTransform());
    EXPECT_TRUE(in->isVisible());
    EXPECT_EQ(in->getPosition(), Point(0, 0));
    // The dispatcher is off during a change and must be on again once the change is over.
    EXPECT_TRUE(_director->getEventDispatcher()->isEnabled());
    // Balances the retain above, so each round leaves its outgoing scene to be freed.
    out->release();
  }
}

TEST_F(TransitionLifeCycleTest, PushedTransitionLeavesTheOutgoingSceneUncleaned) {
  auto* out = LifeCycleRecordingScene::create("out", &_record);
  runScene(out);
  auto* in = LifeCycleRecordingScene::create("in", &_record);
  _record.clear();
  // A pushed scene stays on the stack for a later pop, so it is expected to exit once but never to
  // be cleaned up.
  _director->pushScene(kite::TransitionMoveInR::create(0.2f, in));
  ASSERT_TRUE(tickUntilRunning(in));
  EXPECT_EQ(std::count(_record.begin(), _record.end(), "out cleanup"), 0);
  EXPECT_EQ(std::count(_record.begin(), _record.end(), "out exit"), 1);
}

TEST_F(TransitionLifeCycleTest, TransitionWithoutARunningSceneCompletes) {
  kite::Scene* in = makeInScene();
  TransitionScene* transition = kite::TransitionFade::create(0.2f, in);
  ASSERT_NE(transition, nullptr);
  // Even with nothing running, the transition is expected to carry an outgoing scene, which lets
  // runWithScene start it like any other.
  ASSERT_NE(transition->getOutScene(), nullptr);
  _director->runWithScene(transition);
  EXPECT_TRUE(tickUntilRunning(in));
}

TEST_F(TransitionLifeCycleTest, RefusedScenesAndCalls) {
  kite::Scene* running = makeOutScene();
  runScene(running);
  for (const test::TransitionKind& kind : test::allTransitionKinds()) {
    SCOPED_TRACE(kind.name);
    // Each kind refuses a null incoming scene, and it also refuses the scene already running,
    // which would then be both outgoing and incoming.
    EXPECT_EQ(kind.create(0.5f, nullptr), nullptr);
    EXPECT_EQ(kind.create(0.5f, running), nullptr);
  }
  EXPECT_EQ(
      kite::TransitionSceneOriented::create(1, nullptr, TransitionScene::Orientation::LEFT_OVER),
      nullptr);

  // A page turn made by `new` has no incoming scene: the director refuses it.
  auto* bare = new kite::TransitionPageTurn();  // owned here until the end
  // Neither replaceScene nor pushScene takes it, so after a tick the same scene still runs.
  _director->replaceScene(bare);
  _director->pushScene(bare);
  tick();
  EXPECT_EQ(_director->getRunningScene(), running);
  bare->finish();  // not running: logged, nothing happens
  kite::Scene* in = makeInScene();
  // Initialised by hand with the incoming scene; the last argument puts that scene on top, as the
  // next check shows.
  ASSERT_TRUE(bare->initWithDuration(0.2f, in, true));
  EXPECT_TRUE(bare->isInSceneOnTop());

  // finish before the start, early, and twice: one hand-off.
  bare->finish();
  // finish has already been called once before this start. The transition is still expected to
  // run, and the two finish calls after the start must yield a single hand-off to `in`, with
  // events on again.
  _director->replaceScene(bare);
  tick();
  ASSERT_EQ(_director->getRunningScene(), bare);
  bare->finish();
  bare->finish();
  EXPECT_TRUE(tickUntilRunning(in));
  EXPECT_TRUE(_director->getEventDispatcher()->isEnabled());
  EXPECT_FALSE(bare->isRunning());
  // Ends the ownership taken by `new`.
  bare->release();
}

TEST_F(TransitionLifeCycleTest, ZeroDurationsStillComplete) {
  // A zero and a negative duration must each still reach the incoming scene within
  // tickUntilRunning's default 20 ticks; each round starts from a fresh outgoing scene.
  for (float duration : {0.0f, -1.0f}) {
    runScene(makeOutScene());
    kite::Scene* in = makeInScene();
    _director->replaceScene(kite::TransitionSplitCols::create(duration, in));
    EXPECT_TRUE(tickUntilRunning(in));
  }
}

TEST_F(TransitionLifeCycleTest, SnapshotKindsEndAtOnceWithoutARenderTexture) {
  std::vector<test::TransitionKind> snapshotKinds;
  for (const test::TransitionKind& kind : test::allTransitionKinds()) {
    // rfind from position 0 can only match at the start, so this keeps "cross_fade" and every name
    // that begins with "progress".
    if (kind.name == "cross_fade" || kind.name.rfind("progress", 0) == 0) {
      snapshotKinds.push_back(kind);
    }
  }
  // Seven kinds in the shared list are picked; the plain TransitionProgress appended next is the
  // eighth and last.
  ASSERT_EQ(snapshotKinds.size(), 7u);
  snapshotKinds.push_back(
      {"progress", [](float t, Scene* s) { return kite::TransitionProgress::create(t, s); }});
  const kite::Size window = _director->getWinSize();
  for (size_t k = 0; k < snapshotKinds.size(); ++k) {
    SCOPED_TRACE(snapshotKinds[k].name);
    // Beyond the GL limits no texture can be made (the plain progress builds no timer).
    const bool forceFailure = k + 1 < snapshotKinds.size();
    runScene(makeOutScene());
    kite::Scene* in = makeInScene();
    // The oversized window is set only while the transition is made and is put back after each
    // round, so later rounds draw at the fixture's size.
    if (forceFailure) _director->setWinSizeInPoints(kite::Size(100000, 4));
    TransitionScene* transition = snapshotKinds[k].create(60.0f, in);
    _director->replaceScene(transition);
    // A minute-long transition ends within a few frames.
    EXPECT_TRUE(tickUntilRunning(in, 4));
    _director->setWinSizeInPoints(window);
    EXPECT_TRUE(_director->getEventDispatcher()->isEnabled());
  }
}

// Touches, keys, accelerometer and custom events sent on every frame reach no listener
// until the transition has ended.
class TransitionEventsTest : public test::TransitionFixture {
 protected:
  void SetUp() override {
    TransitionFixture::SetUp();
    // The fixture skips the test where no headless surface can be made; nothing more is set up
    // then.
    if (IsSkipped()) return;
    kite::EventDispatcher* dispatcher = _director->getEventDispatcher();
    // Four listeners, one per event kind, all at fixed priority 1, and each bumps `_heard`. The
    // touch listener returns true so that it claims the touch it began.
    auto* touch = kite::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](kite::Touch*, kite::Event*) {
      ++_heard;
      return true;
    };
    dispatcher->addEventListenerWithFixedPriority(touch, 1);
    auto* keys = kite::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](kite::EventKeyboard::KeyCode, kite::Event*) { ++_heard; };
    dispatcher->addEventListenerWithFixedPriority(keys, 1);
    dispatcher->addEventListenerWithFixedPriority(
        kite::EventListenerAcceleration::create(
            [this](kite::Acceleration*, kite::Event*) { ++_heard; }),
        1);
    dispatcher->addEventListenerWithFixedPriority(
        kite::EventListenerCustom::create("transition_probe",
                                          [this](kite::EventCustom*) { ++_heard; }),
        1);
  }

  // One of each kind of event; the touch through the GL view's entry points.
  void sendEvents() {
    // A touch with id 0 at (50, 50) is begun and ended through the view, but only the begin is
    // counted. A full round therefore adds 1 for the touch, 1 for the key, 1 for the acceleration
    // and 1 for the custom event: 4 in all.
    intptr_t id = 0;
    float x = 50;
    float y = 50;
    _view->handleTouchesBegin(1, &id, &x, &y);
    _view->handleTouchesEnd(1, &id, &x, &y);
    kite::EventDispatcher* dispatcher = _director->getEventDispatcher();
    kite::EventKeyboard key(kite::EventKeyboard::KeyCode::KEY_A, true);
    dispatcher->dispatchEvent(&key);
    kite::Acceleration acceleration;
    acceleration.x = 0.5;
    kite::EventAcceleration accelerated(acceleration);
    dispatcher->dispatchEvent(&accelerated);
    dispatcher->dispatchCustomEvent("transition_probe");
  }

  // Events heard by any listener; set to 0 before each transition.
  int _heard = 0;
};

TEST_F(TransitionEventsTest, NoListenerHearsAnythingDuringAnyKind) {
  bool offBefore = false;
  for (const test::TransitionKind& kind : test::allTransitionKinds()) {
    SCOPED_TRACE(kind.name);
    runScene(makeOutScene());
    kite::Scene* in = makeInScene();
    // Every other kind starts with the dispatcher already off.
    offBefore = !offBefore;
    // When offBefore is true the dispatcher is switched off before the change. The last check
    // still expects all four events afterwards, so the transition must leave it on either way.
    _director->getEventDispatcher()->setEnabled(!offBefore);
    _heard = 0;
    _director->replaceScene(kind.create(0.2f, in));
    for (int frame = 0; frame < 40 && _director->getRunningScene() != in; ++frame) {
      tick();
      // Events are sent after each tick only while the change is still under way, so none are sent
      // once `in` has taken over.
      if (_director->getRunningScene() != in) sendEvents();
    }
    ASSERT_EQ(_director->getRunningScene(), in);
    EXPECT_EQ(_heard, 0);
    sendEvents();
    EXPECT_EQ(_heard, 4);
  }
}

}  // namespace
