#include "game/download/ThreadService.h"

#include <chrono>
#include <system_error>

#include "kite/base/Log.h"

ThreadService::~ThreadService() {
  stop();
  // Destroyed by its own worker: the thread ends by itself.
  std::lock_guard lock(_mutex);
  if (_thread.joinable()) _thread.detach();
}

int ThreadService::start() {
  std::lock_guard lock(_mutex);
  if (_thread.joinable()) return _state;
  _state = kRunning;
  try {
    _thread = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    kite::log("cannot start a worker thread: %s", error.what());
    _state = kStopped;
  }
  return _state;
}

int ThreadService::stop() {
  std::thread finished;
  {
    std::lock_guard lock(_mutex);
    _state = kStopped;
    if (!_thread.joinable()) return kStopped;
    // The worker stopping itself cannot wait for its own end: the loop ends after this step.
    if (_thread.get_id() == std::this_thread::get_id()) return kStopped;
    finished = std::move(_thread);
  }
  finished.join();
  return kStopped;
}

bool ThreadService::isRunning() const {
  std::lock_guard lock(_mutex);
  return _state == kRunning;
}

void ThreadService::run() {
  while (isRunning()) {
    if (!step()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
