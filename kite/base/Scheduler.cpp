/*
 * Runs each frame's scheduled work on the main thread: per-frame callbacks in three linked lists
 * split by the sign of their priority, interval timers grouped per target in scheduling order,
 * script timers, and functions queued by other threads. Each update walks the negative, zero and
 * positive lists, then each unpaused target's timers, then the script entries, then the queued
 * functions. Removals asked for during a walk are deferred: a running timer or target is retained
 * or flagged and freed after its call returns, and update entries are only marked until the lists
 * are purged. A process-wide registry keyed by serial lets a thread queue work for a scheduler it
 * knows only by serial, and that queueing fails once the scheduler is gone.
 */
#include "kite/base/Scheduler.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"

namespace kite {

// Timer

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
  // -1 marks a timer that has not run a frame yet: its first update only starts the clock at zero
  // and drops that frame's dt.
  _elapsed = -1;
  _interval = seconds;
  _delay = delay;
  _useDelay = delay > 0.0f;
  _repeat = repeat;
  _runForever = repeat == kRepeatForever;
}

void Timer::update(float dt) {
  // With interval 1 and dt 0.5, the first update sets 0, the second reaches 0.5, and the third
  // reaches 1.0 and triggers.
  if (_elapsed == -1) {
    _elapsed = 0;
    _timesExecuted = 0;
    return;
  }
  _elapsed += dt;
  // Forever timers without a delay reset to zero instead of carrying the overshoot, so a 0.3 s
  // frame on a 0.25 s interval triggers once and loses 0.05 s.
  if (_runForever && !_useDelay) {
    if (_elapsed >= _interval) {
      trigger();
      _elapsed = 0;
    }
    return;
  }
  if (_useDelay) {
    if (_elapsed >= _delay) {
      trigger();
      // The time past the delay carries into the first interval, and the delay's trigger counts as
      // an execution.
      _elapsed -= _delay;
      _timesExecuted += 1;
      _useDelay = false;
    }
  } else if (_elapsed >= _interval) {
    trigger();
    _elapsed = 0;
    _timesExecuted += 1;
  }
  // Repeat n gives n + 1 triggers: with repeat 0 and no delay, the first trigger brings the count
  // to 1, which exceeds 0 and cancels.
  if (!_runForever && _timesExecuted > _repeat) cancel();
}

// TimerTargetSelector

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, ScheduleSelector selector,
                                           Ref* target, float seconds, unsigned int repeat,
                                           float delay) {
  _scheduler = scheduler;
  _target = target;
  _selector = selector;
  setupTimerWithInterval(seconds, repeat, delay);
  return true;
}

void TimerTargetSelector::trigger() {
  // The callback receives the time accumulated when it fired, not the frame's dt.
  if (_target && _selector) (_target->*_selector)(_elapsed);
}

void TimerTargetSelector::cancel() { _scheduler->unschedule(_selector, _target); }

// TimerScriptHandler

bool TimerScriptHandler::initWithScriptHandler(int handler, float seconds) {
  _scriptHandler = handler;
  setupTimerWithInterval(seconds, 0, 0.0f);
  return true;
}

void TimerScriptHandler::trigger() {
  if (_scriptHandler == 0) return;
  ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine();
  if (!engine) return;
  // Both objects live on this stack frame, so the engine must be done with them before sendEvent
  // returns.
  SchedulerScriptData data(_scriptHandler, _elapsed);
  ScriptEvent event(kScheduleEvent, &data);
  engine->sendEvent(&event);
}

namespace {

// The schedulers that exist, by serial, for threads that hold one across a purge of its
// director. Serials, unlike addresses, are never reused.
std::mutex& liveSchedulersMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_map<uint64_t, Scheduler*>& liveSchedulers() {
  // Made once and never freed, so the map outlives static objects.
  static auto* schedulers = new std::unordered_map<uint64_t, Scheduler*>();
  return *schedulers;
}
std::atomic<uint64_t> s_lastSerial{0};

}  // namespace

