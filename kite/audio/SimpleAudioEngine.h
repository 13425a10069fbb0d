#pragma once

namespace KiteAudio {

// The one object the rest of the system plays sound through: one background music track
// and any number of short sound effects. File names are resolved by the file layer and
// handed to the platform layer (kite::SimpleAudioEngine). Volumes are clamped to 0..1
// (NaN counts as 0). Not reference-counted: one instance, made by getInstance and deleted
// by destroyInstance, which also ends the platform audio engine and is the sound's step of the
// program's end (kite/base/ProgramEnd.h). Main thread only.
class SimpleAudioEngine {
 public:
  static SimpleAudioEngine* getInstance();
  // Deletes the instance (scripts holding it then find it answering nothing) and always
  // ends the platform audio engine, instance or not.
  static void destroyInstance();

  virtual ~SimpleAudioEngine();

  virtual void preloadMusic(const char* filePath);
  virtual void playMusic(const char* filePath, bool loop = false);
  // The flag is not used.
  virtual void stopMusic(bool releaseData = false);
  virtual void pauseMusic();
  virtual void resumeMusic();
  virtual void rewindMusic();
  virtual bool willPlayMusic();
  virtual bool isMusicPlaying();
  virtual float getMusicVolume();
  virtual void setMusicVolume(float volume);
  virtual float getEffectsVolume();
  virtual void setEffectsVolume(float volume);
  // The effect's handle: the OpenAL source playing it, or 0xFEEDBAB (not played: the file
  // failed to load, sound is off, or the engine does not work) or 0xFEEDFAC (no source).
  // A handle names a source: once it is reused, the old handle acts on the new effect.
  virtual unsigned int playEffect(const char* filePath, bool loop = false, float pitch = 1.0f,
                                  float pan = 0.0f, float gain = 1.0f);
  virtual void pauseEffect(unsigned int soundId);
  virtual void pauseAllEffects();
  virtual void resumeEffect(unsigned int soundId);
  virtual void resumeAllEffects();
  virtual void stopEffect(unsigned int soundId);
  virtual void stopAllEffects();
  virtual void preloadEffect(const char* filePath);
  virtual void unloadEffect(const char* filePath);

 protected:
  SimpleAudioEngine() = default;
};

}  // namespace KiteAudio
