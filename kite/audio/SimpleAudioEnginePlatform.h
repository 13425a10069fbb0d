#pragma once

#include <AL/al.h>

#include <memory>
#include <string>

namespace kite {

class CDAudioManager;
class CDBufferManager;
class CDSoundEngine;
class CDSoundSource;

// The platform layer under the audio facade: music through the audio manager's background
// music source, effects through its sound engine with sound ids from a buffer manager.
// One shared instance, made on first use and destroyed by end (which also ends the audio
// manager). Paths arrive resolved. Main thread only.
class SimpleAudioEngine {
 public:
  static SimpleAudioEngine* sharedEngine();
  static void end();

  void preloadBackgroundMusic(const std::string& filePath);
  void playBackgroundMusic(const std::string& filePath, bool loop);
  // Loops.
  void playBackgroundMusic(const std::string& filePath);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  void rewindBackgroundMusic();
  bool isBackgroundMusicPlaying();
  bool willPlayBackgroundMusic();

  float backgroundMusicVolume();
  void setBackgroundMusicVolume(float volume);
  float effectsVolume();
  void setEffectsVolume(float volume);

  // The handle of the source playing the effect, or kCDSoundIdMuted when the file cannot
  // be loaded (tried again next time), sound is off or the engine does not work, or
  // kCDSoundIdNoSource.
  ALuint playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain);
  ALuint playEffect(const std::string& filePath, bool loop);
  void stopEffect(ALuint soundId);
  void pauseEffect(ALuint soundId);
  void resumeEffect(ALuint soundId);
  void stopAllEffects();
  void pauseAllEffects();
  void resumeAllEffects();
  void preloadEffect(const std::string& filePath);
  // Stops what plays the file and frees its buffer.
  void unloadEffect(const std::string& filePath);

  bool mute() const { return mute_; }
  void setMute(bool mute);
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // A source in group 0 with the file's sound attached, or null. Autoreleased.
  CDSoundSource* soundSourceForFile(const std::string& filePath);

  CDAudioManager* audioManager() const { return _audioManager; }
  CDSoundEngine* soundEngine() const { return _soundEngine; }

 private:
  SimpleAudioEngine();
  ~SimpleAudioEngine();
  SimpleAudioEngine(const SimpleAudioEngine&) = delete;
  SimpleAudioEngine& operator=(const SimpleAudioEngine&) = delete;

  bool mute_ = false;
  bool enabled_ = true;
  CDAudioManager* _audioManager = nullptr;
  CDSoundEngine* _soundEngine = nullptr;
  std::unique_ptr<CDBufferManager> _bufferManager;
};

}  // namespace kite
