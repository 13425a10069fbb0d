/*
 * Holds one lazily made platform engine behind a mutex and routes music to the audio manager and
 * effects to that manager's sound engine. Construction takes the shared audio manager, keeps its
 * sound engine and builds a buffer manager on that engine, which turns file paths into sound ids.
 * Every effect call first turns a path into a sound id, then plays it in source group 0. end
 * detaches the instance under the lock, deletes it outside the lock, and only then ends the audio
 * manager, so the buffer manager is gone before the manager ends.
 */
#include "kite/audio/SimpleAudioEnginePlatform.h"

#include <mutex>

#include "kite/audio/CDAudioManager.h"
#include "kite/audio/CDBufferManager.h"
#include "kite/audio/CDSoundEngine.h"

namespace kite {

namespace {

std::mutex engineMutex;
SimpleAudioEngine* s_sharedEngine = nullptr;

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
  // The lock makes creation happen once even when two threads ask for the first time together.
  std::lock_guard<std::mutex> lock(engineMutex);
  if (!s_sharedEngine) s_sharedEngine = new SimpleAudioEngine();
  return s_sharedEngine;
}

void SimpleAudioEngine::end() {
  SimpleAudioEngine* engine = nullptr;
  {
    std::lock_guard<std::mutex> lock(engineMutex);
    engine = s_sharedEngine;
    s_sharedEngine = nullptr;
  }
  // Deleted outside the lock, so the destructor's work does not hold it; a concurrent sharedEngine
  // call may already have made a new instance.
  delete engine;
  // Ended last, since the buffer manager just deleted was built on this manager's sound engine.
  CDAudioManager::end();
}

SimpleAudioEngine::SimpleAudioEngine() {
  _audioManager = CDAudioManager::sharedManager();
  _soundEngine = _audioManager->soundEngine();
  _bufferManager = std::make_unique<CDBufferManager>(_soundEngine);
}

SimpleAudioEngine::~SimpleAudioEngine() {
  // Reset first, because the buffer manager works on the sound engine; after that the two pointers
  // are simply dropped.
  _bufferManager.reset();
  _audioManager = nullptr;
  _soundEngine = nullptr;
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath) {
  _audioManager->preloadBackgroundMusic(filePath);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop) {
  _audioManager->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath) {
  playBackgroundMusic(filePath, true);
}

void SimpleAudioEngine::stopBackgroundMusic() { _audioManager->stopBackgroundMusic(); }

void SimpleAudioEngine::pauseBackgroundMusic() { _audioManager->pauseBackgroundMusic(); }

void SimpleAudioEngine::resumeBackgroundMusic() { _audioManager->resumeBackgroundMusic(); }

void SimpleAudioEngine::rewindBackgroundMusic() { _audioManager->rewindBackgroundMusic(); }

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
  return _audioManager->isBackgroundMusicPlaying();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() {
  return _audioManager->willPlayBackgroundMusic();
}

float SimpleAudioEngine::backgroundMusicVolume() {
  // The music volume is read from and set on the background music object itself.
  return _audioManager->backgroundMusic()->volume();
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
  _audioManager->backgroundMusic()->setVolume(volume);
}

// The effects volume is the sound engine's master gain, so it scales every effect at once.
float SimpleAudioEngine::effectsVolume() { return _soundEngine->masterGain(); }

void SimpleAudioEngine::setEffectsVolume(float volume) { _soundEngine->setMasterGain(volume); }

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, bool loop, float pitch, float pan,
                                     float gain) {
  // -1 means the file has no buffer; that case is reported as muted, not as no source.
  const int soundId = _bufferManager->bufferForFile(filePath, true);
  if (soundId == -1) return kCDSoundIdMuted;
  // Every effect played here uses source group 0, so effects rotate through that group's sources.
  return _soundEngine->playSound(soundId, 0, pitch, pan, gain, loop);
}

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, bool loop) {
  return playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

void SimpleAudioEngine::stopEffect(ALuint soundId) { _soundEngine->stopSound(soundId); }

void SimpleAudioEngine::pauseEffect(ALuint soundId) { _soundEngine->pauseSound(soundId); }

void SimpleAudioEngine::resumeEffect(ALuint soundId) { _soundEngine->resumeSound(soundId); }

void SimpleAudioEngine::stopAllEffects() { _soundEngine->stopAllSounds(); }

void SimpleAudioEngine::pauseAllEffects() { _soundEngine->pauseAllSounds(); }

void SimpleAudioEngine::resumeAllEffects() { _soundEngine->resumeAllSounds(); }

void SimpleAudioEngine::preloadEffect(const std::string& filePath) {
  _bufferManager->bufferForFile(filePath, true);
}

void SimpleAudioEngine::unloadEffect(const std::string& filePath) {
  _bufferManager->releaseBufferForFile(filePath);
}

void SimpleAudioEngine::setMute(bool mute) {
  // Repeated values are dropped, so the audio manager sees only real changes; the flag is this
  // layer's own copy.
  if (mute == mute_) return;
  mute_ = mute;
  _audioManager->setMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  _audioManager->setEnabled(enabled);
}

CDSoundSource* SimpleAudioEngine::soundSourceForFile(const std::string& filePath) {
  const int soundId = _bufferManager->bufferForFile(filePath, true);
  // A file that cannot be loaded yields null rather than a source.
  if (soundId == -1) return nullptr;
  return _soundEngine->soundSourceForSound(soundId, 0);
}

}  // namespace kite
