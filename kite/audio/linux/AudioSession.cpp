#include "kite/audio/linux/AudioSession.h"

namespace kite {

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
  _failingActivations = 0;
  _activationAttempts = 0;
  _retryInterval = 0.5;
}

}  // namespace kite
