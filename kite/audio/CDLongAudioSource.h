#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kite/audio/CDAudioInterruptTarget.h"

namespace kite {

class AudioStreamPlayer;
class CDLongAudioSource;

// Told when a long audio source's file finished playing or was replaced. Both optional.
class CDLongAudioSourceDelegate {
 public:
  virtual ~CDLongAudioSourceDelegate() = default;
  virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {}
  virtual void cdAudioSourceFileDidChange(CDLongAudioSource*) {}
};

// One streamed sound file (music) on a player of its own (AudioStreamPlayer). A file that
// cannot be opened leaves the source without a player: playing, pausing and volume changes
// then do nothing and isPlaying is false. Reference-counted; owned by the audio manager.
// Main thread only.
class CDLongAudioSource : public CDAudioInterruptTarget {
 public:
  CDLongAudioSource();
  ~CDLongAudioSource() override;

  // Loading the file already loaded pauses and rewinds it (so it plays from the start);
  // another file replaces the player. Either way the volume and loop count are applied.
  void load(const std::string& filePath);
  // Only while enabled.
  void play();
  // Keeps the place.
  void stop();
  void pause();
  // Back to the start, playing.
  void rewind();
  // Nothing after stop.
  void resume();
  bool isPlaying();
  float volume() const { return _volume; }
  // Applied when a file is loaded and not muted; kept for files loaded later.
  void setVolume(float volume);
  bool mute() const override { return _mute; }
  void setMute(bool mute) override;
  bool enabled() const override { return enabled_; }
  // false stops playing and goes back to the start.
  void setEnabled(bool enabled) override;
  // -1 loops forever, 0 plays once.
  int64_t numberOfLoops() const { return _numberOfLoops; }
  void setNumberOfLoops(int64_t loops);
  bool paused() const { return _paused; }
  bool stopped() const { return _stopped; }
  bool backgroundMusic() const { return _backgroundMusic; }
  void setBackgroundMusic(bool backgroundMusic) { _backgroundMusic = backgroundMusic; }
  CDLongAudioSourceDelegate* delegate() const { return _delegate; }
  // Not retained.
  void setDelegate(CDLongAudioSourceDelegate* delegate) { _delegate = delegate; }
  // Null before a file is loaded or when it could not be opened.
  AudioStreamPlayer* audioSourcePlayer() const { return _player.get(); }
  const std::string& audioSourceFilePath() const { return _filePath; }
  // 0 before the first load, 1 after.
  int state() const { return _state; }

  // Kept by the audio manager while it has stopped the source on resigning.
  bool systemPaused = false;
  double systemPauseLocation = 0;

  // From the player.
  void audioPlayerDidFinishPlaying(bool successfully);
  void audioPlayerBeginInterruption();
  void audioPlayerEndInterruption();

 private:
  std::unique_ptr<AudioStreamPlayer> _player;
  std::string _filePath;
  int64_t _numberOfLoops = 0;
  float _volume = 1.0f;
  CDLongAudioSourceDelegate* _delegate = nullptr;
  bool _mute = false;
  bool enabled_ = true;
  bool _backgroundMusic = false;
  bool _paused = false;
  bool _stopped = false;
  int _state = 0;
};

}  // namespace kite
