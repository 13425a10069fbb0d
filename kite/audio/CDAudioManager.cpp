/*
 * Keeps one audio manager for the process, made lazily or on a background thread, and through it
 * ties the audio session to the sound engine and two long audio sources. The session category and
 * whether music may play come from the mode and, in mode 2 and unlisted modes, from whether other
 * audio plays. Session callbacks derive them again and pause, resume or start channel 0's music.
 * Interruptions release the current OpenAL context, and resumption makes the engine's context
 * current again. The file-scope state below is guarded by one recursive mutex, and end releases
 * the reference-counted instance.
 */
#include "kite/audio/CDAudioManager.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "kite/audio/CDAudioNotices.h"
#include "kite/audio/CDSoundEngine.h"
#include "kite/audio/SimpleAudioEngine.h"
#include "kite/audio/linux/AudioStreamPlayer.h"
#include "kite/base/ProgramEnd.h"

namespace kite {

namespace {

// Recursive because initAsynchronously calls configure while it already holds this lock.
std::recursive_mutex managerMutex;
CDAudioManager* s_sharedManager = nullptr;
int configuredMode = kAudioModeMusicIfNoOtherAudio;
bool modeConfigured = false;
// Goes to 1 in initAsynchronously and to 2 when sharedManager makes the instance.
int managerState = kAMStateUninitialised;
std::thread asynchInitialiser;

// True for mode 2 and for any value outside the enum, e.g. 7; the four other modes ignore other
// audio.
bool musicDependsOnOtherAudio(int mode) {
  return mode != kAudioModeEffectsOnly && mode != kAudioModeEffectsAndMusic &&
         mode != kAudioModeMediaPlayback && mode != kAudioModePlayAndRecord;
}

}  // namespace

CDAudioManager* CDAudioManager::sharedManager() {
  bool made = false;
  CDAudioManager* manager = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(managerMutex);
    if (!s_sharedManager) {
      if (!modeConfigured) configuredMode = kAudioModeMusicIfNoOtherAudio;
      s_sharedManager = new CDAudioManager(configuredMode);
      managerState = kAMStateInitialised;
      // The device closes with the sound engine, also when only the voice opened it.
      atProgramEnd(EndStep::kSound, KiteAudio::SimpleAudioEngine::destroyInstance);
      made = true;
    }
    manager = s_sharedManager;
  }
  // Posted after the lock is let go, so observers run without the manager's lock held, and only by
  // the call that made the instance.
  if (made) CDAudioNotices::post(kCDN_AudioManagerInitialised);
  return manager;
}

void CDAudioManager::configure(int mode) {
  std::lock_guard<std::recursive_mutex> lock(managerMutex);
  configuredMode = mode;
  modeConfigured = true;
}

void CDAudioManager::initAsynchronously(int mode) {
  std::lock_guard<std::recursive_mutex> lock(managerMutex);
  // A second call, or a call after sharedManager made the manager, starts no second thread.
  if (managerState != kAMStateUninitialised) return;
  managerState = kAMStateInitialising;
  configure(mode);
  // The thread's sharedManager waits for this lock, so the manager is made only after this call
  // returns; end joins the thread.
  asynchInitialiser = std::thread([] { sharedManager(); });
}

int CDAudioManager::sharedManagerState() {
  std::lock_guard<std::recursive_mutex> lock(managerMutex);
  return managerState;
}

void CDAudioManager::end() {
  std::thread initialiser;
  {
    std::lock_guard<std::recursive_mutex> lock(managerMutex);
    // The thread is taken out under the lock but joined outside it, because its sharedManager
    // needs the lock and could not finish while end held it.
    initialiser = std::move(asynchInitialiser);
  }
  if (initialiser.joinable()) initialiser.join();
  CDAudioManager* manager = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(managerMutex);
    manager = s_sharedManager;
    s_sharedManager = nullptr;
  }
  if (manager) manager->release();
}

