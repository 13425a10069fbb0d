#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "shell/voice/Decapsulator.h"

namespace kite {
class AudioStreamPlayer;
}

// Told when the playback it asked for stops or ends (also when it never started).
class PlayingDelegate {
 public:
  virtual ~PlayingDelegate() = default;
  virtual void playingStoped() = 0;
};

// The process-wide voice player. ".spx" paths play through a Decapsulator, ".mp3" paths
// through the sound engine's file player (their end is not reported); any other path is
// not played. The delegate is the last one a playback took; it stays set after playback
// ends, so every later stop tells it again. Delegates are borrowed: one going away calls
// `forgetDelegate`.
//
// Any thread: every call runs under one lock, and no delegate is called while it is held.
// The end of a ".spx" playback is reported on the voice queue. While a message plays the
// proximity sensor (ProximitySensor) is watched: near the user the session takes the
// play-and-record category, away from the user the playback category again, with
// "ToGame_AudioNormal". The sound stays on the default output either way: this OpenAL cannot
// move a sound that plays to an earpiece.
class PlayerManager : public DecapsulatingDelegate {
 public:
  static PlayerManager* sharedManager();
  // The manager when it was made, else null.
  static PlayerManager* existing();
  // Stops playback without telling anyone and drops the manager.
  static void destroyInstance();

  void playAudioWithFileName(const std::string& path, PlayingDelegate* delegate);
  void stopPlaying();
  void decapsulatingAndPlayingOver(Decapsulator* decapsulator) override;
  void sensorStateChange(bool nearUser);
  void forgetDelegate(PlayingDelegate* delegate);

  // The last path asked for ("" before the first).
  std::string filename();
  // Whether a ".spx" or ".mp3" playback is under way (not yet stopped or ended).
  bool isPlaying();
  // The decapsulator of the ".spx" file playing (tests; may go at any time).
  Decapsulator* currentDecapsulator();

 private:
  PlayerManager();
  ~PlayerManager() override;
  void startProximityMonitering();
  void stopProximityMonitering();
  struct Dropped {
    std::unique_ptr<Decapsulator> decapsulator;
    std::unique_ptr<kite::AudioStreamPlayer> audioPlayer;
  };
  // Under `_lock`: takes the playback out, to be destroyed once the lock is released.
  Dropped dropPlaybackLocked();
  // The delegate to tell of the end of that playback, if it is still the current one.
  PlayingDelegate* finishPlayback(uint64_t generation);

  std::recursive_mutex _lock;
  std::unique_ptr<Decapsulator> _decapsulator;
  std::unique_ptr<kite::AudioStreamPlayer> _avAudioPlayer;
  PlayingDelegate* _delegate = nullptr;
  std::string _filename;
  bool _playing = false;
  // Counts playbacks, so that the end of one that was replaced is not reported.
  uint64_t _generation = 0;
};
