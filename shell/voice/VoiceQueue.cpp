#include "shell/voice/VoiceQueue.h"

#include "shell/voice/VoiceServices.h"

namespace {

std::mutex s_voiceQueueLock;
VoiceQueue* s_voiceQueue = nullptr;

}  // namespace

VoiceQueue* VoiceQueue::shared() {
  std::lock_guard lock(s_voiceQueueLock);
  if (!s_voiceQueue) {
    voice::joinAtExit();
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
  delete queue;
}

VoiceQueue::VoiceQueue() : _thread([this] { run(); }) {}

VoiceQueue::~VoiceQueue() {
  {
    std::lock_guard lock(_mutex);
    _ending = true;
  }
  _changed.notify_all();
  _thread.join();
}

void VoiceQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(_mutex);
    _work.push_back(std::move(work));
  }
  _changed.notify_all();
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
    if (_work.empty()) return;
    std::function<void()> work = std::move(_work.front());
    _work.pop_front();
    _busy = true;
    lock.unlock();
    work();
    lock.lock();
    _busy = false;
    _changed.notify_all();
  }
}
