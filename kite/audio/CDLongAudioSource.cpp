/*
 * Wraps one stream player per source and keeps the volume, mute and loop count itself, reapplying
 * them to each new player, alongside its own paused, stopped and enabled flags. Every method copes
 * with a missing player by changing only these values.
 */
#include "kite/audio/CDLongAudioSource.h"

#include "kite/audio/CDAudioManager.h"
#include "kite/audio/CDUtilities.h"
#include "kite/audio/linux/AudioStreamPlayer.h"

namespace kite {

CDLongAudioSource::CDLongAudioSource() = default;

CDLongAudioSource::~CDLongAudioSource() = default;

void CDLongAudioSource::load(const std::string& filePath) {
  // Loading the already loaded path again restarts it from the beginning instead of opening it
  // anew, because rewind also plays.
  if (_state == 1 && filePath == _filePath) {
    pause();
    rewind();
  } else {
    _player.reset();
    _filePath = filePath;
    _player = AudioStreamPlayer::create(CDUtilities::fullPathFromRelativePath(filePath));
    if (_player) {
      _player->prepareToPlay();
      _player->setFinishHandler([this] { audioPlayerDidFinishPlaying(true); });
      // The delegate hears of a new file only when its player could be made.
      if (_delegate) _delegate->cdAudioSourceFileDidChange(this);
    }
  }
  if (_player) {
    _player->setVolume(_mute ? 0.0f : _volume);
    _player->setNumberOfLoops(_numberOfLoops);
  }
  // State 1 marks a file as loaded even when its player failed, and isPlaying then answers false.
  _state = 1;
}

void CDLongAudioSource::play() {
  if (!enabled_) return;
  systemPaused = false;
  _paused = false;
  _stopped = false;
  if (_player) _player->play();
}

void CDLongAudioSource::stop() {
  _paused = false;
  _stopped = true;
  if (_player) _player->stop();
}

void CDLongAudioSource::pause() {
  _paused = true;
  if (_player) _player->pause();
}

void CDLongAudioSource::rewind() {
  _paused = false;
  if (_player) {
    _player->setCurrentTime(0);
    _player->play();
  }
  _stopped = false;
}

void CDLongAudioSource::resume() {
  // A stopped source needs play, not resume, to start again.
  if (_stopped) return;
  _paused = false;
  if (_player) _player->play();
}

bool CDLongAudioSource::isPlaying() {
  if (_state == 0 || !_player) return false;
  return _player->isPlaying();
}

void CDLongAudioSource::setVolume(float volume) {
  _volume = volume;
  if (_player && !_mute) _player->setVolume(volume);
}

void CDLongAudioSource::setMute(bool mute) {
  if (mute == _mute) return;
  _mute = mute;
  // The volume is kept while muted, so unmuting restores it.
  if (_player) _player->setVolume(mute ? 0.0f : _volume);
}

void CDLongAudioSource::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled && _player) {
    _player->stop();
    _player->setCurrentTime(0);
  }
}

void CDLongAudioSource::setNumberOfLoops(int64_t loops) {
  if (_player) _player->setNumberOfLoops(loops);
  _numberOfLoops = loops;
}

void CDLongAudioSource::audioPlayerDidFinishPlaying(bool) {
  if (_delegate) _delegate->cdAudioSourceDidFinishPlaying(this);
}

void CDLongAudioSource::audioPlayerBeginInterruption() {}

void CDLongAudioSource::audioPlayerEndInterruption() {
  // Background music stays silent after an interruption when the manager exists and says music may
  // not play.
  if (_backgroundMusic && CDAudioManager::sharedManagerState() == kAMStateInitialised &&
      !CDAudioManager::sharedManager()->willPlayBackgroundMusic()) {
    return;
  }
  if (_player) _player->play();
}

}  // namespace kite
