/*
 * Feeds a growing PCM store into four OpenAL buffers queued on one streaming source. startPlay
 * primes every buffer, then a pump thread unqueues played buffers every 4 ms and refills them; new
 * input and the end of input refill waiting buffers too. readedBytes marks how far the store has
 * been queued, and a buffer with nothing to take joins the waiting list. Once input is over and
 * all four wait, the end is posted once.
 */
#include "shell/voice/RawAudioDataPlayer.h"

#include <AL/alc.h>

#include <algorithm>
#include <chrono>

#include "kite/base/Log.h"

RawAudioDataPlayer::~RawAudioDataPlayer() { stopPlay(); }

void RawAudioDataPlayer::startPlay() {
  stopPlay();
  std::lock_guard lock(synlock);
  isDataInputOver = false;
  // The store is kept but the read position restarts at 0, so data already stored plays again from
  // its start.
  readedBytes = 0;
  emptyAudioQueueBufferIndexs.clear();
  _queuedSizes.clear();
  _overPosted = false;
  bool made = false;
  if (alcGetCurrentContext()) {
    // Clears any earlier error so the checks below see only these calls.
    alGetError();
    alGenSources(1, &_source);
    if (alGetError() == AL_NO_ERROR) {
      alGenBuffers(kBufferCount, _buffers);
      if (alGetError() == AL_NO_ERROR) {
        made = true;
      } else {
        // The buffers failed, so the source made just before is freed.
        alDeleteSources(1, &_source);
      }
    }
  }
  if (!made) {
    _source = 0;
    kite::log("voice output cannot start: no sound device");
    // Reported even though nothing played, so a caller waiting for the end still hears it.
    postPlayingOverLocked();
    return;
  }
  // Relative at the origin: the sound does not follow the listener's position.
  alSourcei(_source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(_source, AL_POSITION, 0, 0, 0);
  _started = true;
  // Each buffer takes up to 1000 bytes if that many are at hand; the others join the waiting list.
  for (int i = 0; i < kBufferCount; ++i) readPCMAndPlay(i);
  _pumping = true;
  _pumpThread = std::thread([this] { pump(); });
}

void RawAudioDataPlayer::stopPlay() {
  // The thread is stopped before the lock is taken, since pump takes synlock too and joining while
  // holding it would deadlock.
  _pumping = false;
  if (_pumpThread.joinable()) _pumpThread.join();
  std::lock_guard lock(synlock);
  if (!_started) return;
  _started = false;
  alSourceStop(_source);
  // The buffers are detached from the source before they are deleted.
  alSourcei(_source, AL_BUFFER, 0);
  alDeleteSources(1, &_source);
  alDeleteBuffers(kBufferCount, _buffers);
  _source = 0;
  alGetError();
}

void RawAudioDataPlayer::inputNewDataFromBuffer(const void* bytes, size_t count) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  std::lock_guard lock(synlock);
  mPcmData.insert(mPcmData.end(), data, data + count);
  // Only the front waiting buffer is tried: with 1500 new bytes and two waiting, one takes 1000
  // and the other waits for more input.
  if (_started && !emptyAudioQueueBufferIndexs.empty()) {
    readPCMAndPlay(emptyAudioQueueBufferIndexs.front());
  }
}

void RawAudioDataPlayer::setIsDataInputOver(bool over) {
  std::lock_guard lock(synlock);
  isDataInputOver = over;
  if (!over) return;
  if (!_started) {
    // Never started: there is nothing to wait for.
    postPlayingOverLocked();
    return;
  }
  // The waiting buffers take what is left, and the end comes once all four wait.
  const std::deque<int> waiting = emptyAudioQueueBufferIndexs;
  for (int index : waiting) readPCMAndPlay(index);
}

std::vector<size_t> RawAudioDataPlayer::queuedBufferSizes() {
  std::lock_guard lock(synlock);
  return _queuedSizes;
}

size_t RawAudioDataPlayer::storedBytes() {
  std::lock_guard lock(synlock);
  return mPcmData.size();
}

void RawAudioDataPlayer::putEmptyBuffer(int index) {
  // No index is listed twice.
  if (std::find(emptyAudioQueueBufferIndexs.begin(), emptyAudioQueueBufferIndexs.end(), index) ==
      emptyAudioQueueBufferIndexs.end()) {
    emptyAudioQueueBufferIndexs.push_back(index);
  }
}

void RawAudioDataPlayer::readPCMAndPlay(int index) {
  const uint64_t available = mPcmData.size() - readedBytes;
  // Fills when a full buffer is at hand, or takes the tail once input is over: 2500 bytes left
  // after input ends go out as 1000, 1000 and 500.
  if (available >= kMaxBufferBytes || (isDataInputOver && available > 0)) {
    auto waiting =
        std::find(emptyAudioQueueBufferIndexs.begin(), emptyAudioQueueBufferIndexs.end(), index);
    if (waiting != emptyAudioQueueBufferIndexs.end()) emptyAudioQueueBufferIndexs.erase(waiting);
    const size_t bytes = size_t(std::min<uint64_t>(available, kMaxBufferBytes));
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    // A stopped source would play its finished buffers again: they go back first.
    if (state != AL_PLAYING) reclaimLocked();
    alBufferData(_buffers[index], AL_FORMAT_MONO16, mPcmData.data() + readedBytes,
                 ALsizei(bytes & ~size_t(1)), kSampleRate);
    alSourceQueueBuffers(_source, 1, &_buffers[index]);
    readedBytes += bytes;
    _queuedSizes.push_back(bytes);
    // A source that ran dry is started again with the new buffer.
    if (state != AL_PLAYING) alSourcePlay(_source);
    return;
  }
  putEmptyBuffer(index);
  // All four waiting with input over means no buffer is still queued, so the audio has played out.
  if (isDataInputOver && emptyAudioQueueBufferIndexs.size() == kBufferCount) {
    kite::log("audio queue play over");
    alSourceStop(_source);
    postPlayingOverLocked();
  }
}

void RawAudioDataPlayer::postPlayingOverLocked() {
  if (_overPosted) return;
  _overPosted = true;
  if (_playingOver) _playingOver();
}

std::vector<int> RawAudioDataPlayer::reclaimLocked() {
  std::vector<int> reclaimed;
  ALint processed = 0;
  alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(_source, 1, &buffer);
    // A buffer that is not one of this player's four is skipped.
    const int index = int(std::find(_buffers, _buffers + kBufferCount, buffer) - _buffers);
    if (index >= kBufferCount) continue;
    putEmptyBuffer(index);
    reclaimed.push_back(index);
  }
  return reclaimed;
}

void RawAudioDataPlayer::pump() {
  while (_pumping) {
    {
      std::lock_guard lock(synlock);
      // The lock is held across reclaim and refill, so input cannot interleave with them.
      for (int index : reclaimLocked()) readPCMAndPlay(index);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}
