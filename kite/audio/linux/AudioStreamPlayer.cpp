/*
 * Streams a sound file through OpenAL. create opens the file with libsndfile and makes one source
 * with four buffers. fillLocked reads up to kBufferFrames frames into a buffer and queues it,
 * recording the file frame and the loop round at which that buffer starts. refill takes back
 * played buffers, fills them again, restarts a source that ran dry and marks the end of playback
 * as pending; deliverFinish later runs the finish handler outside the lock. A shared Refiller
 * thread calls refill on every registered player about every 20 ms, while each player's mutex
 * guards its state against the main thread.
 */
#include "kite/audio/linux/AudioStreamPlayer.h"

#include <AL/alc.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"

namespace kite {

namespace {

// Four buffers of 8192 frames hold 32768 frames ahead, about 0.74 s at 44100 Hz.
constexpr int kBufferFrames = 8192;

// The players the refill thread serves; the thread runs while there is one.
struct Refiller;
// Declared ahead because add's program-end callback calls refiller() before its definition.
Refiller& refiller();

struct Refiller {
  std::mutex mutex;
  std::condition_variable wake;
  std::set<AudioStreamPlayer*> players;
  std::thread thread;
  // `automatic` is read by create for new players; `stopping` tells run to leave its loop.
  bool automatic = true;
  bool stopping = false;

