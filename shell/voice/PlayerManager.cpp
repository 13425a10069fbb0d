/*
 * Keeps one process-wide voice player behind a mutex-guarded pointer and routes each request by
 * path: ".spx" goes to a Decapsulator that reports its end through decapsulatingAndPlayingOver,
 * ".mp3" goes to a kite AudioStreamPlayer, and anything else only tells the current delegate it
 * stopped. Every start or stop first pulls the old playback out under `_lock` with
 * dropPlaybackLocked, which bumps `_generation`, and destroys it after the lock is released,
 * before any delegate is called. End reports hop to the voice queue and reach finishPlayback,
 * which honours them only while their generation is still current. Audio-session and
 * proximity-sensor work is sent to the main thread.
 */
#include "shell/voice/PlayerManager.h"

#include <filesystem>
#include <system_error>

#include "kite/audio/linux/AudioSession.h"
#include "kite/audio/linux/AudioStreamPlayer.h"
#include "kite/base/Log.h"
#include "shell/IOSGameShellCom.h"
#include "shell/MainThread.h"
#include "shell/voice/ProximitySensor.h"
#include "shell/voice/VoiceQueue.h"
#include "shell/voice/VoiceServices.h"

namespace {

// Guards s_playerManager; the queued end report takes it before touching the manager, so
// destroyInstance cannot delete the manager while a report is using it.
std::mutex s_playerManagerLock;
PlayerManager* s_playerManager = nullptr;

// The audio session and the sensor belong to the main thread.
void onMainThread(std::function<void()> work) {
  // On the main thread the work runs before this returns; elsewhere it is queued and runs later,
  // so callers must not rely on the change having happened yet.
  if (shell::isMainThread()) {
    work();
  } else {
    shell::runInMainThread(std::move(work));
  }
}

void setSessionCategory(const char* category) {
  // Only the pointer is captured, so the category string must outlive the queued work.
  onMainThread([category] { kite::AudioSession::sharedInstance()->setCategory(category); });
}

void activateSession() {
  onMainThread([] { kite::AudioSession::sharedInstance()->setActive(true); });
}

}  // namespace

PlayerManager* PlayerManager::sharedManager() {
  std::lock_guard lock(s_playerManagerLock);
  // Made on first use; a call after destroyInstance builds a fresh manager and calls
  // voice::endWithTheProgram again.
  if (!s_playerManager) {
    voice::endWithTheProgram();
    s_playerManager = new PlayerManager();
  }
  return s_playerManager;
}

// Never creates a manager, unlike sharedManager.
PlayerManager* PlayerManager::existing() {
  std::lock_guard lock(s_playerManagerLock);
  return s_playerManager;
}

void PlayerManager::destroyInstance() {
  PlayerManager* manager = nullptr;
  {
    std::lock_guard lock(s_playerManagerLock);
    manager = s_playerManager;
    s_playerManager = nullptr;
  }
  // Deleted outside the lock: a report already holding the lock finishes with the manager first,
  // and a later one finds null.
  delete manager;
}

PlayerManager::PlayerManager() {
  setSessionCategory(kite::AVAudioSessionCategoryPlayback);
  activateSession();
}

PlayerManager::~PlayerManager() {
  // No delegate is told; the dropped players are destroyed when `dropped` leaves scope, after the
  // lock is released.
  Dropped dropped;
  {
    std::lock_guard lock(_lock);
    dropped = dropPlaybackLocked();
  }
  // Off the main thread the sensor is left as it is.
  if (shell::isMainThread()) ProximitySensor::shared()->setProximityMonitoringEnabled(false);
}

// Moving the players out empties both members, and the generation bump makes an end report already
// queued for the old playback stale. Example: a report that captured generation 3 meets
// _generation 4 in finishPlayback and returns null.
PlayerManager::Dropped PlayerManager::dropPlaybackLocked() {
  Dropped dropped;
  if (_decapsulator) kite::log("decapsulator stopPlaying");
  dropped.decapsulator = std::move(_decapsulator);
  dropped.audioPlayer = std::move(_avAudioPlayer);
  _playing = false;
  ++_generation;
  return dropped;
}