CDAudioManager::CDAudioManager(int mode) {
  AudioSession::sharedInstance()->setDelegate(this);
  _mute = false;
  enabled_ = true;
  setMode(mode);
  _soundEngine = new CDSoundEngine();
  // Channel 0 becomes the background music and reports to this manager; channel 1 gets no delegate
  // here.
  for (int i = 0; i < 2; ++i) {
    auto* source = new CDLongAudioSource();
    source->setBackgroundMusic(i == 0);
    _audioSourceChannels.push_back(source);
  }
  _backgroundMusic = _audioSourceChannels[0];
  _backgroundMusic->setDelegate(this);
  // The lambda captures this, so the destructor removes the observer before the manager goes.
  _badContextObserver =
      CDAudioNotices::addObserver(kCDN_BadAlContext, [this] { badAlContextHandler(); });
}

CDAudioManager::~CDAudioManager() {
  stopBackgroundMusic();
  CDAudioNotices::removeObserver(_badContextObserver);
  // The players' OpenAL sources go before the engine's context.
  for (CDLongAudioSource* source : _audioSourceChannels) source->release();
  _audioSourceChannels.clear();
  _backgroundMusic = nullptr;
  _soundEngine->release();
  _soundEngine = nullptr;
  // Clears the session's delegate only when no other object has taken it over.
  if (AudioSession::sharedInstance()->delegate() == this) {
    AudioSession::sharedInstance()->setDelegate(nullptr);
    AudioSession::sharedInstance()->setWatchingOtherAudio(false);
  }
  audioSessionSetActive(false);
}

void CDAudioManager::setMode(int mode) {
  _mode = mode;
  const bool followsOtherAudio = musicDependsOnOtherAudio(mode);
  AudioSession::sharedInstance()->setWatchingOtherAudio(followsOtherAudio);
  // Modes that ignore other audio never leave music waiting, so a later change in other audio
  // cannot start it.
  if (!followsOtherAudio) _musicWaitsForOtherAudio = false;
  // The && keeps the session from being asked, and refreshed, unless the mode follows other audio;
  // e.g. mode 1 gives SoloAmbient with music whatever else plays.
  deriveCategory(followsOtherAudio && isOtherAudioPlaying());
}

void CDAudioManager::deriveCategory(bool otherAudioPlaying) {
  switch (_mode) {
    case kAudioModeEffectsOnly:
      _audioSessionCategory = AVAudioSessionCategoryAmbient;
      _willPlayBackgroundMusic = false;
      break;
    case kAudioModeEffectsAndMusic:
      _audioSessionCategory = AVAudioSessionCategorySoloAmbient;
      _willPlayBackgroundMusic = true;
      break;
    case kAudioModeMediaPlayback:
      _audioSessionCategory = AVAudioSessionCategoryPlayback;
      _willPlayBackgroundMusic = true;
      break;
    case kAudioModePlayAndRecord:
      _audioSessionCategory = AVAudioSessionCategoryPlayAndRecord;
      _willPlayBackgroundMusic = true;
      break;
    // Mode 2 and unlisted values: other audio playing gives Ambient without music, and silence
    // gives SoloAmbient with music.
    default:
      if (otherAudioPlaying) {
        _audioSessionCategory = AVAudioSessionCategoryAmbient;
        _willPlayBackgroundMusic = false;
      } else {
        _audioSessionCategory = AVAudioSessionCategorySoloAmbient;
        _willPlayBackgroundMusic = true;
      }
      break;
  }
  audioSessionSetCategory(_audioSessionCategory);
}

bool CDAudioManager::audioSessionSetActive(bool active) {
  if (!AudioSession::sharedInstance()->setActive(active)) return false;
  // The remembered state changes only when the session accepted the change.
  _audioSessionActive = active;
  return true;
}

bool CDAudioManager::audioSessionSetCategory(const std::string& category) {
  return AudioSession::sharedInstance()->setCategory(category);
}

bool CDAudioManager::isOtherAudioPlaying() {
  AudioSession::sharedInstance()->refreshOtherAudio();
  return AudioSession::sharedInstance()->otherAudioIsPlaying();
}

