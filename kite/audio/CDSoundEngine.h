#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kite/audio/CDAudioInterruptTarget.h"

namespace kite {

class CDSoundSource;

// Effect handles that name no source: nothing was played because the sound is not loaded,
// sound is off or silenced, or the engine does not work (kCDSoundIdMuted); no source of the
// group could be used (kCDSoundIdNoSource).
constexpr ALuint kCDSoundIdMuted = 0xFEEDBAB;
constexpr ALuint kCDSoundIdNoSource = 0xFEEDFAC;

constexpr int kCDMaxSources = 32;
constexpr int kCDBuffersStart = 64;
constexpr int kCDBuffersIncrement = 16;
constexpr int kCDSampleRateDefault = 44100;

// Buffer states.
enum : int { kCDBufferEmpty = 0, kCDBufferLoaded = 1, kCDBufferFailed = 2 };

// One file to load into one sound id.
struct CDBufferLoadRequest {
  CDBufferLoadRequest(int soundId, std::string filePath)
      : soundId(soundId), filePath(std::move(filePath)) {}
  int soundId;
  std::string filePath;
};

// Plays short sound effects with OpenAL. Owns one OpenAL device and context (see
// AudioDevice), a growable table of buffers addressed by small sound ids, and at most 32
// sources organised in source groups; playing picks a source of a group in rotation,
// attaches the sound's buffer and starts it. When no device or context opens the engine
// is not functioning: every play answers kCDSoundIdMuted and single-source operations do
// nothing. OpenAL errors are recorded (lastErrorCode), never raised.
//
// Reference-counted; made by the audio manager. Main thread, except buffer loading: loads
// hold the buffer lock, which the main thread also takes to read a buffer entry, so an
// asynchronous load may run while the main thread plays other sounds.
class CDSoundEngine : public CDAudioInterruptTarget {
 public:
  // The mixer output rate of engines made later (44100 until set).
  static void setMixerSampleRate(float rate);

  // Sets OpenAL up; check functioning() afterwards.
  CDSoundEngine();
  ~CDSoundEngine() override;

  // --- Playing ---
  // The name of the OpenAL source now playing the sound, or kCDSoundIdMuted or
  // kCDSoundIdNoSource. Allocates nothing and touches no file.
  ALuint playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
  // These take a handle from playSound; a value that names none of the engine's sources
  // changes nothing.
  void stopSound(ALuint sourceId);
  void pauseSound(ALuint sourceId);
  // Starts the source again only when it is paused.
  void resumeSound(ALuint sourceId);
  void stopAllSounds();
  void pauseAllSounds();
  void resumeAllSounds();
  void stopSourceGroup(int sourceGroupId);

  // --- Source groups ---
  // Replaces all groups (stopping every sound first): one group per count, taking
  // consecutive sources. Counts beyond the usable sources are cut to what is left.
  void defineSourceGroups(std::span<const int> counts);
  int sourceGroupTotal() const { return int(_sourceGroups.size()); }
  void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
  // true silences the group (stopping its sources); false lets it play again.
  void setSourceGroupEnabled(int sourceGroupId, bool enabled);
  // Whether the group is silenced.
  bool sourceGroupEnabled(int sourceGroupId) const;

  // A source of the group for the caller's exclusive use, with the sound attached, or null.
  // Autoreleased.
  CDSoundSource* soundSourceForSound(int soundId, int sourceGroupId);

  // --- Gain, mute, enable ---
  // The listener gain (while muted, the gain restored on unmute).
  float masterGain() const;
  void setMasterGain(float gain);
  bool mute() const override { return mute_; }
  void setMute(bool mute) override;
  bool enabled() const override { return enabled_; }
  // Disabling stops every sound; while disabled playSound answers kCDSoundIdMuted.
  void setEnabled(bool enabled) override;

  // --- Buffers (any thread) ---
  // Decodes the file (see CDAudioFile.h) into the sound id's buffer.
  bool loadBuffer(int soundId, const std::string& filePath);
  // Copies PCM data into the sound id's buffer, growing the table for a new id. Null data
  // marks the buffer failed.
  bool loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size,
                          ALsizei freq);
  // Stops and detaches every source playing the buffer, then empties it.
  bool unloadBuffer(int soundId);
  // Loads the requests in order on a thread of their own (progress in asynchLoadProgress),
  // then posts kCDN_AsynchLoadComplete from that thread. A batch still loading is waited
  // for first.
  void loadBuffersAsynchronously(std::vector<CDBufferLoadRequest> requests);
  bool validateBufferId(int soundId);
  // -1 for an id without a loaded buffer.
  float bufferDurationInSeconds(int soundId);
  ALsizei bufferSizeInBytes(int soundId);
  ALsizei bufferFrequencyInHertz(int soundId);
  int bufferTotal();
  int bufferState(int soundId);

