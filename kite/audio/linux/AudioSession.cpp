#include "kite/audio/linux/AudioSession.h"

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
// Whether the line about having no answer was written since the last answer.
std::atomic<bool> s_saidNoAnswer{false};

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

void AudioSession::refreshOtherAudio() {
  _otherAudioAskedAt = Clock::seconds();
  if (s_questionWaiting.exchange(true)) return;
  const unsigned generation = _generation;
  SessionBus::getInstance()->post(
      "media players' state", [generation](sd_bus* bus, const std::string& whyNoBus) {
        s_questionWaiting = false;
        std::string why = whyNoBus;
        std::optional<bool> playing;
        if (bus) playing = mediaPlayerIsPlaying(bus, SessionBus::kCallTimeout, why);
        if (playing) {
          s_saidNoAnswer = false;
        } else if (!s_saidNoAnswer.exchange(true)) {
          log("audio session: other audio counts as not playing: %s", why.c_str());
        }
        SessionBus::getInstance()->deliver([generation, answer = playing.value_or(false)] {
          sharedInstance()->otherAudioAnswered(generation, answer);
        });
      });
}

void AudioSession::otherAudioAnswered(unsigned generation, bool playing) {
  if (generation != _generation) return;
  if (_watchingOtherAudio) {
    // Made again at every answer: a scheduler that was emptied meanwhile gets it back.
    Director::getInstance()->getScheduler()->schedulePerFrame([this](float) { watchFrame(); }, this,
                                                              0, false);
  }
  const bool before = otherAudioIsPlaying();
  _otherAudioPlaying = playing;
  if (otherAudioIsPlaying() != before && _delegate) _delegate->otherAudioPlayingChanged();
}

void AudioSession::watchFrame() {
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
  _pinnedOtherAudio.reset();
  _watchingOtherAudio = false;
  _otherAudioAskedAt = 0;
  ++_generation;
  _failingActivations = 0;
  _activationAttempts = 0;
  _retryInterval = 0.5;
}

}  // namespace kite