bool CDAudioManager::isDeviceMuted() {
  // An empty route list is taken as no output, so the device counts as muted.
  return AudioSession::sharedInstance()->currentRoute().empty();
}

CDLongAudioSource* CDAudioManager::audioSourceForChannel(int channel) {
  // Only 0 and 1 exist, so e.g. 2 or -1 gives null.
  if (channel < 0 || channel >= int(_audioSourceChannels.size())) return nullptr;
  return _audioSourceChannels[std::size_t(channel)];
}

CDLongAudioSource* CDAudioManager::audioSourceLoad(const std::string& filePath, int channel) {
  CDLongAudioSource* source = audioSourceForChannel(channel);
  // A bad channel loads nothing and returns null.
  if (source) source->load(filePath);
  return source;
}

void CDAudioManager::setMute(bool mute) {
  if (mute == _mute) return;
  _mute = mute;
  _soundEngine->setMute(mute);
  for (CDLongAudioSource* source : _audioSourceChannels) source->setMute(mute);
}

void CDAudioManager::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  _soundEngine->setEnabled(enabled);
  for (CDLongAudioSource* source : _audioSourceChannels) source->setEnabled(enabled);
}

void CDAudioManager::preloadBackgroundMusic(const std::string& filePath) {
  _backgroundMusic->load(filePath);
}

void CDAudioManager::playBackgroundMusic(const std::string& filePath, bool loop) {
  _backgroundMusic->load(filePath);
  // The source also keeps the count, so a later load applies the same loop count to its new
  // player.
  _backgroundMusic->setNumberOfLoops(loop ? -1 : 0);
  if (_willPlayBackgroundMusic && !_mute) {
    _backgroundMusic->play();
  } else {
    // When music may not play or the manager is muted, the file stays loaded but silent;
    // waitForOtherAudio records the request only in mode 2 while unmuted, so a muted request is
    // dropped.
    waitForOtherAudio();
  }
}

void CDAudioManager::stopBackgroundMusic() {
  // Clearing the wait keeps otherAudioPlayingChanged from restarting music that the game stopped.
  _musicWaitsForOtherAudio = false;
  _backgroundMusic->stop();
}

void CDAudioManager::pauseBackgroundMusic() {
  // Cleared for the same reason as in stopBackgroundMusic.
  _musicWaitsForOtherAudio = false;
  _backgroundMusic->pause();
}

void CDAudioManager::rewindBackgroundMusic() { _backgroundMusic->rewind(); }

void CDAudioManager::resumeBackgroundMusic() {
  // Music that is stopped or was never paused is not resumed, and a muted manager returns before
  // any wait is recorded.
  if (_mute || !_backgroundMusic->paused()) return;
  if (_willPlayBackgroundMusic) {
    _backgroundMusic->resume();
  } else {
    waitForOtherAudio();
  }
}

void CDAudioManager::waitForOtherAudio() {
  // Music that already plays needs no wait, and a muted manager or a mode that ignores other audio
  // never waits.
  if (musicDependsOnOtherAudio(_mode) && !_mute && !_backgroundMusic->isPlaying()) {
    _musicWaitsForOtherAudio = true;
  }
}

void CDAudioManager::otherAudioPlayingChanged() {
  if (!musicDependsOnOtherAudio(_mode)) return;
  const bool mayPlayBefore = _willPlayBackgroundMusic;
  // Uses the session's latest answer without asking it to refresh.
  deriveCategory(AudioSession::sharedInstance()->otherAudioIsPlaying());
  // Example: music plays under SoloAmbient and other audio starts; the new derivation gives
  // Ambient without music, so the music pauses and waits. When the other audio stops, the
  // derivation allows music again and the branch below resumes it.
  if (mayPlayBefore && !_willPlayBackgroundMusic && _backgroundMusic->isPlaying()) {
    // The other program takes the sound, as an interruption would: ours pauses until it ends.
    _backgroundMusic->pause();
    _musicWaitsForOtherAudio = true;
  } else if (!mayPlayBefore && _willPlayBackgroundMusic && _musicWaitsForOtherAudio) {
    _musicWaitsForOtherAudio = false;
    if (_backgroundMusic->paused()) {
      _backgroundMusic->resume();
    } else if (!_mute) {
      _backgroundMusic->play();
    }
  }
}

