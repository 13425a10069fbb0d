// Script timers through a recording script engine, and the rules for their entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/Scheduler.h"
#include "kite/base/ScriptSupport.h"

namespace {

using kite::Scheduler;

// One schedule event the engine received: the handler and the elapsed time sent with it. The
// defaulted == lets whole vectors be compared with EXPECT_EQ.
struct ScheduleEvent {
  int handler;
  float elapsed;
  bool operator==(const ScheduleEvent&) const = default;
};

// Records the schedule events it is sent and the handlers it is told to free.
struct RecordingEngine : kite::ScriptEngineProtocol {
  int getScriptType() override { return kite::kScriptTypeLua; }
  void removeScriptObjectByObject(kite::Ref*) override {}
  void removeScriptHandler(int handler) override { removedHandlers.push_back(handler); }
  int reallocateScriptHandler(int handler) override { return handler; }
  int executeString(const char*) override { return 0; }
  int executeScriptFile(const char*) override { return 0; }
  int executeGlobalFunction(const char*) override { return 0; }
  // Checks that each event is a schedule event with no node, records it, then calls onEvent so a
  // test can act from inside a script timer's firing.
  int sendEvent(kite::ScriptEvent* event) override {
    EXPECT_EQ(event->type, kite::kScheduleEvent);
    auto* data = static_cast<kite::SchedulerScriptData*>(event->data);
    EXPECT_EQ(data->node, nullptr);
    events.push_back({data->handler, data->elapse});
    if (onEvent) onEvent(data->handler);
    return 0;
  }
  bool handleAssert(const char*) override { return false; }
  bool parseConfig(ConfigType, const char*) override { return false; }

  std::vector<ScheduleEvent> events;
  std::vector<int> removedHandlers;
  std::function<void(int)> onEvent;
};

class ScriptTimerTest : public ::testing::Test {
 protected:
  // The recording engine is installed before any test body runs; TearDown releases the scheduler
  // and clears the pool before removing the engine.
  void SetUp() override {
    engine = new RecordingEngine();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  }
  void TearDown() override {
    scheduler->release();
    pool.clear();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  }

