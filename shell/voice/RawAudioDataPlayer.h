#pragma once

#include <AL/al.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Plays 16-bit mono PCM at 8000 Hz as it arrives, through an OpenAL streaming source on
// the sound engine's context (the one current when `startPlay` runs). Four buffers of at
// most 1000 bytes are in flight; a buffer waits while fewer than 1000 bytes are at hand
// and more are to come. Once input is over and every buffer has played, "playingOver" is
// posted once, through the handler. A thread of the player's own takes back played
// buffers every few milliseconds (the output queue's callback thread).
// Any thread; the PCM store and the buffer bookkeeping are under one lock.
class RawAudioDataPlayer {
 public:
  static constexpr int kSampleRate = 8000;
  static constexpr int kBufferCount = 4;
  static constexpr size_t kMaxBufferBytes = 1000;

  // Called on the thread that noticed the end (any); must not block.
  using PlayingOverHandler = std::function<void()>;

  RawAudioDataPlayer() = default;
  ~RawAudioDataPlayer();
  RawAudioDataPlayer(const RawAudioDataPlayer&) = delete;
  RawAudioDataPlayer& operator=(const RawAudioDataPlayer&) = delete;

  void setPlayingOverHandler(PlayingOverHandler handler) { _playingOver = std::move(handler); }

  // Makes the source and buffers and starts; without an OpenAL context (or when the source
  // cannot be made) "playingOver" is posted at once. The PCM store is kept.
  void startPlay();
  // Stops at once and frees the source and buffers.
  void stopPlay();

  void inputNewDataFromBuffer(const void* bytes, size_t count);
  void setIsDataInputOver(bool over);

  // The byte counts queued so far, in order (tests).
  std::vector<size_t> queuedBufferSizes();
  size_t storedBytes();

 private:
  // Under `synlock`.
  void readPCMAndPlay(int index);
  void putEmptyBuffer(int index);
  // Takes the played buffers off the source and marks them waiting; answers them.
  std::vector<int> reclaimLocked();
  void postPlayingOverLocked();
  void pump();

  std::mutex synlock;
  std::vector<uint8_t> mPcmData;
  uint64_t readedBytes = 0;
  bool isDataInputOver = false;
  std::deque<int> emptyAudioQueueBufferIndexs;
  std::vector<size_t> _queuedSizes;
  bool _overPosted = false;
  bool _started = false;

  ALuint _source = 0;
  ALuint _buffers[kBufferCount] = {};
  std::atomic<bool> _pumping{false};
  std::thread _pumpThread;
  PlayingOverHandler _playingOver;
};
