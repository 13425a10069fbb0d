#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kite/base/Ref.h"

namespace kite {

// Repeat count of a timer that runs until it is unscheduled.
constexpr unsigned int kRepeatForever = UINT_MAX - 1;

class Scheduler;
class SchedulerScriptHandlerEntry;

// A member function of a target, called with a timer's accumulated elapsed seconds.
using ScheduleSelector = void (Ref::*)(float);

// Turns `&SomeRefSubclass::method` into a ScheduleSelector.
template <class T>
ScheduleSelector scheduleSelector(void (T::*method)(float)) {
  return static_cast<ScheduleSelector>(method);
}

// A per-frame update, called with the frame's (scaled) delta time.
using UpdateCallback = std::function<void(float)>;

// Counts time for one scheduled call and fires it at its interval, optionally after a
// delay and a limited number of times (repeat 0 = once, n = n + 1 times,
// kRepeatForever = until unscheduled). Main thread only.
class Timer : public Ref {
 public:
  // Restarts the timer: the first `update` after this only starts the clock.
  void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);
  // Advances the clock by dt seconds and fires when due.
  void update(float dt);

  virtual void trigger() = 0;
  virtual void cancel() = 0;

  float getInterval() const { return _interval; }
  void setInterval(float interval) { _interval = interval; }

 protected:
  Timer() = default;

  Scheduler* _scheduler = nullptr;  // not retained
  float _elapsed = -1;              // -1: not started
  bool _runForever = false;
  bool _useDelay = false;
  unsigned int _timesExecuted = 0;
  unsigned int _repeat = 0;
  float _delay = 0;
  float _interval = 0;
};

// Calls a selector on a target; cancelling unschedules it from its scheduler.
// Neither the target nor the scheduler is retained.
class TimerTargetSelector : public Timer {
 public:
  TimerTargetSelector() = default;
  bool initWithSelector(Scheduler* scheduler, ScheduleSelector selector, Ref* target, float seconds,
                        unsigned int repeat, float delay);

  ScheduleSelector getSelector() const { return _selector; }
  Ref* getTarget() const { return _target; }

  void trigger() override;
  void cancel() override;

 private:
  Ref* _target = nullptr;
  ScheduleSelector _selector = nullptr;
};

// Sends the installed script engine a schedule event for a script function.
// Cancelling does nothing: a script timer fires until its entry is unscheduled.
class TimerScriptHandler : public Timer {
 public:
  TimerScriptHandler() = default;
  bool initWithScriptHandler(int handler, float seconds);

  int getScriptHandler() const { return _scriptHandler; }

  void trigger() override;
  void cancel() override {}

 private:
  int _scriptHandler = 0;
};

// Calls game code at the right time, once per frame from the director, in this order:
// per-frame updates by priority (< 0, 0, > 0), selector timers in the order their targets
// were first scheduled, script timers, then functions queued from other threads.
// Targets are opaque keys and are never retained; pass the same pointer (same static type)
// to schedule and to unschedule. Removal during `update` is safe: it is deferred where it
// would break the walk.
// Main thread only, except `performFunctionInMainThread`, which any thread may call.
class Scheduler : public Ref {
 public:
  Scheduler();
  ~Scheduler() override;

  float getTimeScale() const { return _timeScale; }
  // Multiplies every delta time (1 = normal speed).
  void setTimeScale(float timeScale) { _timeScale = timeScale; }

  // Runs one frame. Called by the director only.
  void update(float dt);
  // Runs one frame of a paused director: the functions queued from other threads only, which
  // no pause holds back (a debug console's "director resume" among them); timers and
  // per-frame entries wait. Called by the director only.
  void updatePaused();
  // The updates begun so far, paused ones included: work run during an update tells one frame
  // from the next by it.
  uint64_t getUpdateCount() const { return _updateCount; }

  // Calls selector on target every interval seconds (0 = every frame), repeat + 1 times,
  // the first time after delay seconds. Scheduling an already scheduled selector of the
  // target only changes its interval. paused applies when the target has no timer yet.
  void schedule(ScheduleSelector selector, Ref* target, float interval, unsigned int repeat,
                float delay, bool paused);
  // The same, repeating forever without delay.
  void schedule(ScheduleSelector selector, Ref* target, float interval, bool paused);
  void unschedule(ScheduleSelector selector, Ref* target);

