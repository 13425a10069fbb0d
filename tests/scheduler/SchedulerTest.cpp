/*
 * Exercises the Scheduler's per-frame callbacks, selector timers and bulk unscheduling through a
 * fixture that makes a fresh Scheduler for each test and releases it in TearDown. Per-frame
 * callbacks append their names to calls, so order checks compare against a list of strings. Timer
 * selectors write into a Target whose vectors keep each elapsed value and, through its frame
 * pointer, the number of the update it fired in. Many tests change the schedule from inside a
 * running callback, to pin down what happens to entries added, removed or added again while an
 * update walks its lists.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/Scheduler.h"

namespace {

using kite::Ref;
using kite::Scheduler;
using kite::scheduleSelector;

// A scheduling target that records what it was called with.
struct Target : Ref {
  // Every selector call lands here: tick stores elapsed, tock stores its negation and third adds
  // 1000, so one vector shows which selector ran, in what order and with what time.
  std::vector<float> ticks;
  // Filled only when frame is set; it records the fixture's frame counter at each tick, which is
  // the number of the update the timer fired in.
  std::vector<int> tickFrames;
  std::vector<float> updates;
  // Runs after the tick is recorded, so a test can schedule or unschedule from inside the timer
  // walk and still see the call that did it.
  std::function<void(Target*)> onTick;
  int* frame = nullptr;

  void tick(float elapsed) {
    ticks.push_back(elapsed);
    if (frame) tickFrames.push_back(*frame);
    if (onTick) onTick(this);
  }
  void tock(float elapsed) { ticks.push_back(-elapsed); }
  void third(float elapsed) { ticks.push_back(1000 + elapsed); }
  // The method scheduleUpdate calls, which gets the time-scaled delta; it is kept apart from ticks
  // so per-frame and timer calls can be counted separately.
  void update(float dt) { updates.push_back(dt); }
};

// The pool member is declared before scheduler, so it is constructed before the Scheduler is
// created.
class SchedulerTest : public ::testing::Test {
 protected:
  // Drops the fixture's reference only; tests that make their own Scheduler release it themselves.
  void TearDown() override { scheduler->release(); }

  // A per-frame callback that appends name to calls.
  kite::UpdateCallback record(const std::string& name) {
    // name is captured by value, so each callback keeps its own copy after the argument is gone;
    // appends go to the fixture's calls through this.
    return [this, name](float) { calls.push_back(name); };
  }

  kite::AutoreleasePool pool{"scheduler test"};
  Scheduler* scheduler = new Scheduler();
  std::vector<std::string> calls;
  int frame = 0;
};

// Expected order: INT_MIN first, then ascending priority, with "-5a" before "-5b" because equal
// priorities keep insertion order.
TEST_F(SchedulerTest, PerFrameUpdatesRunByPriorityThenInsertionOrder) {
  // Each key is only a distinct address that identifies one per-frame entry.
  int keys[7];
  scheduler->schedulePerFrame(record("-5a"), &keys[0], -5, false);
  scheduler->schedulePerFrame(record("0"), &keys[1], 0, false);
  scheduler->schedulePerFrame(record("3"), &keys[2], 3, false);
  scheduler->schedulePerFrame(record("-5b"), &keys[3], -5, false);
  scheduler->schedulePerFrame(record("10"), &keys[4], 10, false);
  scheduler->schedulePerFrame(record("min"), &keys[5], INT_MIN, false);
  scheduler->schedulePerFrame(record("1"), &keys[6], 1, false);
  scheduler->update(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"min", "-5a", "-5b", "0", "1", "3", "10"}));
}

TEST_F(SchedulerTest, SchedulingATargetAgainKeepsItsEntry) {
  int first, second;
  scheduler->schedulePerFrame(record("first"), &first, 5, false);
  scheduler->schedulePerFrame(record("second"), &second, 0, false);
  // A second schedule for &first leaves the old entry as it was: "first" still runs at priority 5
  // after "second", and "replaced" never runs.
  scheduler->schedulePerFrame(record("replaced"), &first, -5, true);
  scheduler->update(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));
}

TEST_F(SchedulerTest, ScheduleUpdateCallsTheTargetsUpdateWithTheDelta) {
  Target target;
  scheduler->scheduleUpdate(&target, 0, false);
  scheduler->update(0.25f);
  scheduler->update(0.5f);
  EXPECT_EQ(target.updates, (std::vector<float>{0.25f, 0.5f}));
}

// Frames count from 1. triggerFrames are the updates in which tick fires, and elapsed holds the
// value tick receives at each firing, in order.
struct TimerCase {
  const char* name;
  float interval;
  unsigned int repeat;
  float delay;
  float dt;
  int frames;
  std::vector<int> triggerFrames;
  std::vector<float> elapsed;  // what the selector receives
};

TEST_F(SchedulerTest, TimersFireByIntervalRepeatAndDelay) {
  // Trace of "forever" (interval 0.5, dt 0.2): update 1 starts the clock, updates 2 to 4 add up to
  // 0.6, which reaches 0.5, so tick fires at 4 with 0.6 and the count restarts from zero; it fires
  // again at 7 and at 10.
  const std::vector<TimerCase> cases = {
      // The first update only starts the clock; the time beyond the interval is dropped.
      {"forever", 0.5f, kite::kRepeatForever, 0, 0.2f, 10, {4, 7, 10}, {0.6f, 0.6f, 0.6f}},
      {"every frame", 0, kite::kRepeatForever, 0, 0.25f, 4, {2, 3, 4}, {0.25f, 0.25f, 0.25f}},
      {"once", 0.5f, 0, 0, 0.25f, 8, {3}, {0.5f}},
      {"repeat with delay", 0.5f, 2, 1.0f, 0.5f, 8, {3, 4, 5}, {1.0f, 0.5f, 0.5f}},
      // The time beyond the delay carries over into the first interval.
      {"delay remainder", 1.0f, 1, 0.5f, 0.375f, 10, {3, 5}, {0.75f, 1.0f}},
      {"forever after delay",
       0.5f,
       kite::kRepeatForever,
       1.0f,
       0.5f,
       6,
       {3, 4, 5, 6},
       {1.0f, 0.5f, 0.5f, 0.5f}},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Target target;
    target.frame = &frame;
    frame = 0;
    // The same scheduler serves every case; unscheduleAllForTarget at the end of each pass removes
    // the timer before the loop's target goes out of scope.
    scheduler->schedule(scheduleSelector(&Target::tick), &target, c.interval, c.repeat, c.delay,
                        false);
    // frame is set before each update, so tickFrames holds the number of the update in which the
    // firing happened.
    for (frame = 1; frame <= c.frames; ++frame) scheduler->update(c.dt);
    // A repeat of n gives n + 1 firings. Trace of "delay remainder" (delay 0.5, interval 1, dt
    // 0.375): update 3 reaches 0.75, fires and carries 0.25 over; update 4 holds 0.625, update 5
    // reaches 1.0 and fires the second and last time.
    EXPECT_EQ(target.tickFrames, c.triggerFrames);
    ASSERT_EQ(target.ticks.size(), c.elapsed.size());
    // Compared as floats because sums such as three times 0.2 need not equal 0.6 exactly.
    for (size_t i = 0; i < c.elapsed.size(); ++i) EXPECT_FLOAT_EQ(target.ticks[i], c.elapsed[i]);
    scheduler->unscheduleAllForTarget(&target);
  }
}

// With interval 0 and repeat 0, tick fires once, on update 2, and the timer ends. The new timer
// with repeat 1 starts its clock on update 5 and fires on 6 and 7, giving three calls in all.
TEST_F(SchedulerTest, AFinishedTimerIsRemovedAndCanBeScheduledAgain) {
  Target target;
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 0, 0, 0, false);
  for (int i = 0; i < 4; ++i) scheduler->update(0.1f);
  EXPECT_EQ(target.ticks.size(), 1u);
  // Had the old timer stayed, this would only change its interval.
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 0, 1, 0, false);
  for (int i = 0; i < 4; ++i) scheduler->update(0.1f);
  EXPECT_EQ(target.ticks.size(), 3u);
}

// The second call keeps repeat 0, no delay and not paused, and takes only the 0.25 interval:
// update 1 starts the clock and update 2 reaches 0.25 and fires once. With the old interval of 1
// it would have fired at update 5.
TEST_F(SchedulerTest, ReschedulingASelectorOnlyChangesItsInterval) {
  Target target;
  target.frame = &frame;
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 1.0f, 0, 0, false);
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 0.25f, kite::kRepeatForever, 2.0f,
                      true);
  for (frame = 1; frame <= 8; ++frame) scheduler->update(0.25f);
  // Still once, without delay, not paused, at the new interval.
  EXPECT_EQ(target.tickFrames, std::vector<int>{2});
}

// At a time scale of 0.5, each 0.5 update becomes 0.25 for both kinds of client; the timer starts
// its clock on the first update and fires on the second with 0.25.
TEST_F(SchedulerTest, TimeScaleScalesEveryDelta) {
  Target target;
  scheduler->setTimeScale(0.5f);
  scheduler->scheduleUpdate(&target, 0, false);
  // This form takes only interval and paused; interval 0 fires on every update after the first.
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 0, false);
  scheduler->update(0.5f);
  scheduler->update(0.5f);
  EXPECT_EQ(target.updates, (std::vector<float>{0.25f, 0.25f}));
  EXPECT_EQ(target.ticks, std::vector<float>{0.25f});
}

// Update 2 runs while target is paused, so updates stays at one call and tick, which would have
// fired then, does not.
TEST_F(SchedulerTest, PausedTargetsKeepTheirScheduleUntilResumed) {
  Target target, other;
  scheduler->scheduleUpdate(&target, 0, false);
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 0, false);
  scheduler->update(0.1f);  // starts the timer's clock
  scheduler->pauseTarget(&target);
  scheduler->update(0.1f);
  EXPECT_EQ(target.updates.size(), 1u);
  EXPECT_TRUE(target.ticks.empty());
  // A new timer of a paused target joins its element and stays paused.
  scheduler->schedule(scheduleSelector(&Target::tock), &target, 0, false);
  scheduler->update(0.1f);
  EXPECT_TRUE(target.ticks.empty());
  scheduler->resumeTarget(&target);
  scheduler->update(0.1f);
  EXPECT_EQ(target.updates.size(), 2u);
  EXPECT_EQ(target.ticks.size(), 1u);  // tock only starts its clock now

  // Created paused: nothing until resumed.
  scheduler->scheduleUpdate(&other, 0, true);
  scheduler->schedule(scheduleSelector(&Target::tick), &other, 0, true);
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  EXPECT_TRUE(other.updates.empty());
  EXPECT_TRUE(other.ticks.empty());
  scheduler->resumeTarget(&other);
  scheduler->update(0.1f);
  EXPECT_EQ(other.updates.size(), 1u);
}

// None of the null or unknown calls removes tick, which fires only on update 2 (update 1 starts
// its clock), leaving one entry.
TEST_F(SchedulerTest, UnscheduleIgnoresNullAndUnknownTimers) {
  Target target;
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 0, false);
  scheduler->unschedule(nullptr, &target);
  scheduler->unschedule(scheduleSelector(&Target::tick), nullptr);
  scheduler->unschedule(scheduleSelector(&Target::tock), &target);
  scheduler->unscheduleAllForTarget(nullptr);
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  EXPECT_EQ(target.ticks.size(), 1u);
}

// The callback's captured copy becomes the token's only owner once token is reset, so watch
// expiring proves the callback was destroyed in the same update that unscheduled it. "later",
// added after it at the same priority, still runs in both updates.
TEST_F(SchedulerTest, TargetUnschedulingItselfFromItsUpdateIsFreedInTheSameUpdate) {
  int self, later;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  int selfCalls = 0;
  scheduler->schedulePerFrame(
      [this, &self, &selfCalls, token](float) {
        ++selfCalls;
        scheduler->unscheduleUpdate(&self);
      },
      &self, 0, false);
  token.reset();
  scheduler->schedulePerFrame(record("later"), &later, 0, false);
  scheduler->update(0.1f);
  EXPECT_EQ(selfCalls, 1);
  EXPECT_TRUE(watch.expired());  // the callback was destroyed with its entry
  scheduler->update(0.1f);
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"later", "later"}));
}

// first runs at priority -1 and removes second before the walk reaches it, so second is skipped
// that update while third still runs.
TEST_F(SchedulerTest, UnschedulingAnotherTargetDuringTheWalkSkipsIt) {
  int first, second, third;
  scheduler->schedulePerFrame(
      [this, &second](float) {
        calls.push_back("first");
        scheduler->unscheduleUpdate(&second);
      },
      &first, -1, false);
  scheduler->schedulePerFrame(record("second"), &second, 0, false);
  scheduler->schedulePerFrame(record("third"), &third, 1, false);
  scheduler->update(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
}

// Removing second and scheduling it again within one walk leaves the original callback running:
// "second" appears once per update and "ignored" never runs.
TEST_F(SchedulerTest, UnscheduledThenScheduledAgainDuringTheWalkStaysScheduled) {
  int first, second;
  scheduler->schedulePerFrame(
      [this, &second](float) {
        scheduler->unscheduleUpdate(&second);
        scheduler->schedulePerFrame(record("ignored"), &second, 0, false);
      },
      &first, 0, false);
  scheduler->schedulePerFrame(record("second"), &second, 0, false);
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "second"}));
}

// unscheduleAll called from first stops second, which has not yet run, and the timer, which never
// fires; the work queued for the main thread still runs once, at the end of the first update.
TEST_F(SchedulerTest, UnscheduleAllFromAnUpdateStopsEverythingButQueuedWork) {
  Target target;
  int first, second;
  scheduler->schedulePerFrame(
      [this](float) {
        calls.push_back("first");
        scheduler->unscheduleAll();
      },
      &first, 0, false);
  scheduler->schedulePerFrame(record("second"), &second, 1, false);
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 0, false);
  scheduler->performFunctionInMainThread([this] { calls.push_back("queued"); });
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "queued"}));
  EXPECT_TRUE(target.ticks.empty());
}

// During the walk, caller adds next at its own priority (it waits for the next update), far at a
// higher priority (it runs in this update) and behind at a lower one (already passed). In the
// second update all run in priority order, with next after caller because it was added later.
TEST_F(SchedulerTest, EntriesAddedDuringTheWalkRunOnlyWhenTheyLandAheadButNotNext) {
  int caller, next, far, behind, existing;
  scheduler->schedulePerFrame(record("behind-existing"), &existing, -10, false);
  scheduler->schedulePerFrame(
      [this, &next, &far, &behind](float) {
        calls.push_back("caller");
        scheduler->schedulePerFrame(record("next"), &next, 0, false);       // right after
        scheduler->schedulePerFrame(record("far"), &far, 5, false);         // a later list
        scheduler->schedulePerFrame(record("behind"), &behind, -5, false);  // walked already
      },
      &caller, 0, false);
  scheduler->update(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"behind-existing", "caller", "far"}));
  calls.clear();
  scheduler->update(0.1f);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"behind-existing", "behind", "caller", "next", "far"}));
}

// tick removes its own timer when it fires in update 2, and tock and third still fire in that
// update; update 3 adds only tock and third, giving five entries.
TEST_F(SchedulerTest, TimerUnschedulingItselfSurvivesAndTheOthersStillRun) {
  Target target;
  target.onTick = [this](Target* self) {
    scheduler->unschedule(scheduleSelector(&Target::tick), self);
  };
  scheduler->schedule(scheduleSelector(&Target::tick), &target, 0, false);
  scheduler->schedule(scheduleSelector(&Target::tock), &target, 0, false);
  scheduler->schedule(scheduleSelector(&Target::third), &target, 0, false);
  scheduler->update(0.25f);
  scheduler->update(0.25f);  // tick removes itself; tock and third must still run
  EXPECT_EQ(target.ticks, (std::vector<float>{0.25f, -0.25f, 1000.25f}));
  scheduler->update(0.25f);
  EXPECT_EQ(target.ticks.size(), 5u);
}

// first's tick clears first's timers, so its tock never fires, and clears second's timers before
// second's turn. third keeps firing in updates 2 and 3. After rescheduling, update 4 starts the
// new clock and update 5 fires it, so first ends with two ticks.
TEST_F(SchedulerTest, TimerRemovingAllTimersOfItsTargetOrOfTheNextTarget) {
  Target first, second, third;
  first.onTick = [this, &second](Target* self) {
    scheduler->unscheduleAllForTarget(self);
    scheduler->unscheduleAllForTarget(&second);
  };
  scheduler->schedule(scheduleSelector(&Target::tick), &first, 0, false);
  scheduler->schedule(scheduleSelector(&Target::tock), &first, 0, false);
  scheduler->schedule(scheduleSelector(&Target::tick), &second, 0, false);
  scheduler->schedule(scheduleSelector(&Target::tick), &third, 0, false);
  scheduler->update(0.5f);
  scheduler->update(0.5f);
  scheduler->update(0.5f);
  EXPECT_EQ(first.ticks, std::vector<float>{0.5f});
  EXPECT_TRUE(second.ticks.empty());
  EXPECT_EQ(third.ticks.size(), 2u);
  // The emptied element was freed: scheduling anew starts a fresh timer.
  first.onTick = nullptr;
  scheduler->schedule(scheduleSelector(&Target::tick), &first, 0, false);
  scheduler->update(0.5f);
  scheduler->update(0.5f);
  EXPECT_EQ(first.ticks.size(), 2u);
}

// The per-frame "update" runs in updates 1 and 2 before first's tick calls unscheduleAll in update
// 2, so per-frame clients run before timers. second's tick, due after first's, never fires, and
// nothing runs in update 3.
TEST_F(SchedulerTest, TimerCallingUnscheduleAll) {
  Target first, second;
  int updater;
  first.onTick = [this](Target*) { scheduler->unscheduleAll(); };
  scheduler->schedulePerFrame(record("update"), &updater, 0, false);
  scheduler->schedule(scheduleSelector(&Target::tick), &first, 0, false);
  scheduler->schedule(scheduleSelector(&Target::tick), &second, 0, false);
  scheduler->update(0.5f);
  scheduler->update(0.5f);
  scheduler->update(0.5f);
  EXPECT_EQ(first.ticks.size(), 1u);
  EXPECT_TRUE(second.ticks.empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"update", "update"}));
}

// In update 3 first's tick, then first's tock, then second's tick fire, so a target's selectors
// fire in the order they were added.
TEST_F(SchedulerTest, TimerSchedulingDuringTheWalk) {
  Target first, second;
  first.onTick = [this, &second](Target* self) {
    scheduler->schedule(scheduleSelector(&Target::tock), self, 0, false);
    scheduler->schedule(scheduleSelector(&Target::tick), &second, 0, false);
    // Clearing onTick makes the extra schedules happen only on the first firing; later ticks only
    // record.
    self->onTick = nullptr;
  };
  scheduler->schedule(scheduleSelector(&Target::tick), &first, 0, false);
  scheduler->update(0.5f);
  scheduler->update(0.5f);  // tick; tock and second's tick only start their clocks
  EXPECT_EQ(first.ticks, std::vector<float>{0.5f});
  EXPECT_TRUE(second.ticks.empty());
  scheduler->update(0.5f);
  EXPECT_EQ(first.ticks, (std::vector<float>{0.5f, 0.5f, -0.5f}));
  EXPECT_EQ(second.ticks, std::vector<float>{0.5f});
}

// Targets fire in the order 3, 1, 4, 0, 2 in which they were scheduled, not in the order of their
// addresses in the vector.
TEST_F(SchedulerTest, TimersRunInTheOrderTheirTargetsWereFirstScheduled) {
  std::vector<Target> targets(5);
  std::vector<const Target*> order;
  for (int i : {3, 1, 4, 0, 2}) {
    targets[i].onTick = [&order](Target* self) { order.push_back(self); };
    scheduler->schedule(scheduleSelector(&Target::tick), &targets[i], 0, false);
  }
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  EXPECT_EQ(order, (std::vector<const Target*>{&targets[3], &targets[1], &targets[4], &targets[0],
                                               &targets[2]}));
}

// Each case removes the per-frame entries whose priority is at or above minimum, along with the
// timer; left lists the survivors in ascending priority. INT_MIN removes every entry.
TEST_F(SchedulerTest, UnscheduleAllWithMinPriorityKeepsLowerPriorities) {
  struct Case {
    int minimum;
    std::vector<std::string> left;
  };
  for (const Case& c : {Case{INT_MIN, {}}, Case{-3, {"-5"}}, Case{0, {"-5", "-3"}},
                        Case{1, {"-5", "-3", "0"}}, Case{4, {"-5", "-3", "0", "3"}}}) {
    SCOPED_TRACE(c.minimum);
    // A Scheduler for each case, so entries removed in one case do not affect the next.
    Scheduler* local = new Scheduler();
    std::vector<std::string> ran;
    int keys[5];
    const int priorities[] = {-5, -3, 0, 3, 7};
    for (int i = 0; i < 5; ++i) {
      local->schedulePerFrame(
          [&ran, p = priorities[i]](float) { ran.push_back(std::to_string(p)); }, &keys[i],
          priorities[i], false);
    }
    Target target;
    local->schedule(scheduleSelector(&Target::tick), &target, 0, false);
    local->unscheduleAllWithMinPriority(c.minimum);
    local->update(0.1f);
    local->update(0.1f);
    // Each survivor ran once in each of the two updates, so the first half of ran is one update's
    // worth of calls.
    ran.resize(ran.size() / 2);
    EXPECT_EQ(ran, c.left);
    EXPECT_TRUE(target.ticks.empty());  // timers have no priority: always removed
    local->release();
  }
}

}  // namespace