  void add(AudioStreamPlayer* player) {
    std::unique_lock<std::mutex> lock(mutex);
    players.insert(player);
    // A thread starts only when none is running; `stopping` is reset so a thread stopped earlier
    // can start again.
    if (!thread.joinable()) {
      stopping = false;
      thread = std::thread([this] { run(); });
      // A program that ends with players still alive stops the thread before the libraries
      // it calls are torn down.
      atProgramEnd(EndStep::kSoundStreams, [] { refiller().stop(); });
    }
  }
  // The thread is moved out under the lock and joined after unlocking: run holds the mutex except
  // while it waits, so joining with the lock held would never return.
  void stop() {
    std::thread finished;
    {
      std::unique_lock<std::mutex> lock(mutex);
      stopping = true;
      finished = std::move(thread);
    }
    wake.notify_all();
    if (finished.joinable()) finished.join();
  }
  // erase takes the mutex that run holds while refilling, so once remove returns the thread no
  // longer touches this player; the last removal also stops and joins the thread.
  void remove(AudioStreamPlayer* player) {
    std::thread finished;
    {
      std::unique_lock<std::mutex> lock(mutex);
      players.erase(player);
      if (!players.empty()) return;
      stopping = true;
      finished = std::move(thread);
    }
    wake.notify_all();
    if (finished.joinable()) finished.join();
  }
  // The mutex is held throughout except inside wait_for; notify_all from stop or remove cuts the
  // 20 ms wait short.
  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      for (AudioStreamPlayer* player : players) player->refill();
      wake.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
};

// Never destroyed: players may outlive static destruction at exit.
Refiller& refiller() {
  static Refiller* instance = new Refiller();
  return *instance;
}

}  // namespace

// Applies to players made later; players already registered keep being refilled.
void AudioStreamPlayer::setAutomaticRefill(bool automatic) {
  std::lock_guard<std::mutex> lock(refiller().mutex);
  refiller().automatic = automatic;
}

bool AudioStreamPlayer::isRefilling() {
  std::lock_guard<std::mutex> lock(refiller().mutex);
  return refiller().thread.joinable();
}

std::unique_ptr<AudioStreamPlayer> AudioStreamPlayer::create(const std::string& path) {
  if (!alcGetCurrentContext()) return nullptr;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    kite::log("audio: cannot play the music file %s: %s", kite::loggedText(path).c_str(),
              sf_strerror(nullptr));
    return nullptr;
  }
  // Limited to one or two channels because buffers are given only as MONO16 or STEREO16; the rate
  // must be positive since positions are divided by it.
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
    kite::log("audio: cannot play the music file %s: not one or two channels",
              kite::loggedText(path).c_str());
    sf_close(file);
    return nullptr;
  }
  std::unique_ptr<AudioStreamPlayer> player(new AudioStreamPlayer());
  player->_path = path;
  player->_file = file;
  player->_channels = info.channels;
  player->_rate = info.samplerate;
  player->_frames = info.frames;
  // Clears any earlier error so the check after alGenSources sees only its own.
  alGetError();
  alGenSources(1, &player->_source);
  if (alGetError() != AL_NO_ERROR) {
    // Zeroed so the destructor, run as `player` is dropped, deletes nothing that was never made;
    // it still closes the file.
    player->_source = 0;
    return nullptr;
  }
  alGenBuffers(4, player->_buffers);
  if (alGetError() != AL_NO_ERROR) {
    std::fill(std::begin(player->_buffers), std::end(player->_buffers), 0u);
    return nullptr;
  }
  // A relative source at the origin sits at the listener, so music is heard the same wherever the
  // listener is.
  alSourcei(player->_source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(player->_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  // One buffer's interleaved samples: 8192 × 2 = 16384 values for stereo.
  player->_scratch.resize(std::size_t(kBufferFrames) * std::size_t(info.channels));
  // Read in its own scope because add takes the same mutex itself.
  bool automatic = false;
  {
    std::lock_guard<std::mutex> lock(refiller().mutex);
    automatic = refiller().automatic;
  }
  if (automatic) {
    refiller().add(player.get());
    player->_registered = true;
  }
  return player;
}

AudioStreamPlayer::~AudioStreamPlayer() {
  // Unregistered first, so the refill thread stops touching this player before its source and file
  // go away.
  if (_registered) refiller().remove(this);
  if (_source) {
    alSourceStop(_source);
    // Detaching the buffers from the source lets alDeleteBuffers delete them; OpenAL will not
    // delete buffers still queued on a source.
    alSourcei(_source, AL_BUFFER, 0);
    alDeleteSources(1, &_source);
  }
  if (_buffers[0]) alDeleteBuffers(4, _buffers);
  alGetError();
  if (_file) sf_close(_file);
}

// The source's sample offset counts from the first queued buffer. With a 100000-frame file, a
// front buffer starting at 90000 and an offset of 15000 give 105000, which is frame 5000 after the
// modulo, because the queue may already have wrapped into the next round.
int64_t AudioStreamPlayer::currentFrameLocked() {
  if (_queued.empty()) return _position;
  ALint offset = 0;
  alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
  const int64_t frame = _queued.front().startFrame + offset;
  return _frames > 0 ? frame % _frames : frame;
}

void AudioStreamPlayer::clearQueueLocked() {
  alSourceStop(_source);
  alSourcei(_source, AL_BUFFER, 0);
  alGetError();
  _queued.clear();
}

void AudioStreamPlayer::seekLocked(int64_t frame) {
  // Clamped into [0, _frames]: seeking to frame 10^9 in a 100000-frame file lands at 100000, where
  // the next read finds the end.
  frame = std::clamp<int64_t>(frame, 0, std::max<int64_t>(_frames, 0));
  sf_seek(_file, frame, SEEK_SET);
  _readFrame = frame;
  _position = frame;
  // Clearing both flags lets a file that ended or failed be read again from the new place.
  _ended = false;
  _failed = false;
}

bool AudioStreamPlayer::fillLocked(ALuint buffer) {
  if (_ended) return false;
  int filled = 0;
  const int64_t startFrame = _readFrame;
  // The round is taken before reading, since a buffer that wraps past the end starts in the round
  // being read now.
  const int64_t round = _loopsPlayed;
  while (filled < kBufferFrames) {
    const sf_count_t read =
        sf_readf_short(_file, _scratch.data() + std::size_t(filled) * std::size_t(_channels),
                       kBufferFrames - filled);
    if (read > 0) {
      filled += int(read);
      _readFrame += read;
    }
    if (read < 0 || sf_error(_file) != SF_ERR_NO_ERROR) {
      // What was read before the fault still plays.
      kite::log("audio: the music file %s failed at %.2f s: %s", kite::loggedText(_path).c_str(),
                double(_readFrame) / _rate, sf_strerror(_file));
      _ended = true;
      _failed = true;
      break;
    }
    if (filled == kBufferFrames) break;
    // The end of the file: go round again while loops are left.
    if (_numberOfLoops < 0 || _loopsPlayed < _numberOfLoops) {
      ++_loopsPlayed;
      sf_seek(_file, 0, SEEK_SET);
      _readFrame = 0;
      // A file with no frames would otherwise wrap forever without ever filling the buffer.
      if (read == 0 && filled == 0 && _frames == 0) {
        _ended = true;
        break;
      }
      continue;
    }
    _ended = true;
    break;
  }
  // Nothing was read, so the buffer is not queued and fillQueueLocked stops at it.
  if (filled == 0) return false;
  alBufferData(buffer, _channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, _scratch.data(),
               ALsizei(std::size_t(filled) * std::size_t(_channels) * sizeof(int16_t)),
               ALsizei(_rate));
  alSourceQueueBuffers(_source, 1, &buffer);
  alGetError();
  _queued.push_back({buffer, startFrame, round});
  return true;
}

// Fills, in order, each of the four buffers not already queued, stopping at the first that gets no
// data.
void AudioStreamPlayer::fillQueueLocked() {
  for (ALuint buffer : _buffers) {
    const bool queued = std::any_of(_queued.begin(), _queued.end(),
                                    [buffer](const Queued& q) { return q.buffer == buffer; });
    if (!queued && !fillLocked(buffer)) break;
  }
}

void AudioStreamPlayer::prepareToPlay() {
  std::lock_guard<std::mutex> lock(_mutex);
  // Fills only an empty queue; seekLocked puts the read place back at the position a stop left.
  if (_queued.empty()) {
    seekLocked(_position);
    fillQueueLocked();
  }
}

void AudioStreamPlayer::play() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_queued.empty()) {
    seekLocked(_position);
    fillQueueLocked();
  }
  _finishPending = false;
  // When no data could be queued the player does not count as playing and no end is reported.
  _playing = !_queued.empty();
  _paused = false;
  if (_playing) alSourcePlay(_source);
  alGetError();
}

