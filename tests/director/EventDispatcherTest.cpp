/*
 * Tests the event dispatcher's call order and listener lifecycle by using a journal. Each probe
 * listener appends its name to a shared vector when the "probe" custom event reaches it. Each test
 * then drains that vector and compares it with the expected sequence. Tests that need scene-graph
 * priority build a scene and run it first, because listeners bound to nodes that are not running
 * are not called. TouchDispatchTest reuses the journal for touch callbacks, with two touches
 * created in SetUp and released in TearDown. Tests that retain a listener also check its reference
 * count and release it before returning.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DirectorFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/EventTouch.h"
#include "kite/base/Touch.h"

using kite::EventCustom;
using kite::EventDispatcher;
using kite::EventListener;
using kite::EventListenerCustom;
using kite::EventListenerTouchAllAtOnce;
using kite::EventListenerTouchOneByOne;
using kite::EventTouch;
using kite::Node;
using kite::Scene;
using kite::Touch;

namespace {

// Event name shared by every probe listener and by dispatchProbe, so
// removeCustomEventListeners(kProbe) clears all probe listeners at once.
constexpr const char* kProbe = "probe";

class EventDispatcherTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    DirectorFixture::SetUp();
    // Read only after the base SetUp has run, since _director comes from the base fixture.
    _dispatcher = _director->getEventDispatcher();
  }

  // A listener for the probe event that appends its name to the journal.
  EventListenerCustom* probe(const std::string& name,
                             std::function<void(EventCustom*)> extra = nullptr) {
    // The name is journaled before extra runs. So when a callback re-enters the dispatcher, its
    // own entry is already recorded: in the nested test "outer" is logged before the nested
    // dispatch's entries.
    return EventListenerCustom::create(kProbe, [this, name, extra](EventCustom* event) {
      _journal.push_back(name);
      if (extra) extra(event);
    });
  }

  void dispatchProbe() { _dispatcher->dispatchCustomEvent(kProbe); }

  // Swapping leaves _journal empty, so each comparison sees only the entries recorded since the
  // previous take.
  std::vector<std::string> takeJournal() {
    std::vector<std::string> journal;
    journal.swap(_journal);
    return journal;
  }

  EventDispatcher* _dispatcher = nullptr;
  std::vector<std::string> _journal;
};

using Journal = std::vector<std::string>;

// Listeners are added out of order to show that sorting follows priority, not insertion. Negative
// fixed priorities run ascending, then scene-graph listeners, then positive fixed priorities
// ascending.
TEST_F(EventDispatcherTest, PhasesAreNegativeFixedThenSceneGraphThenNonNegativeFixed) {
  Scene* scene = Scene::create();
  Node* node = Node::create();
  scene->addChild(node);
  runScene(scene);

  _dispatcher->addEventListenerWithFixedPriority(probe("3"), 3);
  _dispatcher->addEventListenerWithSceneGraphPriority(probe("scene graph"), node);
  _dispatcher->addEventListenerWithFixedPriority(probe("-5"), -5);
  _dispatcher->addEventListenerWithFixedPriority(probe("1"), 1);
  _dispatcher->addEventListenerWithFixedPriority(probe("-7"), -7);

  dispatchProbe();
  EXPECT_EQ(takeJournal(), (Journal{"-7", "-5", "scene graph", "1", "3"}));
}

TEST_F(EventDispatcherTest, SceneGraphListenersAreAskedTopMostNodeFirst) {
  struct Case {
    const char* name;
    int childLocalZ;
    float parentGlobalZ;
    Journal expected;
  };
  // With equal z, a child is drawn after its parent and is asked first. A local z of -1 puts the
  // child before its parent. A parent global z of 2 moves the parent ahead regardless of tree
  // position.
  const std::vector<Case> cases = {
      {"child drawn after its parent", 0, 0, {"child", "parent"}},
      {"child drawn before its parent", -1, 0, {"parent", "child"}},
      {"higher global z wins over the tree", 0, 2, {"parent", "child"}},
  };
  // Each case runs a fresh scene and removes its probe listeners at the end, so no listener
  // carries over into the next case.
  for (const Case& c : cases) {
    Scene* scene = Scene::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    child->setLocalZOrder(c.childLocalZ);
    parent->setGlobalZOrder(c.parentGlobalZ);
    parent->addChild(child);
    scene->addChild(parent);
    runScene(scene);

    // The parent is always added first, so the expected order reflects node order rather than
    // registration order.
    _dispatcher->addEventListenerWithSceneGraphPriority(probe("parent"), parent);
    _dispatcher->addEventListenerWithSceneGraphPriority(probe("child"), child);
    dispatchProbe();
    EXPECT_EQ(takeJournal(), c.expected) << c.name;
    _dispatcher->removeCustomEventListeners(kProbe);
  }
}

TEST_F(EventDispatcherTest, ReorderingNodesReordersTheirListeners) {
  Scene* scene = Scene::create();
  Node* a = Node::create();
  Node* b = Node::create();
  scene->addChild(a);
  scene->addChild(b);
  runScene(scene);
  _dispatcher->addEventListenerWithSceneGraphPriority(probe("a"), a);
  _dispatcher->addEventListenerWithSceneGraphPriority(probe("b"), b);

  dispatchProbe();
  // a and b share local z 0, and b was added later, so b is top-most and asked first.
  EXPECT_EQ(takeJournal(), (Journal{"b", "a"}));
  // Raising a above b's z of 0 should flip the order, but only after the re-sort triggered by the
  // tick.
  a->setLocalZOrder(1);
  tick();  // children are re-sorted when the tree is next visited
  dispatchProbe();
  EXPECT_EQ(takeJournal(), (Journal{"a", "b"}));
}

TEST_F(EventDispatcherTest, ListenersOfANodeFollowItsPauseAndResume) {
  Scene* scene = Scene::create();
  Node* parent = Node::create();
  Node* child = Node::create();
  parent->addChild(child);
  scene->addChild(parent);

  // Bound before the nodes run: paused until they enter.
  _dispatcher->addEventListenerWithSceneGraphPriority(probe("parent"), parent);
  _dispatcher->addEventListenerWithSceneGraphPriority(probe("child"), child);
  dispatchProbe();
  // Neither node has entered a running scene yet, so both listeners are still paused.
  EXPECT_EQ(takeJournal(), Journal{});

  runScene(scene);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), (Journal{"child", "parent"}));

  // The true flag pauses the child's listeners along with the parent's.
  _dispatcher->pauseEventListenersForTarget(parent, true);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), Journal{});

  // Without the recursive flag only the parent resumes; the child's listener stays paused.
  _dispatcher->resumeEventListenersForTarget(parent);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), Journal{"parent"});

  _dispatcher->resumeEventListenersForTarget(parent, true);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), (Journal{"child", "parent"}));

  // Leaving the running scene pauses them again.
  parent->retain();
  scene->removeChild(parent, false);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), Journal{});
  parent->release();
}

// The late listener is added during dispatch at priority -1. It is not called in that dispatch. On
// the next dispatch it runs before "adder" at priority 1.
TEST_F(EventDispatcherTest, ListenerAddedDuringDispatchJoinsWhenTheDispatchEnds) {
  EventListenerCustom* late = probe("late");
  late->retain();
  bool added = false;
  _dispatcher->addEventListenerWithFixedPriority(
      probe("adder",
            [&](EventCustom*) {
              // This guard makes "adder" register late only once, so the second dispatch does not
              // try to add it again.
              if (added) return;
              added = true;
              _dispatcher->addEventListenerWithFixedPriority(late, -1);
            }),
      1);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), Journal{"adder"});
  dispatchProbe();
  EXPECT_EQ(takeJournal(), (Journal{"late", "adder"}));
  // The count of 3 is the test's retain, the autorelease from create (the pool is not drained
  // yet), and the dispatcher's own hold.
  EXPECT_EQ(late->getReferenceCount(), 3u);  // ours, the pool's, the dispatcher's
  late->release();
}

TEST_F(EventDispatcherTest, ListenerRemovedDuringDispatchIsSkippedAndReleasedAfterwards) {
  EventListenerCustom* victim = probe("victim");
  victim->retain();
  EventListenerCustom* self = nullptr;
  // self is captured by reference, so the lambda sees the pointer assigned on this line by the
  // time it is called.
  self = probe("self", [&](EventCustom*) { _dispatcher->removeEventListener(self); });
  _dispatcher->addEventListenerWithFixedPriority(self, 1);
  unsigned int refsInsideDispatch = 0;
  _dispatcher->addEventListenerWithFixedPriority(probe("remover",
                                                       [&](EventCustom*) {
                                                         _dispatcher->removeEventListener(victim);
                                                         // Only the first call records the count, so the
                                                         // value reflects the first dispatch, while victim is
                                                         // still listed.
                                                         if (!refsInsideDispatch)
                                                           refsInsideDispatch =
                                                               victim->getReferenceCount();
                                                       }),
                                                 2);
  _dispatcher->addEventListenerWithFixedPriority(victim, 3);

  dispatchProbe();
  // "remover" at priority 2 removes victim before its turn at priority 3, so victim is skipped in
  // the same dispatch.
  EXPECT_EQ(takeJournal(), (Journal{"self", "remover"}));
  EXPECT_EQ(refsInsideDispatch, 3u);  // still listed until the dispatch ends
  EXPECT_FALSE(victim->isRegistered());
  // The dispatcher's reference is dropped once the dispatch ends, leaving the test's retain and
  // the pool's.
  EXPECT_EQ(victim->getReferenceCount(), 2u);  // ours and the pool's
  dispatchProbe();
  // Both "self" and "victim" are gone, so only "remover" is left.
  EXPECT_EQ(takeJournal(), Journal{"remover"});
  victim->release();
}

// Trace: outer adds late and dispatches again. In the inner dispatch, outer returns early, remover
// removes victim, and victim is skipped. Back in the outer dispatch, remover runs again and victim
// stays skipped. Late is only added once the outermost dispatch ends.
TEST_F(EventDispatcherTest, NestedDispatchesDeferChangesToTheOutermost) {
  bool nested = false;
  EventListenerCustom* victim = probe("victim");
  victim->retain();
  EventListenerCustom* late = probe("late");
  _dispatcher->addEventListenerWithFixedPriority(
      probe("outer",
            [&](EventCustom*) {
              // The flag stops the nested call to "outer" from dispatching again and recursing
              // without end.
              if (nested) return;
              nested = true;
              _dispatcher->addEventListenerWithFixedPriority(late, 10);
              dispatchProbe();
            }),
      1);
  _dispatcher->addEventListenerWithFixedPriority(
      probe("remover", [&](EventCustom*) { _dispatcher->removeEventListener(victim); }), 2);
  _dispatcher->addEventListenerWithFixedPriority(victim, 3);

  dispatchProbe();
  // The nested dispatch runs inside "outer"; the victim is gone from its first removal on,
  // and the late listener waits for the outermost dispatch to end.
  EXPECT_EQ(takeJournal(), (Journal{"outer", "outer", "remover", "remover"}));
  EXPECT_EQ(victim->getReferenceCount(), 2u);
  dispatchProbe();
  // Late has priority 10, so it runs last once it is registered.
  EXPECT_EQ(takeJournal(), (Journal{"outer", "remover", "late"}));
  victim->release();
}

// "first" stops propagation, so "second" at priority 2 is never reached.
TEST_F(EventDispatcherTest, StoppedEventReachesNoLaterListener) {
  _dispatcher->addEventListenerWithFixedPriority(
      probe("first", [](EventCustom* event) { event->stopPropagation(); }), 1);
  _dispatcher->addEventListenerWithFixedPriority(probe("second"), 2);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), Journal{"first"});
}

TEST_F(EventDispatcherTest, CustomEventsCarryUserDataAndAreRemovedByName) {
  void* seen = nullptr;
  int data = 7;
  EventListenerCustom* listener = _dispatcher->addCustomEventListener(
      "named", [&](EventCustom* e) { seen = e->getUserData(); });
  // addCustomEventListener registers at fixed priority 1.
  EXPECT_EQ(listener->getFixedPriority(), 1);
  // A different event name must not reach the listener; the user-data pointer is passed through as
  // given.
  _dispatcher->dispatchCustomEvent("other", &data);
  EXPECT_EQ(seen, nullptr);
  _dispatcher->dispatchCustomEvent("named", &data);
  EXPECT_EQ(seen, &data);

  seen = nullptr;
  _dispatcher->removeCustomEventListeners("named");
  _dispatcher->dispatchCustomEvent("named", &data);
  EXPECT_EQ(seen, nullptr);
}

TEST_F(EventDispatcherTest, UnavailableListenersAndPriorityZeroAreNotRegistered) {
  // Built with no callback, so the dispatcher should refuse it.
  EventListenerCustom* noCallback = EventListenerCustom::create(kProbe, nullptr);
  const unsigned int refs = noCallback->getReferenceCount();
  _dispatcher->addEventListenerWithFixedPriority(noCallback, 1);
  EXPECT_FALSE(noCallback->isRegistered());
  // An unchanged count shows the rejected listener was never retained by the dispatcher.
  EXPECT_EQ(noCallback->getReferenceCount(), refs);

  EventListenerCustom* zero = probe("zero");
  // Priority 0 is refused for fixed registration. It is the value scene-graph listeners report, as
  // the check in the SetPriority test shows.
  _dispatcher->addEventListenerWithFixedPriority(zero, 0);
  EXPECT_FALSE(zero->isRegistered());
  dispatchProbe();
  EXPECT_EQ(takeJournal(), Journal{});
}

TEST_F(EventDispatcherTest, DisabledDispatcherCallsNoListener) {
  _dispatcher->addEventListenerWithFixedPriority(probe("listener"), 1);
  // While disabled, dispatching calls nothing, but the listener stays registered and is called
  // again once re-enabled.
  _dispatcher->setEnabled(false);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), Journal{});
  _dispatcher->setEnabled(true);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), Journal{"listener"});
}

TEST_F(EventDispatcherTest, SetPriorityMovesFixedListenersOnly) {
  Scene* scene = Scene::create();
  Node* node = Node::create();
  scene->addChild(node);
  runScene(scene);
  EventListenerCustom* a = probe("a");
  EventListenerCustom* graph = probe("graph");
  _dispatcher->addEventListenerWithFixedPriority(a, 5);
  _dispatcher->addEventListenerWithFixedPriority(probe("b"), 6);
  _dispatcher->addEventListenerWithSceneGraphPriority(graph, node);

  // Moving a to 7 places it after b at 6.
  _dispatcher->setPriority(a, 7);
  // Ignored for a scene-graph listener: its fixed priority stays 0 and its place in the order
  // stays between the negative and positive fixed listeners.
  _dispatcher->setPriority(graph, 4);
  EXPECT_EQ(graph->getFixedPriority(), 0);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), (Journal{"graph", "b", "a"}));

  // At -1, a joins the negative phase and runs before the scene-graph listener.
  _dispatcher->setPriority(a, -1);
  dispatchProbe();
  EXPECT_EQ(takeJournal(), (Journal{"a", "graph", "b"}));
}

TEST_F(EventDispatcherTest, RemoveAllKeepsTheInternalForegroundAndBackgroundListeners) {
  bool foreground = false;
  bool other = false;
  _dispatcher->addCustomEventListener("event_come_to_foreground",
                                      [&](EventCustom*) { foreground = true; });
  _dispatcher->addCustomEventListener("other", [&](EventCustom*) { other = true; });
  // Listeners registered under the foreground event name survive this call, including the test's
  // own; the "other" listener does not.
  _dispatcher->removeAllEventListeners();
  _dispatcher->dispatchCustomEvent("event_come_to_foreground");
  _dispatcher->dispatchCustomEvent("other");
  EXPECT_TRUE(foreground);
  EXPECT_FALSE(other);
}

TEST_F(EventDispatcherTest, RemovingATargetRemovesItsListenersAndQueuedOnes) {
  Scene* scene = Scene::create();
  Node* parent = Node::create();
  Node* child = Node::create();
  parent->addChild(child);
  scene->addChild(parent);
  runScene(scene);
  _dispatcher->addEventListenerWithSceneGraphPriority(probe("parent"), parent);
  _dispatcher->addEventListenerWithSceneGraphPriority(probe("child"), child);
  EventListenerCustom* queued = probe("queued");
  // At priority -1, "remover" runs before both node listeners. It queues a listener on child, then
  // recursively removes parent's listeners, which also drops the queued one before it ever joins.
  _dispatcher->addEventListenerWithFixedPriority(
      probe("remover",
            [&](EventCustom*) {
              _dispatcher->addEventListenerWithSceneGraphPriority(queued, child);
              _dispatcher->removeEventListenersForTarget(parent, true);
            }),
      -1);

  dispatchProbe();
  // Parent and child listeners come later in the same dispatch but are already removed, so only
  // "remover" is journaled.
  EXPECT_EQ(takeJournal(), Journal{"remover"});
  EXPECT_FALSE(queued->isRegistered());
  dispatchProbe();
  // On the second dispatch, "remover" queues and removes again, with the same result.
  EXPECT_EQ(takeJournal(), Journal{"remover"});
}

TEST_F(EventDispatcherTest, ListenersOfOtherTypesAreRemovedByType) {
  int keys = 0;
  auto* keyboard = kite::EventListenerKeyboard::create();
  keyboard->onKeyPressed = [&](kite::EventKeyboard::KeyCode, kite::Event*) { ++keys; };
  _dispatcher->addEventListenerWithFixedPriority(keyboard, 1);
  kite::EventKeyboard press(kite::EventKeyboard::KeyCode::KEY_A, true);
  // Keyboard events go through dispatchEvent rather than the custom-event helper; removal by type
  // must stop the second delivery.
  _dispatcher->dispatchEvent(&press);
  EXPECT_EQ(keys, 1);
  _dispatcher->removeEventListenersForType(EventListener::Type::KEYBOARD);
  _dispatcher->dispatchEvent(&press);
  EXPECT_EQ(keys, 1);
}

// Touches: two fingers offered to one-by-one listeners at fixed priorities 1 and 2, and
// optionally to an all-at-once listener.
class TouchDispatchTest : public EventDispatcherTest {
 protected:
  void SetUp() override {
    EventDispatcherTest::SetUp();
    for (int i = 0; i < 2; ++i) {
      _touches[i] = new Touch();
      // Touch ids 0 and 1 at x 0 and 10, both at y 20. The touches are created with new and
      // released in TearDown.
      _touches[i]->setTouchInfo(i, 10.0f * i, 20.0f);
    }
  }
  void TearDown() override {
    for (Touch* touch : _touches) touch->release();
    EventDispatcherTest::TearDown();
  }

  // Any touch other than _touches[0] is named "t1".
  std::string name(Touch* touch) const { return touch == _touches[0] ? "t0" : "t1"; }

  // Claims the touches for which claim answers true; journals every callback.
  EventListenerTouchOneByOne* oneByOne(const std::string& who, bool swallow,
                                       std::function<bool(Touch*)> claim) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(swallow);
    listener->onTouchBegan = [this, who, claim](Touch* t, kite::Event*) {
      _journal.push_back(who + " began " + name(t));
      // The claim result becomes onTouchBegan's return value; true makes this listener a claimer
      // of the touch.
      return claim(t);
    };
    listener->onTouchMoved = [this, who](Touch* t, kite::Event*) {
      _journal.push_back(who + " moved " + name(t));
    };
    listener->onTouchEnded = [this, who](Touch* t, kite::Event*) {
      _journal.push_back(who + " ended " + name(t));
    };
    return listener;
  }

  // Only began and moved are recorded, so ended events never show up as "all" lines.
  EventListenerTouchAllAtOnce* allAtOnce() {
    auto* listener = EventListenerTouchAllAtOnce::create();
    auto record = [this](const char* phase) {
      return [this, phase](const std::vector<Touch*>& touches, kite::Event*) {
        std::string line = std::string("all ") + phase;
        for (Touch* t : touches) line += " " + name(t);
        _journal.push_back(line);
      };
    };
    listener->onTouchesBegan = record("began");
    listener->onTouchesMoved = record("moved");
    return listener;
  }

  void dispatchTouches(EventTouch::EventCode code, std::vector<Touch*> touches) {
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    _dispatcher->dispatchEvent(&event);
  }

  Touch* _touches[2] = {};
};

TEST_F(TouchDispatchTest, SwallowedTouchIsHiddenFromLaterListenersAndFromAllAtOnce) {
  // Runs with and without the all-at-once listener. Listeners of both touch types are removed at
  // the end of each pass so passes don't overlap.
  for (bool withAllAtOnce : {true, false}) {
    _dispatcher->addEventListenerWithFixedPriority(
        oneByOne("A", true, [this](Touch* t) { return t == _touches[0]; }), 1);
    _dispatcher->addEventListenerWithFixedPriority(
        oneByOne("B", false, [](Touch*) { return false; }), 2);
    if (withAllAtOnce) _dispatcher->addEventListenerWithFixedPriority(allAtOnce(), 3);

    dispatchTouches(EventTouch::EventCode::BEGAN, {_touches[0], _touches[1]});
    // A claims and swallows t0, so B and the all-at-once listener see only t1. A is still asked
    // about t1 and declines.
    Journal expected = {"A began t0", "A began t1", "B began t1"};
    if (withAllAtOnce) expected.push_back("all began t1");
    EXPECT_EQ(takeJournal(), expected) << withAllAtOnce;

    dispatchTouches(EventTouch::EventCode::ENDED, {_touches[0], _touches[1]});
    // Only A claimed a touch, so only A hears an end, and only for t0.
    EXPECT_EQ(takeJournal(), Journal{"A ended t0"}) << withAllAtOnce;
    _dispatcher->removeEventListenersForType(EventListener::Type::TOUCH_ONE_BY_ONE);
    _dispatcher->removeEventListenersForType(EventListener::Type::TOUCH_ALL_AT_ONCE);
  }
}

TEST_F(TouchDispatchTest, MovesAndEndsGoOnlyToClaimersUntilTheTouchEnds) {
  // A claims every touch without swallowing, so B and the all-at-once listener still see the
  // began.
  EventListenerTouchOneByOne* a = oneByOne("A", false, [](Touch*) { return true; });
  _dispatcher->addEventListenerWithFixedPriority(a, 1);
  _dispatcher->addEventListenerWithFixedPriority(oneByOne("B", false, [](Touch*) { return false; }),
                                                 2);
  _dispatcher->addEventListenerWithFixedPriority(allAtOnce(), 3);

  dispatchTouches(EventTouch::EventCode::BEGAN, {_touches[0]});
  EXPECT_EQ(takeJournal(), (Journal{"A began t0", "B began t0", "all began t0"}));
  EXPECT_EQ(a->getClaimedTouches(), std::vector<Touch*>{_touches[0]});

  dispatchTouches(EventTouch::EventCode::MOVED, {_touches[0]});
  EXPECT_EQ(takeJournal(), (Journal{"A moved t0", "all moved t0"}));

  dispatchTouches(EventTouch::EventCode::ENDED, {_touches[0]});
  // Only claimers get ends, and the end releases A's claim.
  EXPECT_EQ(takeJournal(), Journal{"A ended t0"});
  EXPECT_TRUE(a->getClaimedTouches().empty());

  dispatchTouches(EventTouch::EventCode::MOVED, {_touches[0]});
  // With the claim gone, a later move reaches only the all-at-once listener.
  EXPECT_EQ(takeJournal(), Journal{"all moved t0"});
}

TEST_F(TouchDispatchTest, SceneGraphTouchListenersAreAskedTopMostFirst) {
  Scene* scene = Scene::create();
  Node* below = Node::create();
  Node* above = Node::create();
  scene->addChild(below);
  scene->addChild(above);
  runScene(scene);
  _dispatcher->addEventListenerWithSceneGraphPriority(
      oneByOne("below", true, [](Touch*) { return true; }), below);
  _dispatcher->addEventListenerWithSceneGraphPriority(
      oneByOne("above", true, [](Touch*) { return true; }), above);

  dispatchTouches(EventTouch::EventCode::BEGAN, {_touches[0]});
  EXPECT_EQ(takeJournal(), Journal{"above began t0"});
}

TEST_F(TouchDispatchTest, ListenerRemovedInsideATouchCallbackIsReleasedAfterTheDispatch) {
  EventListenerTouchOneByOne* a = oneByOne("A", false, [](Touch*) { return true; });
  a->retain();
  // This replaces the journaling callback, so A's began is not logged.
  a->onTouchBegan = [&](Touch*, kite::Event*) {
    _dispatcher->removeEventListener(a);
    return true;
  };
  _dispatcher->addEventListenerWithFixedPriority(a, 1);
  _dispatcher->addEventListenerWithFixedPriority(oneByOne("B", false, [](Touch*) { return false; }),
                                                 2);
  dispatchTouches(EventTouch::EventCode::BEGAN, {_touches[0]});
  // A unregisters itself inside the callback, so its true return is not recorded as a claim, and B
  // is still asked.
  EXPECT_TRUE(a->getClaimedTouches().empty());  // unregistered before the claim was noted
  EXPECT_EQ(takeJournal(), Journal{"B began t0"});
  // Draining the pool drops the autorelease reference. A remaining count of 1 (the test's retain)
  // shows the dispatcher released A after the dispatch.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(a->getReferenceCount(), 1u);
  a->release();
}

}  // namespace