void PlayerManager::playAudioWithFileName(const std::string& path, PlayingDelegate* delegate) {
  // An empty path changes nothing, not even the stored filename.
  if (path.empty()) return;
  // ".spx" anywhere in the path wins, so "a.spx.mp3" plays through the decapsulator.
  const bool speex = path.find(".spx") != std::string::npos;
  const bool mp3 = !speex && path.find(".mp3") != std::string::npos;
  {
    std::lock_guard lock(_lock);
    _filename = path;
  }
  // The running playback is left untouched, and `delegate` is neither stored nor told.
  if (!speex && !mp3) {
    PlayingDelegate* current = nullptr;
    {
      std::lock_guard lock(_lock);
      current = _delegate;
    }
    if (current) current->playingStoped();
    return;
  }
  if (speex) {
    activateSession();
    // The old delegate hears the stop before the new one is stored, so only the previous owner is
    // told.
    stopPlaying();
    std::lock_guard lock(_lock);
    _delegate = delegate;
    _decapsulator = std::make_unique<Decapsulator>(path);
    // The decapsulator reports its end to this manager through decapsulatingAndPlayingOver.
    _decapsulator->setDelegate(this);
    setSessionCategory(kite::AVAudioSessionCategoryPlayback);
    _playing = true;
    _decapsulator->play();
    startProximityMonitering();
    return;
  }
  std::error_code error;
  // The error_code overload answers false instead of throwing, so an unreadable path counts as
  // missing.
  if (!std::filesystem::exists(path, error)) {
    kite::log("要播放的文件不存在:%s", kite::loggedText(path).c_str());
    PlayingDelegate* current = nullptr;
    {
      std::lock_guard lock(_lock);
      current = _delegate;
    }
    if (current) current->playingStoped();
    // Both the previous and the new delegate hear a stop; if they are one object it hears it
    // twice.
    if (delegate) delegate->playingStoped();
    return;
  }
  Dropped dropped;
  PlayingDelegate* current = nullptr;
  {
    std::lock_guard lock(_lock);
    dropped = dropPlaybackLocked();
    current = _delegate;
  }
  // The old players are destroyed here, outside the lock and before the old delegate is told.
  dropped = Dropped();
  if (current) current->playingStoped();
  std::unique_ptr<kite::AudioStreamPlayer> player = kite::AudioStreamPlayer::create(path);
  // Creation failed: the new delegate is stored and told at once, with nothing playing.
  if (!player) {
    {
      std::lock_guard lock(_lock);
      _delegate = delegate;
    }
    if (delegate) delegate->playingStoped();
    return;
  }
  std::lock_guard lock(_lock);
  _delegate = delegate;
  setSessionCategory(kite::AVAudioSessionCategoryPlayback);
  activateSession();
  // Nothing reports this player's end, so _playing stays true until stopPlaying or another play
  // replaces it.
  _avAudioPlayer = std::move(player);
  _avAudioPlayer->play();
  _playing = true;
  startProximityMonitering();
}

void PlayerManager::stopPlaying() {
  Dropped dropped;
  PlayingDelegate* current = nullptr;
  {
    std::lock_guard lock(_lock);
    // Both the category switch and the sensor shutdown are handed to the main thread from inside
    // the lock.
    stopProximityMonitering();
    dropped = dropPlaybackLocked();
    current = _delegate;
  }
  dropped = Dropped();
  if (current) current->playingStoped();
}

void PlayerManager::decapsulatingAndPlayingOver(Decapsulator* decapsulator) {
  uint64_t generation = 0;
  {
    std::lock_guard lock(_lock);
    // An end from a decapsulator already replaced or dropped is ignored; the pointer is only
    // compared, never used.
    if (decapsulator != _decapsulator.get()) return;
    // Captured so the queued report can be matched against later playbacks.
    generation = _generation;
  }
  // Reported from the voice queue: the decoding and playing threads are never held up by
  // a delegate, and stopping a playback never waits for one.
  VoiceQueue::shared()->async("the report of a voice message's end", [generation] {
    PlayingDelegate* current = nullptr;
    {
      std::lock_guard lock(s_playerManagerLock);
      if (s_playerManager) current = s_playerManager->finishPlayback(generation);
    }
    // Outside every lock: the delegate may wait for the main thread.
    if (current) current->playingStoped();
  });
}

PlayingDelegate* PlayerManager::finishPlayback(uint64_t generation) {
  std::lock_guard lock(_lock);
  // Stale or already stopped: nothing to report. Example: stopPlaying ran after the report was
  // queued, so that stop alone told the delegate and this returns null.
  if (generation != _generation || !_playing) return nullptr;
  _playing = false;
  stopProximityMonitering();
  return _delegate;
}

void PlayerManager::sensorStateChange(bool nearUser) {
  // Readings are ignored until a path has been asked for at least once.
  if (filename().empty()) return;
  if (nearUser) {
    kite::log("Device is close to user");
    setSessionCategory(kite::AVAudioSessionCategoryPlayAndRecord);
  } else {
    // Tells the game side, with no argument, before going back to the playback category.
    IOSGameShellCom::callGameFunction(std::string("ToGame_AudioNormal"), std::nullopt);
    kite::log("Device is not close to user");
    setSessionCategory(kite::AVAudioSessionCategoryPlayback);
  }
}

void PlayerManager::forgetDelegate(PlayingDelegate* delegate) {
  std::lock_guard lock(_lock);
  // Cleared only on a match, so a replaced delegate going away leaves the newer one in place.
  if (_delegate == delegate) _delegate = nullptr;
}

std::string PlayerManager::filename() {
  std::lock_guard lock(_lock);
  return _filename;
}

bool PlayerManager::isPlaying() {
  std::lock_guard lock(_lock);
  return _playing;
}

Decapsulator* PlayerManager::currentDecapsulator() {
  std::lock_guard lock(_lock);
  // The pointer may dangle as soon as another thread drops the decapsulator.
  return _decapsulator.get();
}

void PlayerManager::startProximityMonitering() {
  kite::log("开启距离监听");
  onMainThread([] {
    ProximitySensor* sensor = ProximitySensor::shared();
    // Replaces any earlier handler on each start; readings reach whichever manager sharedManager
    // answers at that moment.
    sensor->setHandler(
        [](bool nearUser) { PlayerManager::sharedManager()->sensorStateChange(nearUser); });
    sensor->setProximityMonitoringEnabled(true);
  });
}

void PlayerManager::stopProximityMonitering() {
  // Switches to play-and-record, the category also used near the user, before the sensor goes off.
  setSessionCategory(kite::AVAudioSessionCategoryPlayAndRecord);
  onMainThread([] { ProximitySensor::shared()->setProximityMonitoringEnabled(false); });
  kite::log("关闭距离监听");
}