// Scheduler

Scheduler::Scheduler() : _serial(++s_lastSerial) {
  _scriptHandlerEntries.reserve(20);
  _functionsToPerform.reserve(30);
  _functionsRunning.reserve(30);
  std::lock_guard lock(liveSchedulersMutex());
  // Registration happens under the lock, so a lookup by serial finds either nothing or a fully
  // built scheduler.
  liveSchedulers().emplace(_serial, this);
}

Scheduler::~Scheduler() {
  {
    std::lock_guard lock(liveSchedulersMutex());
    // Deregistering comes before the teardown, and the lock waits out any queueing already under
    // way; after this, queueing by serial answers false.
    liveSchedulers().erase(_serial);
  }
  unscheduleAll();
}

void Scheduler::schedule(ScheduleSelector selector, Ref* target, float interval, bool paused) {
  schedule(selector, target, interval, kRepeatForever, 0.0f, paused);
}

void Scheduler::schedule(ScheduleSelector selector, Ref* target, float interval,
                         unsigned int repeat, float delay, bool paused) {
  if (!selector || !target) {
    log("Scheduler::schedule: a selector and a target are required");
    return;
  }
  TimerElement* element;
  auto found = _hashForTimers.find(target);
  if (found == _hashForTimers.end()) {
    // The paused flag applies only when the target's element is first made; later schedules for
    // that target leave its pause state as it is.
    element = new TimerElement{.target = target, .timers = {}, .paused = paused};
    element->timers.reserve(10);
    element->prev = _lastTimerElement;
    if (_lastTimerElement) {
      _lastTimerElement->next = element;
    } else {
      _firstTimerElement = element;
    }
    _lastTimerElement = element;
    _hashForTimers.emplace(target, element);
  } else {
    element = found->second;
    for (TimerTargetSelector* timer : element->timers) {
      // A selector already scheduled only gets setInterval; no second timer is made, and repeat,
      // delay and paused are not applied.
      if (timer->getSelector() == selector) {
        timer->setInterval(interval);
        return;
      }
    }
  }
  auto* timer = new TimerTargetSelector();
  // The timer is born with one reference, which element->timers owns and which removal releases.
  timer->initWithSelector(this, selector, target, interval, repeat, delay);
  element->timers.push_back(timer);
}

void Scheduler::unschedule(ScheduleSelector selector, Ref* target) {
  if (!selector || !target) return;
  auto found = _hashForTimers.find(target);
  if (found == _hashForTimers.end()) return;
  TimerElement* element = found->second;
  auto& timers = element->timers;
  for (size_t i = 0; i < timers.size(); ++i) {
    TimerTargetSelector* timer = timers[i];
    if (timer->getSelector() != selector) continue;
    if (timer == element->currentTimer && !element->currentTimerSalvaged) {
      // Still inside its own update: keep it alive until that returns.
      timer->retain();
      element->currentTimerSalvaged = true;
    }
    // Timers A, B, C with B running at index 1: B is erased, timerIndex drops to 0, and the loop's
    // increment brings it back to 1, which is now C. An erase past the running index leaves
    // timerIndex alone.
    timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
    timer->release();
    if (static_cast<int>(i) <= element->timerIndex) --element->timerIndex;
    // An element emptied while its target is being walked is only flagged, because freeing it
    // would pull it from under update's loop; update removes it afterwards.
    if (timers.empty()) {
      if (_currentTarget == element) {
        _currentTargetSalvaged = true;
      } else {
        removeTimerElement(element);
      }
    }
    return;
  }
}

// Unlinks the element from both ends of the list, drops its hash entry, releases any timers it
// still holds and frees it.
void Scheduler::removeTimerElement(TimerElement* element) {
  (element->prev ? element->prev->next : _firstTimerElement) = element->next;
  (element->next ? element->next->prev : _lastTimerElement) = element->prev;
  _hashForTimers.erase(element->target);
  for (TimerTargetSelector* timer : element->timers) timer->release();
  delete element;
}

