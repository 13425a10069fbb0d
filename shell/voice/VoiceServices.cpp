#include "shell/voice/VoiceServices.h"

#include <chrono>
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

}  // namespace voice