void AudioStreamPlayer::pause() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_playing) return;
  alSourcePause(_source);
  alGetError();
  _playing = false;
  _paused = true;
}

void AudioStreamPlayer::stop() {
  std::lock_guard<std::mutex> lock(_mutex);
  // The place is read before the queue is cleared, since clearing loses the source's offset; a
  // later play continues from it.
  _position = currentFrameLocked();
  clearQueueLocked();
  _playing = false;
  _paused = false;
}

bool AudioStreamPlayer::isPlaying() {
  deliverFinish();
  std::lock_guard<std::mutex> lock(_mutex);
  return _playing;
}

double AudioStreamPlayer::currentTime() {
  std::lock_guard<std::mutex> lock(_mutex);
  return double(currentFrameLocked()) / _rate;
}

// Resets the round count, so loops count again from here; 1.5 s at 44100 Hz seeks to frame 66150,
// and negative times seek to 0.
void AudioStreamPlayer::setCurrentTime(double seconds) {
  std::lock_guard<std::mutex> lock(_mutex);
  clearQueueLocked();
  _loopsPlayed = 0;
  seekLocked(seconds > 0 ? int64_t(seconds * _rate) : 0);
  // A stopped player is not filled here; its next play fills from the new place.
  if (_playing || _paused) {
    fillQueueLocked();
    if (_playing) alSourcePlay(_source);
    alGetError();
  }
}

double AudioStreamPlayer::duration() const { return double(_frames) / _rate; }