void Scheduler::schedulePerFrame(const UpdateCallback& callback, void* target, int priority,
                                 bool paused) {
  if (!callback) {
    log("Scheduler::schedulePerFrame: empty callback");
    return;
  }
  auto found = _hashForUpdates.find(target);
  // A target already scheduled keeps its first callback, priority and pause state; the call only
  // revives an entry marked for deletion.
  if (found != _hashForUpdates.end()) {
    found->second->markedForDeletion = false;
    return;
  }
  if (priority == 0) {
    appendIn(_updates0List, callback, target, paused);
  } else if (priority < 0) {
    priorityIn(_updatesNegList, callback, target, priority, paused);
  } else {
    priorityIn(_updatesPosList, callback, target, priority, paused);
  }
}

void Scheduler::appendIn(UpdateList& list, const UpdateCallback& callback, void* target,
                         bool paused) {
  auto* entry = new UpdateEntry{
      .callback = callback, .target = target, .priority = 0, .paused = paused, .list = &list};
  entry->prev = list.tail;
  (list.tail ? list.tail->next : list.head) = entry;
  list.tail = entry;
  _hashForUpdates.emplace(target, entry);
}

void Scheduler::priorityIn(UpdateList& list, const UpdateCallback& callback, void* target,
                           int priority, bool paused) {
  auto* entry = new UpdateEntry{.callback = callback,
                                .target = target,
                                .priority = priority,
                                .paused = paused,
                                .list = &list};
  // Insert before the first entry of strictly higher priority. Most schedules land at the
  // end, so look there first.
  UpdateEntry* before = nullptr;
  // Priorities 1, 3, 5 and a new 3: the tail 5 is higher, so the walk passes 1 and 3 and stops at
  // 5, giving 1, 3, new 3, 5. Equal priorities keep scheduling order, and the walk always stops
  // because the tail is higher.
  if (list.tail && list.tail->priority > priority) {
    before = list.head;
    while (before->priority <= priority) before = before->next;
  }
  if (before) {
    entry->next = before;
    entry->prev = before->prev;
    (before->prev ? before->prev->next : list.head) = entry;
    before->prev = entry;
  } else {
    entry->prev = list.tail;
    (list.tail ? list.tail->next : list.head) = entry;
    list.tail = entry;
  }
  _hashForUpdates.emplace(target, entry);
}

void Scheduler::unscheduleUpdate(void* target) {
  auto found = _hashForUpdates.find(target);
  if (found == _hashForUpdates.end()) return;
  // While update walks the lists the entry is only marked, so the walk's saved successor stays
  // valid; the flag makes update purge at the end of the frame.
  if (_updateHashLocked) {
    found->second->markedForDeletion = true;
    _updatesMarked = true;
  } else {
    removeUpdateEntry(found->second);
  }
}

void Scheduler::removeUpdateEntry(UpdateEntry* entry) {
  // The entry's own list pointer means callers need not know which of the three lists holds it.
  UpdateList& list = *entry->list;
  (entry->prev ? entry->prev->next : list.head) = entry->next;
  (entry->next ? entry->next->prev : list.tail) = entry->prev;
  _hashForUpdates.erase(entry->target);
  delete entry;
}

void Scheduler::unscheduleAllForTarget(void* target) {
  if (!target) return;
  auto found = _hashForTimers.find(target);
  if (found != _hashForTimers.end()) {
    TimerElement* element = found->second;
    // A timer still inside its update is retained so the release loop cannot destroy it; update
    // releases it once that update returns.
    if (element->currentTimer && !element->currentTimerSalvaged) {
      element->currentTimer->retain();
      element->currentTimerSalvaged = true;
    }
    for (TimerTargetSelector* timer : element->timers) timer->release();
    // Emptying the vector also ends update's timer loop, whose bound is the vector's size.
    element->timers.clear();
    if (_currentTarget == element) {
      _currentTargetSalvaged = true;
    } else {
      removeTimerElement(element);
    }
  }
  unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(INT_MIN); }

