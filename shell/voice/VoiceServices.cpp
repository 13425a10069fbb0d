#include "shell/voice/VoiceServices.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "shell/voice/PlayerManager.h"
#include "shell/voice/RecorderManager.h"
#include "shell/voice/VoiceQueue.h"

namespace voice {

void shutdown() {
  RecorderManager::destroyInstance();
  if (VoiceQueue::existing()) {
    auto* scheduler = kite::Director::getInstance()->getScheduler();
    while (!VoiceQueue::existing()->isIdle()) {
      scheduler->update(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  PlayerManager::destroyInstance();
  VoiceQueue::destroyInstance();
}

void joinAtExit() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    std::atexit([] {
      RecorderManager::destroyInstance();
      PlayerManager::destroyInstance();
      // Work still queued may wait for the main thread, which is ending: it is left.
      if (VoiceQueue* queue = VoiceQueue::existing(); queue && queue->isIdle()) {
        VoiceQueue::destroyInstance();
      }
    });
  });
}

}  // namespace voice
