#pragma once

#include <string>

#include "kite/2d/Component.h"

namespace studio {

// A component that plays music and sound effects through the audio facade
// (KiteAudio::SimpleAudioEngine), with a file and a loop flag of its own for the calls made
// without arguments. Removing it from its node stops the background music (releasing its
// data) and every effect, whoever started them. `create` returns an autoreleased
// component named "CCComAudio". Main thread only.
class ComAudio : public kite::Component {
 public:
  static ComAudio* create();
  // The editor registry's create function.
  static kite::Ref* createInstance();

  bool init() override;
  void onEnter() override;
  void onExit() override;
  // A scene entry (`const rapidjson::Value*`) of class "CCBackgroundAudio" (preloads the
  // music and starts it at once, looping when "loop" is not 0) or "CCComAudio" (preloads
  // the effect); resource type 0.
  bool serialize(void* value) override;

  // Shuts the audio engine down.
  void end();

  void preloadBackgroundMusic(const char* filePath);
  void playBackgroundMusic(const char* filePath, bool loop);
  void playBackgroundMusic(const char* filePath);
  // The component's own file and loop flag.
  void playBackgroundMusic();
  void stopBackgroundMusic(bool releaseData);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  void rewindBackgroundMusic();
  bool willPlayBackgroundMusic();
  bool isBackgroundMusicPlaying();
  float getBackgroundMusicVolume();
  void setBackgroundMusicVolume(float volume);
  float getEffectsVolume();
  void setEffectsVolume(float volume);

  // The effect's sound id.
  unsigned int playEffect(const char* filePath, bool loop);
  unsigned int playEffect(const char* filePath);
  // The component's own file and loop flag.
  unsigned int playEffect();
  void pauseEffect(unsigned int soundId);
  void pauseAllEffects();
  void resumeEffect(unsigned int soundId);
  void resumeAllEffects();
  void stopEffect(unsigned int soundId);
  void stopAllEffects();
  void preloadEffect(const char* filePath);
  void unloadEffect(const char* filePath);

  void setFile(const char* filePath);
  const char* getFile() const { return _filePath.c_str(); }
  void setLoop(bool loop) { _loop = loop; }
  bool isLoop() const { return _loop; }

 protected:
  ComAudio();

 private:
  std::string _filePath;
  bool _loop = false;
};

}  // namespace studio
