#pragma once

#include <string>

namespace kite {

// The audio session categories the audio manager chooses from.
extern const char* const AVAudioSessionCategoryAmbient;
extern const char* const AVAudioSessionCategorySoloAmbient;
extern const char* const AVAudioSessionCategoryPlayback;
extern const char* const AVAudioSessionCategoryPlayAndRecord;

// Told when an interruption (a call, another program taking the sound) begins and ends.
class AudioSessionDelegate {
 public:
  virtual ~AudioSessionDelegate() = default;
  virtual void beginInterruption() = 0;
  virtual void endInterruption() = 0;
};

// The process's audio session. Linux shares the sound device without asking: activation
// and categories always succeed, no other program's audio is ever reported, the route is
// never empty (never muted), and no interruption comes by itself. Tests can make other
// audio play, make activations fail, deliver an interruption, and shorten the wait between
// reactivation attempts. Process-wide; main thread only.
class AudioSession {
 public:
  static AudioSession* sharedInstance();

  // Not retained; null to stop the notices.
  void setDelegate(AudioSessionDelegate* delegate) { _delegate = delegate; }
  AudioSessionDelegate* delegate() const { return _delegate; }
  bool setCategory(const std::string& category);
  const std::string& category() const { return _category; }
  bool setActive(bool active);
  bool active() const { return _active; }
  bool otherAudioIsPlaying() const { return _otherAudioPlaying; }
  // The name of the current output route ("" when there is none).
  std::string currentRoute() const { return "Speaker"; }
  // Seconds between attempts to reactivate after an interruption (0.5).
  double activationRetryInterval() const { return _retryInterval; }

  // --- Tests ---
  void setOtherAudioPlayingForTesting(bool playing) { _otherAudioPlaying = playing; }
  // The next `count` activations fail; the number of setActive(true) calls so far.
  void failActivationsForTesting(int count) { _failingActivations = count; }
  int activationAttempts() const { return _activationAttempts; }
  void setActivationRetryIntervalForTesting(double seconds) { _retryInterval = seconds; }
  void beginInterruptionForTesting();
  void endInterruptionForTesting();
  // Back to the state of a fresh process (the delegate is kept).
  void resetForTesting();

 private:
  AudioSession() = default;
  AudioSessionDelegate* _delegate = nullptr;
  std::string _category;
  bool _active = false;
  bool _otherAudioPlaying = false;
  int _failingActivations = 0;
  int _activationAttempts = 0;
  double _retryInterval = 0.5;
};

}  // namespace kite
