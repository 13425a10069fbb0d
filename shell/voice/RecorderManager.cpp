#include "shell/voice/RecorderManager.h"

RecorderManager* RecorderManager::sharedManager() {
  static RecorderManager manager;
  return &manager;
}

void RecorderManager::cancelRecording() {}
