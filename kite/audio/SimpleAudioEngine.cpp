/*
 * Forwards the facade's music and effect calls to the shared platform engine, resolving each file
 * name through the file layer first and clamping volumes into 0..1. getInstance makes the instance
 * lazily and registers destroyInstance as the sound step of program end before making it.
 * destroyInstance deletes the instance, then ends the platform engine, so a later platform() call
 * would make a fresh platform engine.
 */
#include "kite/audio/SimpleAudioEngine.h"

#include <string>
#include <typeinfo>

#include "kite/audio/SimpleAudioEnginePlatform.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/FileUtils.h"

namespace KiteAudio {

namespace {

SimpleAudioEngine* instance = nullptr;

// A null name becomes empty; without a file layer the name is passed on unresolved.
std::string fullPath(const char* filePath) {
  const std::string name = filePath ? filePath : "";
  kite::FileUtils* files = kite::FileUtils::getInstance();
  return files ? files->fullPathForFilename(name) : name;
}

// Example: 1.5 gives 1, -0.2 gives 0, 0.3 passes through, and NaN fails the comparison and gives
// 0.
float clampVolume(float volume) {
  if (!(volume > 0.0f)) return 0.0f;  // NaN too
  return volume > 1.0f ? 1.0f : volume;
}

// Looked up on every call, so the platform engine is made on first use and again after it has been
// ended.
kite::SimpleAudioEngine* platform() { return kite::SimpleAudioEngine::sharedEngine(); }

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
  if (!instance) {
    // Registered only when an instance is made, so a getInstance after destroyInstance registers
    // the step again.
    kite::atProgramEnd(kite::EndStep::kSound, destroyInstance);
    instance = new SimpleAudioEngine();
  }
  return instance;
}

void SimpleAudioEngine::destroyInstance() {
  if (instance) {
    // Scripts are told the object is gone, keyed by its type's name, before it is deleted.
    if (kite::ScriptEngineProtocol* scripts =
            kite::ScriptEngineManager::getInstance()->getScriptEngine()) {
      scripts->removePlainObject(instance, typeid(SimpleAudioEngine).name());
    }
    delete instance;
    instance = nullptr;
  }
  kite::SimpleAudioEngine::end();
}

SimpleAudioEngine::~SimpleAudioEngine() = default;

void SimpleAudioEngine::preloadMusic(const char* filePath) {
  platform()->preloadBackgroundMusic(fullPath(filePath));
}

void SimpleAudioEngine::playMusic(const char* filePath, bool loop) {
  platform()->playBackgroundMusic(fullPath(filePath), loop);
}

void SimpleAudioEngine::stopMusic(bool) { platform()->stopBackgroundMusic(); }

void SimpleAudioEngine::pauseMusic() { platform()->pauseBackgroundMusic(); }

void SimpleAudioEngine::resumeMusic() { platform()->resumeBackgroundMusic(); }

void SimpleAudioEngine::rewindMusic() { platform()->rewindBackgroundMusic(); }

bool SimpleAudioEngine::willPlayMusic() { return platform()->willPlayBackgroundMusic(); }

bool SimpleAudioEngine::isMusicPlaying() { return platform()->isBackgroundMusicPlaying(); }

float SimpleAudioEngine::getMusicVolume() { return platform()->backgroundMusicVolume(); }

void SimpleAudioEngine::setMusicVolume(float volume) {
  platform()->setBackgroundMusicVolume(clampVolume(volume));
}

float SimpleAudioEngine::getEffectsVolume() { return platform()->effectsVolume(); }

void SimpleAudioEngine::setEffectsVolume(float volume) {
  platform()->setEffectsVolume(clampVolume(volume));
}

unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan,
                                           float gain) {
  // The platform's handle is returned unchanged, including its muted and no-source values.
  return platform()->playEffect(fullPath(filePath), loop, pitch, pan, gain);
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId) { platform()->pauseEffect(soundId); }

void SimpleAudioEngine::pauseAllEffects() { platform()->pauseAllEffects(); }

void SimpleAudioEngine::resumeEffect(unsigned int soundId) { platform()->resumeEffect(soundId); }

void SimpleAudioEngine::resumeAllEffects() { platform()->resumeAllEffects(); }

void SimpleAudioEngine::stopEffect(unsigned int soundId) { platform()->stopEffect(soundId); }

void SimpleAudioEngine::stopAllEffects() { platform()->stopAllEffects(); }

void SimpleAudioEngine::preloadEffect(const char* filePath) {
  platform()->preloadEffect(fullPath(filePath));
}

// Resolved the same way as preloadEffect and playEffect, so the same path reaches the platform
// layer.
void SimpleAudioEngine::unloadEffect(const char* filePath) {
  platform()->unloadEffect(fullPath(filePath));
}

}  // namespace KiteAudio
