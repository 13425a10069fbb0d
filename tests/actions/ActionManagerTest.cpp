/*
 * Tests action timing and the action manager using probe actions. The probes record their updates,
 * steps, `isDone` calls and `stop` calls, and can run hooks inside `step` or `stop` that change
 * the manager in the middle of a pass. Each fixture test owns a manager and two retained nodes and
 * steps frames by hand. TearDown releases them and clears the autorelease pool, which frees the
 * autoreleased actions.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/actions/Action.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"

using kite::Action;
using kite::ActionInstant;
using kite::ActionInterval;
using kite::ActionManager;
using kite::Node;

namespace {

// A timed action that records its calls and can run a hook inside its own step.
class ProbeAction : public ActionInterval {
 public:
  static ProbeAction* create(float duration, std::vector<std::string>* journal = nullptr,
                             const char* name = "") {
    // Autoreleased, so until the pool is cleared the pool holds one reference; the manager adds
    // its own when the action is added.
    auto* action = new ProbeAction();
    action->initWithDuration(duration);
    action->_journal = journal;
    action->_name = name;
    action->autorelease();
    return action;
  }

  // Lets a test observe the moment the last reference is released.
  ~ProbeAction() override {
    if (_destroyed) *_destroyed = true;
  }

  ProbeAction* clone() const override { return create(_duration, _journal, _name); }
  ProbeAction* reverse() const override { return clone(); }

  void step(float dt) override {
    // The base step runs first, so `updates` already holds this step's value when the journal
    // entry and the hook run.
    ActionInterval::step(dt);
    if (_journal) _journal->push_back(std::string(_name) + ".step");
    // The hook runs after this step's update is recorded, which the test of an action added while
    // another finishes depends on.
    if (onStep) onStep(this);
  }
  void update(float t) override { updates.push_back(t); }
  bool isDone() const override {
    // Counted in a const method, hence `mutable`.
    ++isDoneCalls;
    return ActionInterval::isDone();
  }
  void stop() override {
    ++stopCalls;
    ActionInterval::stop();
    // The hook runs after the base stop, so a hook that removes the action acts on an already
    // stopped action.
    if (onStop) onStop(this);
  }

  std::vector<float> updates;
  mutable int isDoneCalls = 0;
  int stopCalls = 0;
  std::function<void(ProbeAction*)> onStep;
  std::function<void(ProbeAction*)> onStop;
  bool* _destroyed = nullptr;

 private:
  std::vector<std::string>* _journal = nullptr;
  const char* _name = "";
};

class ProbeInstant : public ActionInstant {
 public:
  static ProbeInstant* create() {
    auto* action = new ProbeInstant();
    action->autorelease();
    return action;
  }
  ProbeInstant* clone() const override { return create(); }
  ProbeInstant* reverse() const override { return create(); }
  void update(float t) override { updates.push_back(t); }
  std::vector<float> updates;
};

class ActionManagerTest : public ::testing::Test {
 protected:
  // Both nodes are retained because `Node::create` autoreleases them, and TearDown clears the
  // pool.
  void SetUp() override {
    _manager = new ActionManager();
    _node = Node::create();
    _node->retain();
    _other = Node::create();
    _other->retain();
  }

  void TearDown() override {
    _manager->release();
    _node->release();
    _other->release();
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
  }

  ActionManager* _manager = nullptr;
  Node* _node = nullptr;
  Node* _other = nullptr;
};

TEST(ActionTimingTest, DescriptionHasTagAndNoClosingBracket) {
  ProbeAction* action = ProbeAction::create(1);
  action->setTag(7);
  // The expected text deliberately ends without a closing bracket.
  EXPECT_EQ(action->description(), "<Action | Tag = 7");
  EXPECT_EQ(ProbeAction::create(1)->getTag(), Action::INVALID_TAG);
}

TEST(ActionTimingTest, DurationsOfZeroOrLessBecomeEpsilon) {
  // Negative zero is included because it compares equal to zero but has a different sign bit.
  for (float duration : {0.0f, -0.0f, -2.0f}) {
    EXPECT_EQ(ProbeAction::create(duration)->getDuration(), FLT_EPSILON) << duration;
    ProbeAction* action = ProbeAction::create(1);
    action->setDuration(duration);
    EXPECT_EQ(action->getDuration(), FLT_EPSILON) << duration;
  }
}

TEST_F(ActionManagerTest, IntervalActionUpdatesAtElapsedShareAndIsStoppedAndRemovedWhenDone) {
  ProbeAction* action = ProbeAction::create(1);
  const unsigned int nodeRefs = _node->getReferenceCount();
  _manager->addAction(action, _node, false);
  EXPECT_EQ(action->getTarget(), _node);
  EXPECT_EQ(_node->getReferenceCount(), nodeRefs + 1);

  // The first step reports 0, then each 0.25 s adds a quarter: 0, 0.25, 0.5, 0.75, 1. The fifth
  // frame reaches 1, and the action is stopped and removed.
  for (int frame = 0; frame < 5; ++frame) _manager->update(0.25f);

  EXPECT_EQ(action->updates, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
  EXPECT_EQ(action->stopCalls, 1);
  EXPECT_EQ(action->getTarget(), nullptr);
  EXPECT_EQ(action->getOriginalTarget(), _node);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 0);
  EXPECT_EQ(_node->getReferenceCount(), nodeRefs);
}

TEST_F(ActionManagerTest, ZeroAndNegativeDurationsUpdateAtZeroThenExactlyOnceAtOne) {
  struct Case {
    const char* name;
    std::function<ProbeAction*()> make;
  };
  const std::vector<Case> cases = {
      {"created with 0", [] { return ProbeAction::create(0); }},
      {"created negative", [] { return ProbeAction::create(-1); }},
      {"set to 0 later",
       [] {
         ProbeAction* a = ProbeAction::create(3);
         a->setDuration(0);
         return a;
       }},
  };
  for (const Case& c : cases) {
    ProbeAction* action = c.make();
    _manager->addAction(action, _node, false);
    // The duration is FLT_EPSILON, so the first step reports 0 and the action keeps running. The
    // next 0.1 s step reaches the clamped 1 and the action is removed, so the third frame adds
    // nothing.
    _manager->update(0.1f);
    EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 1) << c.name;
    _manager->update(0.1f);
    _manager->update(0.1f);
    EXPECT_EQ(action->updates, (std::vector<float>{0, 1})) << c.name;
    EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 0) << c.name;
  }
}

TEST_F(ActionManagerTest, InstantActionUpdatesAtOneOnItsFirstStep) {
  ProbeInstant* action = ProbeInstant::create();
  _manager->addAction(action, _node, false);
  // Adding an action does not update it; the first update comes from the first frame.
  EXPECT_TRUE(action->updates.empty());
  _manager->update(0.5f);
  EXPECT_EQ(action->updates, (std::vector<float>{1}));
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 0);
}

TEST_F(ActionManagerTest, ActionRemovingItselfIsReleasedWithoutStopAndTheNextOneStillSteps) {
  bool destroyed = false;
  std::vector<std::string> journal;
  {
    auto* self = ProbeAction::create(1, &journal, "self");
    self->_destroyed = &destroyed;
    self->onStep = [this](ProbeAction* a) { _manager->removeAction(a); };
    _manager->addAction(self, _node, false);
    _manager->addAction(ProbeAction::create(1, &journal, "next"), _node, false);
    // After the pool is cleared, the manager holds the only reference, so removing the action
    // inside its own step destroys it during the pass.
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(destroyed);

    _manager->update(0.1f);
    EXPECT_TRUE(destroyed);
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"self.step", "next.step"}));
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 1);
}

TEST_F(ActionManagerTest, RemovedActionGetsNeitherIsDoneNorStop) {
  ProbeAction* self = ProbeAction::create(0);
  self->retain();
  self->onStep = [this](ProbeAction* a) { _manager->removeAction(a); };
  _manager->addAction(self, _node, false);
  _manager->update(0.1f);
  EXPECT_EQ(self->isDoneCalls, 0);
  EXPECT_EQ(self->stopCalls, 0);
  // The action is still in the pool here because the pool was not cleared.
  EXPECT_EQ(self->getReferenceCount(), 2u);  // ours and the autorelease pool's
  self->release();
}

TEST_F(ActionManagerTest, StopAllActionsOfOwnNodeInsideStepEndsThePassAndReleasesTheNode) {
  std::vector<std::string> journal;
  ProbeAction* first = ProbeAction::create(1, &journal, "first");
  ProbeAction* second = ProbeAction::create(1, &journal, "second");
  first->onStep = [this](ProbeAction*) { _manager->removeAllActionsFromTarget(_node); };
  const unsigned int nodeRefs = _node->getReferenceCount();
  _manager->addAction(first, _node, false);
  _manager->addAction(second, _node, false);

  _manager->update(0.1f);

  // Removing every action of the node being stepped ends that node's part of the pass, so "second"
  // never steps and neither action is stopped.
  EXPECT_EQ(journal, (std::vector<std::string>{"first.step"}));
  EXPECT_EQ(first->stopCalls + second->stopCalls, 0);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 0);
  EXPECT_EQ(_node->getReferenceCount(), nodeRefs);
  // The node still runs actions afterwards.
  _manager->addAction(ProbeAction::create(1), _node, false);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 1);
}

TEST_F(ActionManagerTest, ActionAddedToOwnNodeWhileTheLastOneFinishesRunsInTheSamePass) {
  ProbeAction* follower = ProbeAction::create(1);
  ProbeAction* finishing = ProbeAction::create(0);
  finishing->onStep = [&](ProbeAction* a) {
    // The duration is epsilon, so the second frame reports 1, and only then is the follower added.
    // The follower is started and stepped in the same pass, so it reports 0.
    if (a->updates.back() == 1) _manager->addAction(follower, _node, false);
  };
  _manager->addAction(finishing, _node, false);
  _manager->update(0.1f);
  _manager->update(0.1f);

  EXPECT_EQ(finishing->stopCalls, 1);
  EXPECT_EQ(follower->updates, (std::vector<float>{0}));
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 1);
  _manager->update(0.5f);
  EXPECT_EQ(follower->updates, (std::vector<float>{0, 0.5f}));
}

TEST_F(ActionManagerTest, StopThatRemovesTheFinishedActionDoesNotLeakIt) {
  bool destroyed = false;
  ProbeAction* action = ProbeAction::create(0);
  action->_destroyed = &destroyed;
  action->onStop = [this](ProbeAction* a) { _manager->removeAction(a); };
  _manager->addAction(action, _node, false);
  // The pool is cleared, so the destroyed flag shows the action was released once after a removal
  // made from within its own stop.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  _manager->update(0.1f);
  _manager->update(0.1f);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 0);
}

TEST_F(ActionManagerTest, TargetsAddedDuringAPassAreSteppedInItVisitedOnesWaitForTheNextFrame) {
  ProbeAction* late = ProbeAction::create(1);
  ProbeAction* forEarlier = ProbeAction::create(1);
  ProbeAction* first = ProbeAction::create(5);
  bool added = false;
  first->onStep = [&](ProbeAction*) {
    if (added) return;
    added = true;
    _manager->addAction(late, _other, false);  // new entry, at the end of the table
  };
  ProbeAction* otherFirst = ProbeAction::create(5);
  _manager->addAction(first, _node, false);

  // The new entry for `_other` goes after the entry for `_node`, so `late` steps in the same pass
  // and reports 0.
  _manager->update(0.1f);
  EXPECT_EQ(late->updates, (std::vector<float>{0}));

  // An action given to an entry already visited in this pass waits.
  first->onStep = [&](ProbeAction*) {};
  otherFirst->onStep = [&](ProbeAction*) {
    // The null-target check adds `forEarlier` only once. Its entry for `_node` was already visited
    // in this pass, so the action first steps on the next frame.
    if (forEarlier->getTarget() == nullptr) _manager->addAction(forEarlier, _node, false);
  };
  _manager->addAction(otherFirst, _other, false);
  _manager->update(0.1f);
  EXPECT_TRUE(forEarlier->updates.empty());
  _manager->update(0.1f);
  EXPECT_EQ(forEarlier->updates, (std::vector<float>{0}));
}

TEST_F(ActionManagerTest, StepMayDeleteAnotherTargetsEntryMidPass) {
  // `third` is not retained by the test; the manager keeps it alive while actions run on it, until
  // `removeAllActions`.
  Node* third = Node::create();
  std::vector<std::string> journal;
  ProbeAction* killer = ProbeAction::create(1, &journal, "killer");
  killer->onStep = [&](ProbeAction*) { _manager->removeAllActionsFromTarget(_other); };
  _manager->addAction(killer, _node, false);
  _manager->addAction(ProbeAction::create(1, &journal, "victim"), _other, false);
  _manager->addAction(ProbeAction::create(1, &journal, "third"), third, false);

  _manager->update(0.1f);

  // The victim's entry is deleted before its turn, and the pass still reaches `third`.
  EXPECT_EQ(journal, (std::vector<std::string>{"killer.step", "third.step"}));
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_other), 0);
  _manager->removeAllActions();
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 0);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(third), 0);
}

TEST_F(ActionManagerTest, PausedFlagIsTakenOnlyByANewEntry) {
  ProbeAction* paused = ProbeAction::create(1);
  // The action is started at once even though its entry is paused.
  _manager->addAction(paused, _node, true);
  EXPECT_EQ(paused->getTarget(), _node);  // started at once
  _manager->update(0.1f);
  EXPECT_TRUE(paused->updates.empty());

  ProbeAction* addedUnpaused = ProbeAction::create(1);
  // Adding an unpaused action to an existing paused entry leaves that entry paused.
  _manager->addAction(addedUnpaused, _node, false);
  _manager->update(0.1f);
  EXPECT_TRUE(addedUnpaused->updates.empty());

  _manager->resumeTarget(_node);
  _manager->update(0.1f);
  EXPECT_EQ(paused->updates, (std::vector<float>{0}));
  EXPECT_EQ(addedUnpaused->updates, (std::vector<float>{0}));
}

TEST_F(ActionManagerTest, PauseAllRunningActionsReturnsOnlyTargetsItPaused) {
  _manager->addAction(ProbeAction::create(1), _node, true);
  ProbeAction* running = ProbeAction::create(1);
  _manager->addAction(running, _other, false);

  kite::Vector<Node*> paused = _manager->pauseAllRunningActions();
  // `_node` was already paused, so only `_other` is returned; resuming that list therefore leaves
  // `_node` paused.
  ASSERT_EQ(paused.size(), 1);
  EXPECT_EQ(paused.at(0), _other);
  _manager->update(0.1f);
  EXPECT_TRUE(running->updates.empty());

  _manager->resumeTargets(paused);
  _manager->update(0.1f);
  EXPECT_EQ(running->updates.size(), 1u);
  ProbeAction* stillPaused = ProbeAction::create(1);
  _manager->addAction(stillPaused, _node, false);
  _manager->update(0.1f);
  EXPECT_TRUE(stillPaused->updates.empty());
}

TEST_F(ActionManagerTest, TagLookupsAndRemovalByTag) {
  ProbeAction* a = ProbeAction::create(1);
  ProbeAction* b = ProbeAction::create(1);
  ProbeAction* c = ProbeAction::create(1);
  for (ProbeAction* action : {a, b, c}) action->setTag(4);
  _manager->addAction(a, _node, false);
  _manager->addAction(b, _node, false);
  _manager->addAction(c, _node, false);
  // a now claims another original target: it is found by tag but not removed by tag.
  a->setOriginalTarget(_other);

  EXPECT_EQ(_manager->getActionByTag(4, _node), a);
  EXPECT_EQ(_manager->getActionByTag(5, _node), nullptr);
  EXPECT_EQ(_manager->getActionByTag(4, _other), nullptr);

  _manager->removeActionByTag(4, _node);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 2);
  EXPECT_EQ(_manager->getActionByTag(4, _node), a);
  a->setOriginalTarget(_node);
  _manager->removeActionByTag(4, _node);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 1);
  EXPECT_EQ(_manager->getActionByTag(4, _node), c);
}

TEST_F(ActionManagerTest, NullAndUnknownArgumentsDoNothing) {
  // None of these calls creates an entry, so pausing and resuming an unknown node leaves the count
  // at 0.
  _manager->removeAction(nullptr);
  _manager->removeAllActionsFromTarget(nullptr);
  _manager->removeAction(ProbeAction::create(1));
  _manager->removeActionByTag(1, _node);
  _manager->pauseTarget(_node);
  _manager->resumeTarget(_node);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 0);
  EXPECT_EQ(_manager->getActionByTag(1, _node), nullptr);
}

TEST_F(ActionManagerTest, SpeedScalesTheInnerActionsTime) {
  ProbeAction* inner = ProbeAction::create(1);
  kite::Speed* speed = kite::Speed::create(inner, 2);
  _manager->addAction(speed, _node, false);
  // Speed 2 turns each 0.25 s frame into 0.5 for the inner action, so after its starting 0 it
  // reports 0.5, then 1, then stops.
  _manager->update(0.1f);  // first step: the inner action starts at 0
  _manager->update(0.25f);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 1);
  _manager->update(0.25f);
  EXPECT_EQ(inner->updates, (std::vector<float>{0, 0.5f, 1}));
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(_node), 0);
  EXPECT_EQ(inner->stopCalls, 1);

  // The clone keeps the speed but holds its own copy of the inner action.
  kite::Speed* copy = speed->clone();
  EXPECT_EQ(copy->getSpeed(), 2);
  EXPECT_NE(copy->getInnerAction(), inner);
}

TEST(ActionManagerSchedulingTest, DirectorStepsTheManagerBeforeEveryOtherUpdate) {
  kite::Director* director = kite::Director::getInstance();
  Node* node = Node::create();
  ProbeAction* action = ProbeAction::create(1);
  std::vector<size_t> seenUpdates;
  int key = 0;
  director->getScheduler()->schedulePerFrame(
      [&](float) { seenUpdates.push_back(action->updates.size()); }, &key, INT_MIN + 1, false);
  director->getActionManager()->addAction(action, node, false);

  director->getScheduler()->update(0.5f);
  director->getScheduler()->update(0.5f);

  EXPECT_EQ(seenUpdates, (std::vector<size_t>{1, 2}));
  director->getScheduler()->unscheduleUpdate(&key);
  director->getActionManager()->removeAllActionsFromTarget(node);
}

}  // namespace