void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
  // The successor is read first because unscheduleAllForTarget may free this element.
  for (TimerElement* element = _firstTimerElement; element;) {
    TimerElement* next = element->next;
    unscheduleAllForTarget(element->target);
    element = next;
  }

  auto unscheduleFrom = [this](const UpdateList& list, int minimum) {
    for (UpdateEntry* entry = list.head; entry;) {
      // The successor is read first because unscheduleUpdate frees the entry when no walk is
      // running.
      UpdateEntry* next = entry->next;
      if (entry->priority >= minimum) unscheduleUpdate(entry->target);
      entry = next;
    }
  };
  // With minPriority 1, negative and zero-priority callbacks stay and positive ones of priority 1
  // and up go; every timer and script entry goes whatever the minimum.
  if (minPriority < 0) unscheduleFrom(_updatesNegList, minPriority);
  if (minPriority <= 0) unscheduleFrom(_updates0List, INT_MIN);
  unscheduleFrom(_updatesPosList, minPriority);

  if (_scriptEntriesLocked) {
    // A script timer is running: the walk removes the entries.
    for (SchedulerScriptHandlerEntry* entry : _scriptHandlerEntries) entry->markForDeletion();
  } else {
    std::vector<SchedulerScriptHandlerEntry*> entries;
    // The member is emptied before any release runs.
    entries.swap(_scriptHandlerEntries);
    for (SchedulerScriptHandlerEntry* entry : entries) entry->release();
  }
}

unsigned int Scheduler::scheduleScriptFunc(unsigned int handler, float interval, bool paused) {
  SchedulerScriptHandlerEntry* entry =
      SchedulerScriptHandlerEntry::create(static_cast<int>(handler), interval, paused);
  // The scheduler holds its own reference, released when the entry leaves the list; the returned
  // id is the one unscheduleScriptEntry matches.
  entry->retain();
  _scriptHandlerEntries.push_back(entry);
  return static_cast<unsigned int>(entry->getEntryId());
}

void Scheduler::unscheduleScriptEntry(unsigned int scheduleScriptEntryID) {
  // Only marks the entry; the next update's walk erases and releases it. An unknown id is ignored.
  for (auto it = _scriptHandlerEntries.rbegin(); it != _scriptHandlerEntries.rend(); ++it) {
    if (static_cast<unsigned int>((*it)->getEntryId()) == scheduleScriptEntryID) {
      (*it)->markForDeletion();
      return;
    }
  }
}

// Pausing stops the target's timers and its per-frame callback; script entries have their own
// paused flag.
void Scheduler::pauseTarget(void* target) {
  if (auto found = _hashForTimers.find(target); found != _hashForTimers.end()) {
    found->second->paused = true;
  }
  if (auto found = _hashForUpdates.find(target); found != _hashForUpdates.end()) {
    found->second->paused = true;
  }
}

void Scheduler::resumeTarget(void* target) {
  if (auto found = _hashForTimers.find(target); found != _hashForTimers.end()) {
    found->second->paused = false;
  }
  if (auto found = _hashForUpdates.find(target); found != _hashForUpdates.end()) {
    found->second->paused = false;
  }
}

void Scheduler::performFunctionInMainThread(std::function<void()> function) {
  // Any thread may queue; the functions run at the end of the next update or updatePaused.
  std::lock_guard<std::mutex> lock(_performMutex);
  _functionsToPerform.push_back(std::move(function));
}

bool Scheduler::performFunctionInMainThread(uint64_t serial, std::function<void()> function) {
  // The registry lock is held through the push, so the destructor, which erases under the same
  // lock, cannot run between the lookup and the queueing.
  std::lock_guard lock(liveSchedulersMutex());
  const auto found = liveSchedulers().find(serial);
  if (found == liveSchedulers().end()) return false;
  found->second->performFunctionInMainThread(std::move(function));
  return true;
}