  // Calls target->update(dt) every frame. Lower priorities run first; equal priorities run
  // in the order they were scheduled.
  template <class T>
  void scheduleUpdate(T* target, int priority, bool paused) {
    schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
  }
  // A target has at most one per-frame entry: scheduling it again only revives an entry
  // marked for removal and keeps its callback, priority and paused state.
  void schedulePerFrame(const UpdateCallback& callback, void* target, int priority, bool paused);
  void unscheduleUpdate(void* target);

  // Removes every timer and the per-frame entry of the target.
  void unscheduleAllForTarget(void* target);
  // Removes everything: timers, per-frame entries and script functions.
  void unscheduleAll();
  // Removes every timer, every per-frame entry of priority >= minPriority and every script
  // function.
  void unscheduleAllWithMinPriority(int minPriority);

  // Calls the script function `handler` every interval seconds until its entry is
  // unscheduled; returns the entry id. Releasing the entry frees the script function.
  unsigned int scheduleScriptFunc(unsigned int handler, float interval, bool paused);
  // Stops the entry; it leaves at the next update. Unknown ids are ignored.
  void unscheduleScriptEntry(unsigned int scheduleScriptEntryID);

  // Pause or resume the target's timers and per-frame entry.
  void pauseTarget(void* target);
  void resumeTarget(void* target);

  // Queues a function to run on the main thread at the end of the next update, paused or not,
  // after every function queued before it. Any thread.
  void performFunctionInMainThread(std::function<void()> function);
  // The same on the scheduler whose serial was taken earlier, maybe on another thread: nothing
  // when that scheduler has gone meanwhile (its director was purged), even when a new one
  // took its place in memory; answers whether it was queued. Any thread.
  static bool performFunctionInMainThread(uint64_t serial, std::function<void()> function);
  // A number of this scheduler's own, never given to another scheduler of the process, not
  // even one made later at the same address. Never 0.
  uint64_t getSerial() const { return _serial; }

 private:
  struct UpdateEntry;
  struct UpdateList {
    UpdateEntry* head = nullptr;
    UpdateEntry* tail = nullptr;
  };
  struct UpdateEntry {
    UpdateCallback callback;
    void* target;
    int priority;
    bool paused;
    bool markedForDeletion = false;
    UpdateList* list;
    UpdateEntry* prev = nullptr;
    UpdateEntry* next = nullptr;
  };
  struct TimerElement {
    void* target;
    std::vector<TimerTargetSelector*> timers;  // retained
    int timerIndex = 0;
    TimerTargetSelector* currentTimer = nullptr;
    bool currentTimerSalvaged = false;
    bool paused;
    TimerElement* prev = nullptr;
    TimerElement* next = nullptr;
  };

  void appendIn(UpdateList& list, const UpdateCallback& callback, void* target, bool paused);
  void priorityIn(UpdateList& list, const UpdateCallback& callback, void* target, int priority,
                  bool paused);
  void removeUpdateEntry(UpdateEntry* entry);
  void removeTimerElement(TimerElement* element);
  void runUpdateList(const UpdateList& list, float dt);
  void purgeMarkedEntries(UpdateList& list);
  // Runs the functions queued from other threads before this call.
  void runQueuedFunctions();

  const uint64_t _serial;
  float _timeScale = 1.0f;
  uint64_t _updateCount = 0;

  UpdateList _updatesNegList;
  UpdateList _updates0List;
  UpdateList _updatesPosList;
  std::unordered_map<void*, UpdateEntry*> _hashForUpdates;
  bool _updateHashLocked = false;
  bool _updatesMarked = false;  // some entry was marked for deletion during this update

  std::unordered_map<void*, TimerElement*> _hashForTimers;
  TimerElement* _firstTimerElement = nullptr;  // insertion order
  TimerElement* _lastTimerElement = nullptr;
  TimerElement* _currentTarget = nullptr;
  bool _currentTargetSalvaged = false;

  std::vector<SchedulerScriptHandlerEntry*> _scriptHandlerEntries;  // retained
  bool _scriptEntriesLocked = false;

  std::mutex _performMutex;
  std::vector<std::function<void()>> _functionsToPerform;  // guarded by _performMutex
  std::vector<std::function<void()>> _functionsRunning;    // main thread
};

}  // namespace kite
