/*
 * Keeps the process's audio session: the category and activation are stored values, and a test
 * counter can make activations fail. Whether other audio plays is learnt by asking the media
 * players on the session bus's thread. refreshOtherAudio posts a question whose answer comes back
 * through deliverAnswer to otherAudioAnswered. askOtherAudioNow blocks up to a limit and hands a
 * late answer to that same path. Each question carries the generation current when it was asked;
 * resetForTesting bumps it, and otherAudioAnswered drops answers from older generations. While
 * watching is on, every answer schedules watchFrame, which asks again once
 * kOtherAudioRefreshSeconds have passed since the last question.
 */
#include "kite/audio/linux/AudioSession.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "kite/audio/linux/MediaPlayers.h"
#include "kite/base/Clock.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/SessionBus.h"

namespace kite {
namespace {

// A question posted and not yet begun: a later refresh would get the same answer.
std::atomic<bool> s_questionWaiting{false};

struct PlayersAnswer {
  std::optional<bool> playing;  // empty: the question failed
  std::string why;
};

// What the questions of one session's generation learnt of the silent players. Session bus
// thread only; never destroyed, as that thread may be asking at the process's exit.
struct SilentPlayersOf {
  unsigned generation = 0;
  SilentMediaPlayers players;
};
SilentPlayersOf& silentPlayers() {
  static auto* silent = new SilentPlayersOf;
  return *silent;
}

// The question itself, on the session bus's thread.
PlayersAnswer askPlayers(sd_bus* bus, const std::string& whyNoBus, unsigned generation) {
  SilentPlayersOf& silent = silentPlayers();
  // A new generation starts with no silent players remembered, so silence counted before a reset
  // does not carry over into the fresh state.
  if (silent.generation != generation) silent = {generation, {}};
  // With no bus the answer stays empty and `why` is the bus's reason, so otherAudioAnswered keeps
  // the last answer.
  PlayersAnswer answer{std::nullopt, whyNoBus};
  if (bus) {
    answer.playing =
        mediaPlayerIsPlaying(bus, SessionBus::kCallTimeout, silent.players, answer.why);
  }
  return answer;
}

// A question whose asker waits for it: the answer goes to the asker, or, once the asker has
// stopped waiting, to a later frame.
struct AwaitedAnswer {
  std::mutex mutex;
  std::condition_variable came;
  std::optional<PlayersAnswer> answer;
  bool givenUp = false;
};

}  // namespace

const char* const AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const char* const AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

AudioSession* AudioSession::sharedInstance() {
  static AudioSession session;
  return &session;
}

bool AudioSession::setCategory(const std::string& category) {
  _category = category;
  return true;
}

// Only activations count as attempts and use up the failures a test asked for; deactivation
// succeeds every time.
bool AudioSession::setActive(bool active) {
  if (active) {
    ++_activationAttempts;
    if (_failingActivations > 0) {
      --_failingActivations;
      return false;
    }
  }
  _active = active;
  return true;
}

void AudioSession::deliverAnswer(unsigned generation, std::optional<bool> playing,
                                 std::string why) {
  // Generation and answer are captured by value, so the delivered job owns them after this
  // bus-thread job has returned.
  SessionBus::getInstance()->deliver([generation, playing, why = std::move(why)] {
    sharedInstance()->otherAudioAnswered(generation, playing, why);
  });
}

void AudioSession::refreshOtherAudio() {
  // Stamped even when no new question is posted, so watchFrame waits a full interval before asking
  // again.
  _otherAudioAskedAt = Clock::seconds();
  // exchange returns the previous flag: when a question is already posted and not yet begun, this
  // call shares its answer instead of queueing a second one.
  if (s_questionWaiting.exchange(true)) return;
  const unsigned generation = _generation;
  SessionBus::getInstance()->post(
      "media players' state", [generation](sd_bus* bus, const std::string& whyNoBus) {
        // Cleared as the job begins, before the possibly slow call, so a refresh that comes during
        // the call posts a new question instead of relying on an answer that may predate the
        // change.
        s_questionWaiting = false;
        PlayersAnswer answer = askPlayers(bus, whyNoBus, generation);
        deliverAnswer(generation, answer.playing, std::move(answer.why));
      });
}

bool AudioSession::askOtherAudioNow(std::chrono::milliseconds limit) {
  _otherAudioAskedAt = Clock::seconds();
  const unsigned generation = _generation;
  // Shared ownership keeps the meeting point alive for the bus job even after this call has
  // returned on a timeout.
  auto awaited = std::make_shared<AwaitedAnswer>();
  SessionBus::getInstance()->post(
      "media players' state", [generation, awaited](sd_bus* bus, const std::string& whyNoBus) {
        PlayersAnswer answer = askPlayers(bus, whyNoBus, generation);
        {
          std::lock_guard lock(awaited->mutex);
          // Under the mutex the job either hands the answer to the waiter or, when the waiter has
          // already timed out, falls back to deliverAnswer; the lock makes the two exclusive, so
          // the answer is heard once.
          if (!awaited->givenUp) {
            awaited->answer = std::move(answer);
            awaited->came.notify_one();
            return;
          }
        }
        deliverAnswer(generation, answer.playing, std::move(answer.why));
      });
  std::unique_lock lock(awaited->mutex);
  // The predicate covers spurious wakeups; wait_for returns false only when the limit passed with
  // no answer set.
  if (!awaited->came.wait_for(lock, limit, [&] { return awaited->answer.has_value(); })) {
    awaited->givenUp = true;
    return false;
  }
  const PlayersAnswer answer = *awaited->answer;
  // The answer is copied out first, so the mutex is not held while otherAudioAnswered schedules
  // frames and calls the delegate.
  lock.unlock();
  otherAudioAnswered(generation, answer.playing, answer.why);
  return true;
}

void AudioSession::otherAudioAnswered(unsigned generation, std::optional<bool> playing,
                                      const std::string& why) {
  if (generation != _generation) return;
  if (_watchingOtherAudio) {
    // Made again at every answer: a scheduler that was emptied meanwhile gets it back.
    Director::getInstance()->getScheduler()->schedulePerFrame([this](float) { watchFrame(); }, this,
                                                              0, false);
  }
  if (!playing) {
    // What the players do is unknown: the last answer holds.
    if (!_saidNoAnswer) {
      log("audio session: no answer from the media players (%s): other audio still counts as "
          "%s",
          why.c_str(), _otherAudioPlaying ? "playing" : "not playing");
    }
    _saidNoAnswer = true;
    return;
  }
  _saidNoAnswer = false;
  // Compares otherAudioIsPlaying rather than the field, so while a test has pinned the value,
  // answers still update the field but never notify the delegate.
  const bool before = otherAudioIsPlaying();
  _otherAudioPlaying = *playing;
  if (otherAudioIsPlaying() != before && _delegate) _delegate->otherAudioPlayingChanged();
}

void AudioSession::watchFrame() {
  // Unschedules itself once watching is off; a later answer while watching is on schedules it
  // again.
  if (!_watchingOtherAudio) {
    Director::getInstance()->getScheduler()->unscheduleUpdate(this);
  } else if (Clock::seconds() - _otherAudioAskedAt >= kOtherAudioRefreshSeconds) {
    refreshOtherAudio();
  }
}

void AudioSession::beginInterruptionForTesting() {
  if (_delegate) _delegate->beginInterruption();
}

void AudioSession::endInterruptionForTesting() {
  if (_delegate) _delegate->endInterruption();
}

void AudioSession::resetForTesting() {
  _category.clear();
  _active = false;
  _otherAudioPlaying = false;
  _saidNoAnswer = false;
  _pinnedOtherAudio.reset();
  _watchingOtherAudio = false;
  _otherAudioAskedAt = 0;
  // Questions already in flight carry the old generation, so their answers are dropped when they
  // arrive.
  ++_generation;
  _failingActivations = 0;
  _activationAttempts = 0;
  _retryInterval = 0.5;
}

}  // namespace kite
