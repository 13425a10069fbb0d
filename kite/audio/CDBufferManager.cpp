/*
 * Hands out sound ids per file path, loads each file into the engine once, and reuses the ids of
 * released files.
 */
#include "kite/audio/CDBufferManager.h"

#include "kite/audio/CDSoundEngine.h"

namespace kite {

CDBufferManager::CDBufferManager(CDSoundEngine* soundEngine) : soundEngine(soundEngine) {
  loadedBuffers.reserve(64);
}

int CDBufferManager::bufferForFile(const std::string& filePath, bool create) {
  auto found = loadedBuffers.find(filePath);
  if (found != loadedBuffers.end()) return found->second;
  if (!create) return -1;
  int soundId = 0;
  if (!freedBuffers.empty()) {
    soundId = freedBuffers.back();
    freedBuffers.pop_back();
  } else {
    // Example: with ids 0 and 1 issued and 0 released, the next new file gets 0 and the one after
    // it gets 2.
    soundId = nextBufferId++;
  }
  if (soundEngine->loadBuffer(soundId, filePath)) {
    loadedBuffers.emplace(filePath, soundId);
    return soundId;
  }
  // The id goes back on the free list, so a failed path uses up no new id.
  freedBuffers.push_back(soundId);
  return -1;
}

void CDBufferManager::releaseBufferForFile(const std::string& filePath) {
  auto found = loadedBuffers.find(filePath);
  if (found == loadedBuffers.end()) return;
  const int soundId = found->second;
  soundEngine->unloadBuffer(soundId);
  loadedBuffers.erase(found);
  freedBuffers.push_back(soundId);
}

}  // namespace kite
