/*
 * Runs voice work serially on one owned thread. `async` appends named work to a deque under
 * `_mutex`, and `run` on that thread pops the work in order, setting `_busy` while it runs outside
 * the lock. A single process-wide instance sits behind a static lock. `finish` drops pending work
 * and waits a bounded time for the running item; the instance is then either destroyed, which
 * joins its thread, or left alive.
 */
#include "shell/voice/VoiceQueue.h"

#include <vector>

#include "kite/base/Clock.h"
#include "kite/base/Log.h"
#include "shell/voice/VoiceServices.h"

namespace {

std::mutex s_voiceQueueLock;
VoiceQueue* s_voiceQueue = nullptr;
// Queues left with work that outlasted their end; kept reachable to the process's end.
std::vector<VoiceQueue*>* s_leftQueues = nullptr;

// How many of the dropped pieces of work the line names; the rest are counted.
constexpr size_t kNamesInTheLine = 16;

}  // namespace

VoiceQueue* VoiceQueue::shared() {
  std::lock_guard lock(s_voiceQueueLock);
  if (!s_voiceQueue) {
    // The program-end shutdown is requested before the first queue exists.
    voice::endWithTheProgram();
    s_voiceQueue = new VoiceQueue();
  }
  return s_voiceQueue;
}

VoiceQueue* VoiceQueue::existing() {
  std::lock_guard lock(s_voiceQueueLock);
  return s_voiceQueue;
}

void VoiceQueue::destroyInstance() {
  VoiceQueue* queue = nullptr;
  {
    std::lock_guard lock(s_voiceQueueLock);
    queue = s_voiceQueue;
    s_voiceQueue = nullptr;
  }
  // Deleted outside the static lock: the destructor joins the thread, and work that called
  // `shared` or `existing` during that join would otherwise wait forever on the lock.
  delete queue;
}

void VoiceQueue::leaveInstance() {
  std::lock_guard lock(s_voiceQueueLock);
  if (!s_voiceQueue) return;
  if (!s_leftQueues) s_leftQueues = new std::vector<VoiceQueue*>();
  s_leftQueues->push_back(s_voiceQueue);
  s_voiceQueue = nullptr;
  kite::log("voice: the voice queue's work outlasted the end's wait; left to end with the process");
}

// `_thread` is the last member declared, so the mutex, condition variable and deque exist before
// `run` starts.
VoiceQueue::VoiceQueue() : _thread([this] { run(); }) {}

VoiceQueue::~VoiceQueue() {
  {
    std::lock_guard lock(_mutex);
    _ending = true;
  }
  _changed.notify_all();
  _thread.join();
}

void VoiceQueue::async(std::string what, std::function<void()> work) {
  {
    std::lock_guard lock(_mutex);
    if (_finished) {
      kite::log("voice: %s dropped, the client is ending", what.c_str());
      return;
    }
    _work.push_back({std::move(what), std::move(work)});
  }
  _changed.notify_all();
}

bool VoiceQueue::finish(std::chrono::milliseconds limit, const std::function<void()>& meanwhile) {
  std::unique_lock lock(_mutex);
  _finished = true;
  if (!_work.empty()) {
    std::string names;
    for (size_t i = 0; i < _work.size() && i < kNamesInTheLine; ++i) {
      names += (i == 0 ? "" : ", ") + _work[i].what;
    }
    if (_work.size() > kNamesInTheLine) {
      names += " and " + std::to_string(_work.size() - kNamesInTheLine) + " more";
    }
    kite::log("voice: left undone at the end, dropped: %s", names.c_str());
    // Destroyed outside the lock: the work may hold what takes it.
    std::deque<Work> dropped;
    dropped.swap(_work);
    lock.unlock();
    dropped.clear();
    lock.lock();
  }
  const auto deadline = kite::Clock::now() + limit;
  // Polls every millisecond until the running item ends or the deadline passes. `meanwhile` runs
  // unlocked, so it can do work the running item waits on.
  while (_busy && kite::Clock::now() < deadline) {
    _changed.wait_for(lock, std::chrono::milliseconds(1));
    if (meanwhile && _busy) {
      lock.unlock();
      meanwhile();
      lock.lock();
    }
  }
  return !_busy && _work.empty();
}

void VoiceQueue::waitUntilIdle() {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [this] { return _work.empty() && !_busy; });
}

bool VoiceQueue::isIdle() {
  std::lock_guard lock(_mutex);
  return _work.empty() && !_busy;
}

void VoiceQueue::run() {
  std::unique_lock lock(_mutex);
  while (true) {
    _changed.wait(lock, [this] { return _ending || !_work.empty(); });
    // Returns only when ending with nothing queued, so the destructor runs everything still queued
    // before its join returns.
    if (_work.empty()) return;
    std::function<void()> work = std::move(_work.front().run);
    _work.pop_front();
    // Set before unlocking, so `isIdle` and `waitUntilIdle` never see an empty queue while work is
    // still running.
    _busy = true;
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
    _busy = false;
    _changed.notify_all();
  }
}
