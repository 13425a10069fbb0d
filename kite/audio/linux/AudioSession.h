#pragma once

#include <atomic>
#include <chrono>
#include <optional>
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
  // The answer to "is other audio playing" changed (on the main thread, at a frame).
  virtual void otherAudioPlayingChanged() {}
};

// The process's audio session. Linux shares the sound device without asking: activation
// and categories always succeed, the route is never empty (never muted), and no interruption
// comes by itself. Other audio is playing when a desktop media player on the session bus
// reports "Playing"; the players are asked on the session bus's thread, never waited for
// (except by askOtherAudioNow, at the launch): the session keeps the latest answer, and a
// question that fails (no bus, a player that does not answer in time) leaves it as it was;
// a player silent for kSilentQuestionsToGiveUp questions in a row counts as not playing. Tests
// can pin other audio, make activations fail, deliver an interruption, and shorten the wait between
// reactivation attempts. Process-wide; main thread only, except `refreshOtherAudio` and
// `setWatchingOtherAudio`.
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
  // The latest answer of the media players (false before the first one), or the value a
  // test pinned.
  bool otherAudioIsPlaying() const { return _pinnedOtherAudio.value_or(_otherAudioPlaying); }
  // Asks the media players again (at most one question waits at a time). The answer comes at
  // a later frame of the director's scheduler as it is now; a changed one reaches the
  // delegate's otherAudioPlayingChanged. Any thread, once the director is made.
  void refreshOtherAudio();
  // Asks the media players and waits for the answer at most `limit`; the answer then holds
  // at once, before any frame. False when it has not come in time: it is heard at a later
  // frame, as refreshOtherAudio's is. The launch asks so before the main script runs, so that
  // music asked for in the first frame never plays over a player. Main thread.
  bool askOtherAudioNow(std::chrono::milliseconds limit);
  // While on, the media players are asked again every kOtherAudioRefreshSeconds of the
  // process clock, at frames, once an answer has come. Any thread.
  void setWatchingOtherAudio(bool watching) { _watchingOtherAudio = watching; }
  bool watchingOtherAudio() const { return _watchingOtherAudio; }
  static constexpr double kOtherAudioRefreshSeconds = 2.0;
  // The name of the current output route ("" when there is none).
  std::string currentRoute() const { return "Speaker"; }
  // Seconds between attempts to reactivate after an interruption (0.5).
  double activationRetryInterval() const { return _retryInterval; }

  // --- Tests ---
  // Pins the answer: the media players' answers no longer change it, until reset.
  void setOtherAudioPlayingForTesting(bool playing) { _pinnedOtherAudio = playing; }
  // The next `count` activations fail; the number of setActive(true) calls so far.
  void failActivationsForTesting(int count) { _failingActivations = count; }
  int activationAttempts() const { return _activationAttempts; }
  void setActivationRetryIntervalForTesting(double seconds) { _retryInterval = seconds; }
  void beginInterruptionForTesting();
  void endInterruptionForTesting();
  // Back to the state of a fresh process (the delegate is kept); answers to questions asked
  // before are dropped.
  void resetForTesting();

 private:
  AudioSession() = default;
  // Hands a bus job's answer to a later frame. Session bus thread.
  static void deliverAnswer(unsigned generation, std::optional<bool> playing, std::string why);
  // Empty `playing`: the question failed (`why`), the last answer holds.
  void otherAudioAnswered(unsigned generation, std::optional<bool> playing, const std::string& why);
  void watchFrame();

  AudioSessionDelegate* _delegate = nullptr;
  std::string _category;
  bool _active = false;
  bool _otherAudioPlaying = false;
  // The line about a failed question was written since the last answer.
  bool _saidNoAnswer = false;
  std::optional<bool> _pinnedOtherAudio;
  std::atomic<bool> _watchingOtherAudio{false};
  std::atomic<double> _otherAudioAskedAt{0};  // process-clock seconds
  std::atomic<unsigned> _generation{0};
  int _failingActivations = 0;
  int _activationAttempts = 0;
  double _retryInterval = 0.5;
};

}  // namespace kite
