#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kite/audio/CDAudioInterruptTarget.h"
#include "kite/audio/CDLongAudioSource.h"
#include "kite/audio/linux/AudioSession.h"

namespace kite {

class CDSoundEngine;

// What the application wants of the audio session.
enum CDAudioManagerMode : int {
  kAudioModeEffectsOnly = 0,
  kAudioModeEffectsAndMusic = 1,
  // Also any value not listed.
  kAudioModeMusicIfNoOtherAudio = 2,
  kAudioModeMediaPlayback = 3,
  kAudioModePlayAndRecord = 4,
};

// What happens to the long sources when the application resigns active (only with
// auto-handling, which this system does not switch on).
enum CDResignBehavior : int {
  kResignDoNothing = 0,
  kResignStopAndResume = 1,
  kResignStop = 2,
};

// sharedManagerState values.
enum : int { kAMStateUninitialised = 0, kAMStateInitialising = 1, kAMStateInitialised = 2 };

// The process-wide owner of the audio session and the sound engine. It chooses the session
// category from a mode, plays the background music on channel 0 of two long audio sources,
// and keeps sound working across session interruptions. In kAudioModeMusicIfNoOtherAudio it
// follows the session's answer to "is other audio playing" as it changes: music asked for
// while other audio plays waits, music playing when other audio starts is paused, and both go
// on when the other audio stops, unless the game paused or stopped the music meanwhile.
// Reference-counted; one instance, made by sharedManager and destroyed by end. Main thread,
// except initAsynchronously.
class CDAudioManager : public CDAudioInterruptTarget,
                       public CDLongAudioSourceDelegate,
                       public AudioSessionDelegate {
 public:
  // Made on first call (mode 2 unless configure said otherwise); posts
  // kCDN_AudioManagerInitialised when made.
  static CDAudioManager* sharedManager();
  static void configure(int mode);
  // Makes the manager on a thread of its own (only when none is made or being made).
  static void initAsynchronously(int mode);
  static int sharedManagerState();
  // Destroys the manager (waiting for an asynchronous start): its music stops, its sound
  // engine and channels go, the session is deactivated. The next sharedManager makes a
  // new one.
  static void end();

  // Derives the category and willPlayBackgroundMusic from the mode (in mode 2 from the
  // session's latest answer, which it asks to refresh).
  void setMode(int mode);
  int mode() const { return _mode; }
  bool audioSessionSetActive(bool active);
  bool audioSessionSetCategory(const std::string& category);
  bool isOtherAudioPlaying();
  bool isDeviceMuted();

  // Channel 0 (the background music) or 1; null for other indices.
  CDLongAudioSource* audioSourceForChannel(int channel);
  CDLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);

  bool mute() const override { return _mute; }
  // Passed to the sound engine and every channel when changed.
  void setMute(bool mute) override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabled) override;

  // --- Background music ---
  void preloadBackgroundMusic(const std::string& filePath);
  // Loads the file and plays it when music may play and the manager is not muted.
  void playBackgroundMusic(const std::string& filePath, bool loop);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void rewindBackgroundMusic();
  // Only when music may play, not muted, and the music is paused.
  void resumeBackgroundMusic();
  bool isBackgroundMusicPlaying();
  // Called when the background music finishes playing.
  void setBackgroundMusicCompletionListener(std::function<void()> listener);

  void setResignBehavior(CDResignBehavior behavior, bool autoHandle);
  CDResignBehavior resignBehavior() const { return _resignBehavior; }
  // The application's notices, acted on only with auto-handling.
  void applicationWillResignActive();
  void applicationDidBecomeActive();
  void applicationWillTerminate();

  CDSoundEngine* soundEngine() const { return _soundEngine; }
  CDLongAudioSource* backgroundMusic() const { return _backgroundMusic; }
  bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }
  const std::string& audioSessionCategory() const { return _audioSessionCategory; }

  // --- Interruptions ---
  void beginInterruption() override { audioSessionInterrupted(); }
  void endInterruption() override { audioSessionResumed(); }
  // Mode 2 derives its category again; waiting music starts or playing music yields.
  void otherAudioPlayingChanged() override;
  void audioSessionInterrupted();
  // Reactivates the session (at most 11 attempts, activationRetryInterval apart) and
  // makes the sound engine's context current again. Sleeps on the calling thread.
  void audioSessionResumed();
  void badAlContextHandler();

  void cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) override;

 private:
  explicit CDAudioManager(int mode);
  ~CDAudioManager() override;
  // The category and willPlayBackgroundMusic of the current mode.
  void deriveCategory(bool otherAudioPlaying);
  // Remembers music asked for that other audio keeps silent.
  void waitForOtherAudio();

  CDSoundEngine* _soundEngine = nullptr;
  CDLongAudioSource* _backgroundMusic = nullptr;
  std::vector<CDLongAudioSource*> _audioSourceChannels;
  std::string _audioSessionCategory;
  int _mode = kAudioModeMusicIfNoOtherAudio;
  std::function<void()> _backgroundMusicCompletionListener;
  bool _willPlayBackgroundMusic = false;
  bool _mute = false;
  bool _resigned = false;
  bool _interrupted = false;
  bool _audioSessionActive = false;
  bool enabled_ = true;
  bool _isObservingAppEvents = false;
  // The game asked for the music while other audio kept it silent (mode 2 only).
  bool _musicWaitsForOtherAudio = false;
  CDResignBehavior _resignBehavior = kResignDoNothing;
  int _badContextObserver = 0;
};

}  // namespace kite