bool CDAudioManager::isBackgroundMusicPlaying() { return _backgroundMusic->isPlaying(); }

void CDAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener) {
  _backgroundMusicCompletionListener = std::move(listener);
}

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) {
  // Only channel 0 reaches the listener; a finish on the other channel is ignored.
  if (source == _backgroundMusic && _backgroundMusicCompletionListener) {
    _backgroundMusicCompletionListener();
  }
}

void CDAudioManager::setResignBehavior(CDResignBehavior behavior, bool autoHandle) {
  // Passing false for autoHandle leaves observing as it was; nothing here switches it off.
  if (autoHandle && !_isObservingAppEvents) _isObservingAppEvents = true;
  _resignBehavior = behavior;
}

void CDAudioManager::applicationWillResignActive() {
  if (!_isObservingAppEvents) return;
  _resigned = true;
  // Ambient while the application is inactive; applicationDidBecomeActive derives the mode's
  // category again.
  audioSessionSetCategory(AVAudioSessionCategoryAmbient);
  for (CDLongAudioSource* source : _audioSourceChannels) {
    if (_resignBehavior == kResignStop) {
      source->stop();
    } else if (_resignBehavior == kResignStopAndResume) {
      // The position is noted before stop so that the source can restart from it; with
      // kResignDoNothing every source is left as it is.
      source->systemPaused = source->isPlaying();
      if (source->systemPaused && source->audioSourcePlayer()) {
        source->systemPauseLocation = source->audioSourcePlayer()->currentTime();
      }
      source->stop();
    }
  }
}

void CDAudioManager::applicationDidBecomeActive() {
  if (!_isObservingAppEvents || !_resigned) return;
  _resigned = false;
  // Derives the category again, replacing the Ambient set on resign.
  setMode(_mode);
  // When music may not play now, the sources stay marked systemPaused and are not restarted.
  if (_resignBehavior != kResignStopAndResume || !_willPlayBackgroundMusic) return;
  for (CDLongAudioSource* source : _audioSourceChannels) {
    if (!source->systemPaused) continue;
    if (source->audioSourcePlayer()) {
      source->audioSourcePlayer()->setCurrentTime(source->systemPauseLocation);
    }
    source->play();
    // Also cleared here because play returns early on a disabled source without clearing it.
    source->systemPaused = false;
  }
}

void CDAudioManager::applicationWillTerminate() {
  if (_isObservingAppEvents) stopBackgroundMusic();
}

void CDAudioManager::audioSessionInterrupted() {
  if (_interrupted) return;
  // A repeated interruption notice does nothing until a resume clears this flag.
  _interrupted = true;
  audioSessionSetActive(false);
  if (alcGetCurrentContext()) {
    alcMakeContextCurrent(nullptr);
    // Clears any OpenAL error that the context change left behind.
    alGetError();
  }
}

void CDAudioManager::audioSessionResumed() {
  if (!_interrupted) return;
  _interrupted = false;
  AudioSession* session = AudioSession::sharedInstance();
  bool active = audioSessionSetActive(true);
  // One attempt plus up to 10 retries, each after activationRetryInterval seconds, so at most 11
  // attempts.
  for (int retry = 0; !active && retry < 10; ++retry) {
    std::this_thread::sleep_for(std::chrono::duration<double>(session->activationRetryInterval()));
    active = audioSessionSetActive(true);
  }
  // The engine's context is made current whether or not activation succeeded.
  if (!alcGetCurrentContext()) {
    alcMakeContextCurrent(_soundEngine->openALContext());
    alGetError();
  }
}

void CDAudioManager::badAlContextHandler() {
  // Acts only when an interruption is on record and no context is current; the resume path then
  // clears _interrupted.
  if (_interrupted && !alcGetCurrentContext()) audioSessionResumed();
}

}  // namespace kite