  kite::AutoreleasePool pool{"script timer test"};
  Scheduler* scheduler = new Scheduler();
  RecordingEngine* engine = nullptr;
};

// Interval 0.5 at 0.25 per update: update 1 starts the clock and the timer fires at 3, 5 and 7
// with 0.5 each. Once unscheduled it sends no more events, and handler 7 is freed exactly once,
// during the updates that follow.
TEST_F(ScriptTimerTest, FiresAtItsIntervalUntilUnscheduledThenFreesTheHandlerOnce) {
  unsigned int id = scheduler->scheduleScriptFunc(7, 0.5f, false);
  pool.clear();  // the scheduler now holds the only reference
  for (int i = 0; i < 7; ++i) scheduler->update(0.25f);
  // Started at update 1, fires at 3, 5 and 7 with the accumulated time; never stops by itself.
  EXPECT_EQ(engine->events, (std::vector<ScheduleEvent>{{7, 0.5f}, {7, 0.5f}, {7, 0.5f}}));

  scheduler->unscheduleScriptEntry(id + 1000);  // unknown: nothing changes
  scheduler->unscheduleScriptEntry(id);
  EXPECT_TRUE(engine->removedHandlers.empty());  // leaves only at the next update
  for (int i = 0; i < 4; ++i) scheduler->update(0.25f);
  EXPECT_EQ(engine->events.size(), 3u);
  EXPECT_EQ(engine->removedHandlers, std::vector<int>{7});
}

TEST_F(ScriptTimerTest, PausedEntriesNeverFireAndTimeScaleApplies) {
  scheduler->scheduleScriptFunc(3, 0, true);
  scheduler->scheduleScriptFunc(4, 0, false);
  scheduler->setTimeScale(0.5f);
  for (int i = 0; i < 3; ++i) scheduler->update(0.5f);
  EXPECT_EQ(engine->events, (std::vector<ScheduleEvent>{{4, 0.25f}, {4, 0.25f}}));
}

// Unlike unscheduleScriptEntry, unscheduleAll frees the handlers at once, in the order their
// entries were scheduled.
TEST_F(ScriptTimerTest, UnscheduleAllReleasesEveryEntry) {
  scheduler->scheduleScriptFunc(11, 0, false);
  scheduler->scheduleScriptFunc(12, 0, false);
  pool.clear();
  scheduler->unscheduleAll();
  EXPECT_EQ(engine->removedHandlers, (std::vector<int>{11, 12}));
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  EXPECT_TRUE(engine->events.empty());
}

// When 22 fires in update 2 it removes 21, which has not fired yet, and adds 23, then clears
// onEvent so this happens only once.
TEST_F(ScriptTimerTest, ScriptFunctionsMayScheduleAndUnscheduleWhileTheirTimerRuns) {
  const unsigned int first = scheduler->scheduleScriptFunc(21, 0, false);
  scheduler->scheduleScriptFunc(22, 0, false);
  pool.clear();
  engine->onEvent = [this, first](int handler) {
    if (handler != 22) return;
    scheduler->unscheduleScriptEntry(first);
    scheduler->scheduleScriptFunc(23, 0, false);
    engine->onEvent = nullptr;
  };
  scheduler->update(0.1f);
  scheduler->update(0.1f);  // entries are walked from the last: 22 fires and stops 21
  EXPECT_EQ(engine->events, (std::vector<ScheduleEvent>{{22, 0.1f}}));
  EXPECT_EQ(engine->removedHandlers, std::vector<int>{21});
  scheduler->update(0.1f);  // 23 joined after the walk: it starts its clock now
  scheduler->update(0.1f);
  EXPECT_EQ(engine->events,
            (std::vector<ScheduleEvent>{{22, 0.1f}, {22, 0.1f}, {23, 0.1f}, {22, 0.1f}}));
}

TEST_F(ScriptTimerTest, ScriptFunctionMayStopEverythingFromItsOwnTimer) {
  scheduler->scheduleScriptFunc(31, 0, false);
  scheduler->scheduleScriptFunc(32, 0, false);
  scheduler->scheduleScriptFunc(33, 0, false);
  pool.clear();
  engine->onEvent = [this](int) { scheduler->unscheduleAll(); };
  scheduler->update(0.1f);
  scheduler->update(0.1f);  // 33 fires first and stops all, its own entry included
  EXPECT_EQ(engine->events, (std::vector<ScheduleEvent>{{33, 0.1f}}));
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  EXPECT_EQ(engine->events.size(), 1u);
  std::vector<int> removed = engine->removedHandlers;
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<int>{31, 32, 33}));
}

// An entry with handler 0 sends no events, and unscheduling it frees no handler.
TEST_F(ScriptTimerTest, HandlerZeroSendsNothingAndFreesNothing) {
  unsigned int id = scheduler->scheduleScriptFunc(0, 0, false);
  pool.clear();
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  scheduler->unscheduleScriptEntry(id);
  scheduler->update(0.1f);
  EXPECT_TRUE(engine->events.empty());
  EXPECT_TRUE(engine->removedHandlers.empty());
}

// Both ids come from a counter shared by the process, so only a fresh child process can check that
// the first id is 1 and the next is 2.
TEST(ScriptTimerIds, EntryIdsCountFromOneInAFreshProcess) {
  // Run in a child process so that no earlier test has used the counter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kite::AutoreleasePool pool("ids");
        Scheduler* scheduler = new Scheduler();
        const unsigned int first = scheduler->scheduleScriptFunc(5, 1, false);
        const unsigned int second = scheduler->scheduleScriptFunc(6, 1, false);
        scheduler->release();
        std::exit(first == 1 && second == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