  // --- State ---
  ALCcontext* openALContext() const { return _context; }
  ALCdevice* openALDevice() const { return _device; }
  ALenum lastErrorCode() const { return lastErrorCode_; }
  bool functioning() const { return functioning_; }
  float asynchLoadProgress() const { return asynchLoadProgress_.load(); }
  void setAsynchLoadProgress(float progress) { asynchLoadProgress_.store(progress); }
  bool getGainWorks() const { return getGainWorks_; }
  int sourceTotal() const { return sourceTotal_; }

 private:
  friend class CDSoundSource;

  struct BufferInfo {
    ALuint bufferId = 0;
    int bufferState = kCDBufferEmpty;
    ALenum format = 0;
    ALsizei sizeInBytes = 0;
    ALsizei frequencyInHertz = 0;
  };
  struct SourceInfo {
    bool usable = false;
    ALuint sourceId = 0;
    ALuint attachedBufferId = 0;
  };
  struct SourceGroup {
    int startIndex = 0;
    int currentIndex = 0;
    int totalSources = 0;
    bool silenced = false;
    bool nonInterruptible = false;
    // Source index × 2; bit 0 set while a CDSoundSource holds the source.
    std::vector<int> sourceStatuses;
  };

  bool _initOpenAL();
  void _generateBuffers(int startIndex, int endIndex);
  void _generateSources();
  void _testGetGain();
  void _setUpSourceGroups(std::span<const int> counts);
  // A source index of the group, or kCDSoundIdNoSource.
  int _getSourceIndexForSourceGroup(int sourceGroupId);
  void _lockSource(int sourceIndex, bool lock);
  bool _soundSourceAttachToBuffer(CDSoundSource* source, int soundId);
  void _soundSourcePreRelease(CDSoundSource* source);
  bool _resizeBuffers(int increment);
  // The engine's index of a usable source of this name, or -1.
  int _sourceIndexForName(ALuint sourceId) const;

  std::vector<BufferInfo> _buffers;
  SourceInfo _sources[kCDMaxSources];
  std::vector<SourceGroup> _sourceGroups;
  ALCdevice* _device = nullptr;
  ALCcontext* _context = nullptr;
  float _preMuteGain = 1.0f;
  std::recursive_mutex _mutexBufferLoad;
  std::mutex _mutexAsynchLoad;
  std::thread _asynchLoader;
  bool mute_ = false;
  bool enabled_ = true;
  ALenum lastErrorCode_ = AL_NO_ERROR;
  bool functioning_ = false;
  std::atomic<float> asynchLoadProgress_{0.0f};
  bool getGainWorks_ = false;
  int sourceTotal_ = 0;
  int bufferTotal_ = 0;
};

// Exclusive use of one source of the sound engine, with one sound attached. Reference-
// counted: it keeps its engine alive, and its release gives the source back to rotation.
// Each OpenAL call's error is kept in lastError. Main thread only.
class CDSoundSource : public CDAudioInterruptTarget {
 public:
  CDSoundSource(ALuint sourceId, int sourceIndex, CDSoundEngine* engine);
  ~CDSoundSource() override;

  // play does nothing while disabled.
  bool play();
  bool stop();
  bool pause();
  bool rewind();
  bool isPlaying();
  float pitch();
  void setPitch(float pitch);
  // While muted, the gain restored on unmute.
  float gain();
  void setGain(float gain);
  float pan();
  void setPan(float pan);
  bool looping();
  void setLooping(bool looping);
  int soundId() const { return _soundId; }
  // Attaches another sound.
  void setSoundId(int soundId);
  float durationInSeconds();
  bool mute() const override { return mute_; }
  void setMute(bool mute) override;
  bool enabled() const override { return enabled_; }
  // false stops the source.
  void setEnabled(bool enabled) override;
  ALenum lastError() const { return _lastError; }

 private:
  friend class CDSoundEngine;
  ALenum _lastError = AL_NO_ERROR;
  ALuint _sourceId;
  int _sourceIndex;
  CDSoundEngine* _engine;
  int _soundId = -1;
  float _preMuteGain = 1.0f;
  bool enabled_ = true;
  bool mute_ = false;
};

}  // namespace kite