void AudioStreamPlayer::setVolume(float volume) {
  std::lock_guard<std::mutex> lock(_mutex);
  _volume = volume;
  alSourcef(_source, AL_GAIN, volume);
  alGetError();
}

void AudioStreamPlayer::setNumberOfLoops(int64_t loops) {
  std::lock_guard<std::mutex> lock(_mutex);
  _numberOfLoops = loops;
  // Fewer loops than rounds already read ahead: the queue must be cut back to the place playing
  // now.
  if (loops >= 0 && _loopsPlayed > loops) {
    dropUnwantedRoundsLocked();
    return;
  }
  // Data read ahead to the end of the file goes round again when loops are now left.
  if (_ended && !_failed && (loops < 0 || _loopsPlayed < loops)) _ended = false;
}

// With a 100000-frame file, a front buffer of round 1 starting at 90000 and an offset of 15000 put
// the place at round 2, frame 5000; with the count now 1, round 2 is unwanted and playback counts
// as finished.
void AudioStreamPlayer::dropUnwantedRoundsLocked() {
  int64_t round = 0;
  int64_t frame = _position;
  if (!_queued.empty()) {
    ALint offset = 0;
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
    // A buffer that reached the end of the file holds the start of the next round after it.
    const int64_t played = _queued.front().startFrame + offset;
    round = _queued.front().round + (_frames > 0 ? played / _frames : 0);
    frame = _frames > 0 ? played % _frames : played;
  }
  const bool wasPlaying = _playing;
  clearQueueLocked();
  if (round > _numberOfLoops) {
    // The place lies in a round no longer wanted: playback has reached its end.
    _loopsPlayed = 0;
    _position = 0;
    // The end is reported only when the player was playing, not when it was paused or stopped.
    if (wasPlaying) {
      _playing = false;
      _finishPending = true;
    }
    return;
  }
  _loopsPlayed = round;
  seekLocked(frame);
  if (_playing || _paused) {
    fillQueueLocked();
    if (_playing) alSourcePlay(_source);
  }
  alGetError();
}

void AudioStreamPlayer::setFinishHandler(FinishHandler handler) {
  std::lock_guard<std::mutex> lock(_mutex);
  _finishHandler = std::move(handler);
}

void AudioStreamPlayer::refill() {
  std::lock_guard<std::mutex> lock(_mutex);
  // A paused or stopped player is neither refilled nor checked for its end.
  if (!_playing) return;
  ALint processed = 0;
  alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
  // OpenAL unqueues processed buffers in queue order, which matches _queued's front; each is
  // filled again at once, and at the end it simply stays unqueued.
  while (processed-- > 0 && !_queued.empty()) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(_source, 1, &buffer);
    _queued.pop_front();
    fillLocked(buffer);
  }
  ALint state = 0;
  alGetSourcei(_source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) {
    if (!_queued.empty() && !_ended) {
      // Ran dry before the refill came: go on.
      alSourcePlay(_source);
    } else if (_ended) {
      ALint queued = 0;
      alGetSourcei(_source, AL_BUFFERS_QUEUED, &queued);
      ALint left = 0;
      alGetSourcei(_source, AL_BUFFERS_PROCESSED, &left);
      // With the data exhausted, playback is over when the source has stopped or every queued
      // buffer has been processed; otherwise the source is restarted to play what is left.
      if (state == AL_STOPPED || queued == left) {
        // Played to the end: back to the start, as a finished player is.
        clearQueueLocked();
        _playing = false;
        _loopsPlayed = 0;
        _position = 0;
        _finishPending = true;
      } else {
        alSourcePlay(_source);
      }
    }
  }
  alGetError();
}

void AudioStreamPlayer::update() {
  refill();
  deliverFinish();
}

// The handler is copied out and called after the lock is released, so it may call back into this
// player, for example play, without blocking on its own mutex.
void AudioStreamPlayer::deliverFinish() {
  FinishHandler handler;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_finishPending) return;
    _finishPending = false;
    handler = _finishHandler;
  }
  if (handler) handler();
}

}  // namespace kite
