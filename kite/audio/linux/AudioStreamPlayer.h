#pragma once

#include <AL/al.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace kite {

// The music player: a file that libsndfile reads (WAV, Ogg Vorbis, FLAC, MP3; one or two
// channels) streamed as 16-bit samples into a queue of OpenAL buffers on a source of its
// own, refilled ahead of playback. Plays once and then as many more times as
// numberOfLoops says (negative: forever); pause keeps the place, stop keeps it too (a
// later play continues from it), and the end of playback goes back to the start.
//
// Refilling: a thread of the players' own refills every live player every 20 ms; it never
// calls out. The end of playback is reported by update, or by the next isPlaying, on the
// calling thread (the main thread). Tests turn the thread off (setAutomaticRefill) and call
// update themselves, so that what plays is exactly what they rendered. A file that fails
// mid-stream stops playback at that point with a log line.
//
// Made in the thread that has the sound engine's OpenAL context current. Any thread; one
// lock per player.
class AudioStreamPlayer {
 public:
  // Called once playback reaches its end (not on stop), from update or isPlaying.
  using FinishHandler = std::function<void()>;

  // Null (with a log line) when the file cannot be read or no OpenAL context is current.
  static std::unique_ptr<AudioStreamPlayer> create(const std::string& path);
  // Process-wide, for players made later: the refill thread (on by default).
  static void setAutomaticRefill(bool automatic);
  // Whether the refill thread runs: from the first live player until none is left, or until
  // the program's end stops it (its music-streams step) with players still alive.
  static bool isRefilling();
  ~AudioStreamPlayer();

  AudioStreamPlayer(const AudioStreamPlayer&) = delete;
  AudioStreamPlayer& operator=(const AudioStreamPlayer&) = delete;

  // Fills the buffer queue from the current place.
  void prepareToPlay();
  void play();
  void pause();
  void stop();
  bool isPlaying();
  double currentTime();
  // Moves the place; playing goes on from there.
  void setCurrentTime(double seconds);
  double duration() const;
  void setVolume(float volume);
  void setNumberOfLoops(int64_t loops);
  void setFinishHandler(FinishHandler handler);

  // Takes back the buffers played so far and queues more; restarts a source that ran dry
  // while data was left; reports the end.
  void update();
  // update without the report (the refill thread's part).
  void refill();

  ALuint source() const { return _source; }

 private:
  AudioStreamPlayer() = default;
  struct Queued {
    ALuint buffer;
    int64_t startFrame;
    // The round (0: the first play) that the buffer's first frame belongs to.
    int64_t round;
  };
  // Under the lock.
  int64_t currentFrameLocked();
  void clearQueueLocked();
  void seekLocked(int64_t frame);
  bool fillLocked(ALuint buffer);
  void fillQueueLocked();
  // Takes back what is queued beyond the last round the loop count wants and reads on from
  // the place playing now.
  void dropUnwantedRoundsLocked();
  void deliverFinish();

  std::mutex _mutex;
  std::string _path;
  SNDFILE* _file = nullptr;
  int _channels = 0;
  int _rate = 0;
  int64_t _frames = 0;
  ALuint _source = 0;
  ALuint _buffers[4] = {};
  std::deque<Queued> _queued;
  std::vector<int16_t> _scratch;
  // Where the next frame read comes from, and where playback resumes when nothing is queued.
  int64_t _readFrame = 0;
  int64_t _position = 0;
  int64_t _numberOfLoops = 0;
  int64_t _loopsPlayed = 0;
  bool _ended = false;
  bool _failed = false;
  bool _finishPending = false;
  bool _playing = false;
  bool _paused = false;
  float _volume = 1.0f;
  FinishHandler _finishHandler;
  bool _registered = false;
};

}  // namespace kite