void Scheduler::runUpdateList(const UpdateList& list, float dt) {
  // The successor is taken before the call: entries are only marked, never freed, while
  // the hash is locked, so it stays valid.
  for (UpdateEntry* entry = list.head; entry;) {
    UpdateEntry* next = entry->next;
    // Paused and marked entries are skipped but stay linked.
    if (!entry->paused && !entry->markedForDeletion) entry->callback(dt);
    entry = next;
  }
}

void Scheduler::purgeMarkedEntries(UpdateList& list) {
  for (UpdateEntry* entry = list.head; entry;) {
    UpdateEntry* next = entry->next;
    if (entry->markedForDeletion) removeUpdateEntry(entry);
    entry = next;
  }
}

void Scheduler::update(float dt) {
  ++_updateCount;
  _updateHashLocked = true;
  // The time scale changes dt for callbacks, timers and script entries alike.
  if (_timeScale != 1.0f) dt *= _timeScale;

  runUpdateList(_updatesNegList, dt);
  runUpdateList(_updates0List, dt);
  runUpdateList(_updatesPosList, dt);

  for (TimerElement* element = _firstTimerElement; element;) {
    _currentTarget = element;
    _currentTargetSalvaged = false;
    if (!element->paused) {
      for (element->timerIndex = 0; element->timerIndex < static_cast<int>(element->timers.size());
           ++element->timerIndex) {
        element->currentTimer = element->timers[static_cast<size_t>(element->timerIndex)];
        element->currentTimerSalvaged = false;
        element->currentTimer->update(dt);
        // Releases the reference taken when the timer was unscheduled during its own update.
        if (element->currentTimerSalvaged) element->currentTimer->release();
        element->currentTimer = nullptr;
      }
    }
    // The successor is read only after this target's timers ran, so an element their callbacks
    // removed is already unlinked.
    TimerElement* next = element->next;
    // A flagged element is removed only while it is still empty, since a callback may have
    // scheduled a new timer for the same target.
    if (_currentTargetSalvaged && element->timers.empty()) removeTimerElement(element);
    element = next;
  }
  _currentTarget = nullptr;

  if (_updatesMarked) {
    _updatesMarked = false;
    purgeMarkedEntries(_updatesNegList);
    purgeMarkedEntries(_updates0List);
    purgeMarkedEntries(_updatesPosList);
  }
  _updateHashLocked = false;

  // Entries scheduled by a script timer land at the end and wait for the next frame.
  _scriptEntriesLocked = true;
  // The walk runs from the back so erasing index i leaves the unvisited lower indices in place.
  for (size_t i = _scriptHandlerEntries.size(); i-- > 0;) {
    SchedulerScriptHandlerEntry* entry = _scriptHandlerEntries[i];
    if (entry->isMarkedForDeletion()) {
      _scriptHandlerEntries.erase(_scriptHandlerEntries.begin() + static_cast<std::ptrdiff_t>(i));
      entry->release();
    } else if (!entry->isPaused()) {
      entry->getTimer()->update(dt);
    }
  }
  _scriptEntriesLocked = false;

  runQueuedFunctions();
}

// While paused, timers and callbacks stand still, but queued functions still run and the frame
// count still advances.
void Scheduler::updatePaused() {
  ++_updateCount;
  runQueuedFunctions();
}

void Scheduler::runQueuedFunctions() {
  {
    std::lock_guard<std::mutex> lock(_performMutex);
    // Swapping under the lock and running outside it keeps other threads from waiting on a long
    // function, and work queued by these functions waits for the next drain.
    _functionsRunning.swap(_functionsToPerform);
  }
  for (auto& function : _functionsRunning) function();
  _functionsRunning.clear();
}

}  // namespace kite
