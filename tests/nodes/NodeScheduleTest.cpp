// The node's shortcuts to the director's scheduler and action manager.
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "kite/2d/actions/Action.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/base/Director.h"

namespace {

using kite::Node;
using test::CallLog;
using test::RecordingNode;

// A long timed action that counts its updates.
class CountingAction : public kite::ActionInterval {
 public:
  // The 1000-second duration keeps the action from finishing during any test. The tag defaults to
  // INVALID_TAG.
  static CountingAction* create(int tag = kite::Action::INVALID_TAG) {
    auto* action = new CountingAction();
    action->initWithDuration(1000);
    action->setTag(tag);
    action->autorelease();
    return action;
  }
  // Both clone and reverse return a fresh counter with the same tag; the update count is not
  // carried over.
  CountingAction* clone() const override { return create(getTag()); }
  CountingAction* reverse() const override { return create(getTag()); }
  // Every step is counted, whatever the elapsed time.
  void update(float) override { ++updates; }
  int updates = 0;
};

class NodeScheduleTest : public test::NodeTest {
 protected:
  // Every node made here writes to the fixture's shared log.
  RecordingNode* make(const std::string& name) { return RecordingNode::create(name, &log); }
};

// A scheduled update waits until the node runs. onExit pauses it, the next onEnter resumes it, and
// unscheduleUpdate ends it.
TEST_F(NodeScheduleTest, UpdatesOfANodeThatIsNotRunningWaitForOnEnter) {
  RecordingNode* node = make("node");
  node->scheduleUpdate();
  tick();
  EXPECT_EQ(node->updates, 0);
  node->onEnter();
  tick();
  EXPECT_EQ(node->updates, 1);
  node->onExit();
  tick();
  EXPECT_EQ(node->updates, 1);
  node->onEnter();
  tick();
  EXPECT_EQ(node->updates, 2);
  node->unscheduleUpdate();
  tick();
  EXPECT_EQ(node->updates, 2);
  node->onExit();
}

// A lower priority runs first; plain scheduleUpdate sorts between -5 and 5.
TEST_F(NodeScheduleTest, UpdatePrioritiesOrderTheCalls) {
  RecordingNode* late = make("late");
  RecordingNode* early = make("early");
  RecordingNode* middle = make("middle");
  for (RecordingNode* node : {late, early, middle}) {
    node->logUpdates = true;
    node->onEnter();
  }
  late->scheduleUpdateWithPriority(5);
  early->scheduleUpdateWithPriority(-5);
  middle->scheduleUpdate();
  log.clear();
  tick();
  EXPECT_EQ(log, (CallLog{"early update", "middle update", "late update"}));
  for (RecordingNode* node : {late, early, middle}) {
    node->onExit();
    // cleanup after onExit removes the schedules before the nodes are released.
    node->cleanup();
  }
}

// The arguments are (selector, interval, repeat, delay).
TEST_F(NodeScheduleTest, SelectorTimersFollowIntervalRepeatAndDelay) {
  auto tickSelector = kite::scheduleSelector(&RecordingNode::tick);
  RecordingNode* everyFrame = make("everyFrame");
  RecordingNode* limited = make("limited");
  RecordingNode* delayed = make("delayed");
  for (RecordingNode* node : {everyFrame, limited, delayed}) node->onEnter();
  everyFrame->schedule(tickSelector);
  limited->schedule(tickSelector, 0, 2, 0);  // three calls in all
  delayed->schedule(tickSelector, 0.1f, kite::kRepeatForever, 0.5f);
  // 30 frames of 0.05 s make 1.5 s in total.
  for (int frame = 0; frame < 30; ++frame) tick(0.05f);
  // At least 29 of the 30 frames are expected to tick.
  EXPECT_GE(everyFrame->ticks, 29);
  EXPECT_EQ(limited->ticks, 3);
  // 1.5 s in all: first call after 0.5 s, then every 0.1 s.
  EXPECT_GE(delayed->ticks, 9);
  EXPECT_LE(delayed->ticks, 11);

  everyFrame->unschedule(nullptr);  // nothing
  const int before = everyFrame->ticks;
  tick();
  EXPECT_EQ(everyFrame->ticks, before + 1);
  everyFrame->unschedule(tickSelector);
  delayed->unscheduleAllSelectors();
  const int delayedBefore = delayed->ticks;
  // Five frames of 0.2 s, with every timer for the tick selector removed.
  for (int frame = 0; frame < 5; ++frame) tick(0.2f);
  EXPECT_EQ(everyFrame->ticks, before + 1);
  EXPECT_EQ(delayed->ticks, delayedBefore);
  for (RecordingNode* node : {everyFrame, limited, delayed}) node->onExit();
}

// Scheduling again with a new handler unregisters the previous one with the engine. A tick sends
// one schedule event with the handler and the elapsed time, and it still counts as a native
// update.
TEST_F(NodeScheduleTest, TheLuaUpdateHandlerGetsScheduleEvents) {
  test::RecordingScriptEngine* engine = installScriptEngine();
  RecordingNode* node = make("node");
  node->onEnter();
  node->scheduleUpdateWithPriorityLua(11, 0);
  node->scheduleUpdateWithPriorityLua(12, 0);
  EXPECT_EQ(engine->removedHandlers, std::vector<int>{11});
  EXPECT_EQ(node->getScriptHandler(), 12);
  tick(0.25f);
  ASSERT_EQ(engine->scheduleEvents.size(), 1u);
  EXPECT_EQ(engine->scheduleEvents[0].first, 12);
  EXPECT_FLOAT_EQ(engine->scheduleEvents[0].second, 0.25f);
  EXPECT_EQ(node->updates, 1);

  node->unscheduleUpdate();
  EXPECT_EQ(engine->removedHandlers, (std::vector<int>{11, 12}));
  // unscheduleUpdate unregisters handler 12 and sets the stored handler back to 0.
  EXPECT_EQ(node->getScriptHandler(), 0);
  tick();
  EXPECT_EQ(engine->scheduleEvents.size(), 1u);
  node->onExit();
}

// An action run on a node that is not running is counted and can be found by tag, but it is paused
// until onEnter. onExit pauses it again.
TEST_F(NodeScheduleTest, ActionsOfANodeThatIsNotRunningStartPaused) {
  RecordingNode* node = make("node");
  CountingAction* action = CountingAction::create(3);
  EXPECT_EQ(node->runAction(action), action);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1);
  EXPECT_EQ(node->getActionByTag(3), action);
  tick();
  EXPECT_EQ(action->updates, 0);

