/*
 * Ends the voice services in a fixed order, and registers that end as one of the program-end
 * steps.
 */
#include "shell/voice/VoiceServices.h"

#include <functional>

#include "kite/base/Director.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"
#include "shell/MainThread.h"
#include "shell/voice/PlayerManager.h"
#include "shell/voice/RecorderManager.h"
#include "shell/voice/VoiceQueue.h"

namespace voice {

void shutdown(std::chrono::milliseconds limit) {
  RecorderManager::destroyInstance();
  bool idle = true;
  if (VoiceQueue* queue = VoiceQueue::existing()) {
    std::function<void()> runMainThreadWork;
    // The scheduler is pumped between polls only while the main thread's queue still runs, because
    // queued voice work may wait on main-thread events.
    if (!shell::mainThreadQueue().hasEnded()) {
      runMainThreadWork = [] { kite::Director::getInstance()->getScheduler()->update(0); };
    }
    idle = queue->finish(limit, runMainThreadWork);
  }
  PlayerManager::destroyInstance();
  // A queue still busy after the limit is left rather than joined.
  if (idle) {
    VoiceQueue::destroyInstance();
  } else {
    VoiceQueue::leaveInstance();
  }
}

void endWithTheProgram() {
  // Made first, the main thread's queue ends before the voice does.
  shell::mainThreadQueue();
  kite::atProgramEnd(kite::EndStep::kVoice, [] { shutdown(); });
}

}  // namespace voice