  node->onEnter();
  tick();
  tick();
  EXPECT_EQ(action->updates, 2);
  node->onExit();
  tick();
  EXPECT_EQ(action->updates, 2);
  node->onEnter();
  tick();
  EXPECT_EQ(action->updates, 3);

  // Stopping by tag removes the paused-then-resumed action, leaving none.
  node->stopActionByTag(3);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0);
  CountingAction* second = CountingAction::create();
  CountingAction* third = CountingAction::create();
  node->runAction(second);
  node->runAction(third);
  // Only the given action stops; third keeps running.
  node->stopAction(second);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1);
  node->stopAllActions();
  EXPECT_EQ(node->getNumberOfRunningActions(), 0);
  node->onExit();
}

// removeChild with cleanup drops updates, selector timers and actions. Adding the node again does
// not bring any of them back.
TEST_F(NodeScheduleTest, CleanupStopsActionsAndSchedules) {
  RecordingNode* parent = make("parent");
  RecordingNode* node = make("node");
  parent->addChild(node);
  parent->onEnter();
  node->scheduleUpdate();
  node->schedule(kite::scheduleSelector(&RecordingNode::tick));
  node->runAction(CountingAction::create());
  tick();
  parent->removeChild(node);  // cleans up
  parent->addChild(node);
  const int updates = node->updates;
  const int ticks = node->ticks;
  tick();
  EXPECT_EQ(node->updates, updates);
  EXPECT_EQ(node->ticks, ticks);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0);
  parent->onExit();
}

// A node that dies while running, scheduled and holding a selector timer must leave nothing that a
// later tick could call.
TEST_F(NodeScheduleTest, ANodeDroppedWithoutCleanupLeavesNoScheduleBehind) {
  {
    kite::AutoreleasePool inner("inner");
    RecordingNode* node = make("node");
    node->onEnter();
    node->scheduleUpdate();
    node->schedule(kite::scheduleSelector(&RecordingNode::tick));
    node->runAction(CountingAction::create());
    node->stopAllActions();  // the action manager holds its targets; let it go
  }                          // the node dies here, running and scheduled
  tick();                    // must not call into the dead node
}

// setScheduler takes the update off the old scheduler without moving it, so it must be scheduled
// again on the new one. setActionManager likewise leaves the running action behind.
TEST_F(NodeScheduleTest, ServiceSettersDetachFromTheOldService) {
  RecordingNode* node = make("node");
  node->onEnter();
  node->scheduleUpdate();
  auto* own = new kite::Scheduler();
  node->setScheduler(own);
  EXPECT_EQ(node->getScheduler(), own);
  tick();
  EXPECT_EQ(node->updates, 0);  // gone from the director's scheduler
  node->scheduleUpdate();
  own->update(0.1f);
  EXPECT_EQ(node->updates, 1);

  auto* manager = new kite::ActionManager();
  node->runAction(CountingAction::create());
  node->setActionManager(manager);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0);
  node->onExit();
  // The director's services are restored before the private ones are released, so the node no
  // longer refers to them.
  node->setScheduler(kite::Director::getInstance()->getScheduler());
  node->setActionManager(kite::Director::getInstance()->getActionManager());
  // These balance the two new calls above.
  own->release();
  manager->release();
}

}  // namespace
