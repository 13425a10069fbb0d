/*
 * Plays sound effects through OpenAL. The constructor opens the device and context, creates a
 * table of buffers indexed by sound id, creates as many sources as the device allows up to
 * kCDMaxSources, and puts them all in one group. playSound takes a loaded buffer, picks a free
 * source from the requested group in round-robin order, starts it, and returns the OpenAL source
 * name as the handle for stopSound, pauseSound and resumeSound. The buffer table grows when an id
 * beyond it is loaded, and a recursive mutex guards it so a background thread can load files while
 * the main thread plays. CDSoundSource wraps one source that soundSourceForSound takes out of
 * rotation, and gives it back when destroyed.
 */
#include "kite/audio/CDSoundEngine.h"

#include <algorithm>
#include <new>

#include "kite/audio/CDAudioFile.h"
#include "kite/audio/CDAudioNotices.h"
#include "kite/audio/CDUtilities.h"
#include "kite/audio/linux/AudioDevice.h"
#include "kite/base/Log.h"

namespace kite {

namespace {

// Process-wide rate shared by every engine. setMixerSampleRate may set it before construction;
// otherwise _initOpenAL fills in the default.
float mixerOutputRate = float(kCDSampleRateDefault);
bool mixerOutputRateSet = false;

using MixerOutputRateFunction = ALvoid (*)(const ALdouble);

MixerOutputRateFunction mixerRateFunction() {
  // Looked up once per process; absent in OpenAL Soft, and then nothing is called.
  static const MixerOutputRateFunction function = reinterpret_cast<MixerOutputRateFunction>(
      alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
  return function;
}

// Bytes per sample frame (channels × bytes per sample) for the four basic formats. Any other
// format gives 0, which bufferDurationInSeconds reports as zero length.
int bytesPerFrame(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8:
      return 1;
    case AL_FORMAT_MONO16:
      return 2;
    case AL_FORMAT_STEREO8:
      return 2;
    case AL_FORMAT_STEREO16:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

void CDSoundEngine::setMixerSampleRate(float rate) {
  mixerOutputRate = rate;
  mixerOutputRateSet = true;
}

CDSoundEngine::CDSoundEngine() {
  asynchLoadProgress_ = 0.0f;
  bufferTotal_ = kCDBuffersStart;
  // _buffers is sized before _initOpenAL because _generateBuffers writes buffer names into these
  // slots.
  _buffers.resize(std::size_t(bufferTotal_));
  if (_initOpenAL()) {
    // One group holds every usable source; defineSourceGroups can split them differently later.
    const int counts[] = {sourceTotal_};
    _setUpSourceGroups(counts);
    functioning_ = true;
    // Seeded from the live listener gain so masterGain has a value to report while muted.
    _preMuteGain = masterGain();
    mute_ = false;
    enabled_ = true;
    _testGetGain();
  } else {
    functioning_ = false;
    // Without a device the engine is still constructed; with functioning_ false, playing, loading
    // and the per-source calls return early.
    kite::log("audio: no sound device could be opened; sound effects and music stay silent");
  }
}

// The loader thread is joined first because it calls loadBuffer on this object. The context is
// made current so the deletes act on this engine's objects. Sources are detached and deleted
// before the buffers, because OpenAL refuses to delete a buffer still attached to a source.
CDSoundEngine::~CDSoundEngine() {
  if (_asynchLoader.joinable()) _asynchLoader.join();
  if (!_context) return;
  alcMakeContextCurrent(_context);
  stopAllSounds();
  _sourceGroups.clear();
  for (SourceInfo& source : _sources) {
    if (!source.usable) continue;
    alSourcei(source.sourceId, AL_BUFFER, 0);
    alDeleteSources(1, &source.sourceId);
    lastErrorCode_ = alGetError();
    source.usable = false;
  }
  for (BufferInfo& buffer : _buffers) alDeleteBuffers(1, &buffer.bufferId);
  _buffers.clear();
  AudioDevice::close(_device, _context);
  _context = nullptr;
  _device = nullptr;
}

bool CDSoundEngine::_initOpenAL() {
  _context = nullptr;
  // The rate is settled before the device opens. It is also handed to the platform mixer-rate
  // extension when that exists.
  if (!mixerOutputRateSet) {
    mixerOutputRate = float(kCDSampleRateDefault);
    mixerOutputRateSet = true;
  }
  if (MixerOutputRateFunction function = mixerRateFunction()) function(mixerOutputRate);
  if (!AudioDevice::open(int(mixerOutputRate), &_device, &_context)) return false;
  alcMakeContextCurrent(_context);
  // The range is inclusive, so 0..bufferTotal_-1 covers every slot.
  _generateBuffers(0, bufferTotal_ - 1);
  _generateSources();
  // Clears any error left over from generation so later checks start from AL_NO_ERROR.
  alGetError();
  return true;
}

// Each slot is generated on its own, with the error cleared first, so a failure marks only that
// slot kCDBufferFailed.
void CDSoundEngine::_generateBuffers(int startIndex, int endIndex) {
  for (int i = startIndex; i <= endIndex; ++i) {
    alGetError();
    alGenBuffers(1, &_buffers[std::size_t(i)].bufferId);
    _buffers[std::size_t(i)].bufferState =
        alGetError() == AL_NO_ERROR ? kCDBufferEmpty : kCDBufferFailed;
  }
}

// Creates sources one at a time until kCDMaxSources or the first failure. A source that cannot
// take a null buffer is deleted and not counted. If the 25th creation fails, sourceTotal_ is 24
// and every later slot is reset to a default, unusable SourceInfo.
void CDSoundEngine::_generateSources() {
  sourceTotal_ = 0;
  alGetError();
  while (sourceTotal_ < kCDMaxSources) {
    SourceInfo& source = _sources[sourceTotal_];
    alGenSources(1, &source.sourceId);
    if (alGetError() != AL_NO_ERROR) break;
    alSourcei(source.sourceId, AL_BUFFER, 0);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &source.sourceId);
      break;
    }
    source.usable = true;
    ++sourceTotal_;
  }
  for (int i = sourceTotal_; i < kCDMaxSources; ++i) _sources[i] = SourceInfo();
}

// Checks whether reading AL_GAIN returns what was written: on source 0 it writes 0, then 0.7, and
// compares the value read back. The comparison is exact, so any rounding by the driver leaves
// getGainWorks_ false.
void CDSoundEngine::_testGetGain() {
  if (sourceTotal_ == 0) return;
  const ALuint source = _sources[0].sourceId;
  alSourcef(source, AL_GAIN, 0.0f);
  alSourcef(source, AL_GAIN, 0.7f);
  ALfloat value = 0;
  alGetSourcef(source, AL_GAIN, &value);
  getGainWorks_ = value == 0.7f;
  alGetError();
}

// Groups take consecutive runs of source indices. Each status holds the source index in the upper
// bits and a lock flag in bit 0, so (index << 1) starts unlocked. With 10 usable sources and
// counts {4, 8}, group 0 gets 0..3 and group 1 gets 4..9, clamped to the 6 left.
void CDSoundEngine::_setUpSourceGroups(std::span<const int> counts) {
  _sourceGroups.clear();
  _sourceGroups.resize(counts.size());
  int first = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    SourceGroup& group = _sourceGroups[i];
    // Groups together never hold more than the usable sources.
    const int count = std::clamp(counts[i], 0, sourceTotal_ - first);
    group.totalSources = count;
    group.sourceStatuses.resize(std::size_t(count));
    for (int j = 0; j < count; ++j) group.sourceStatuses[std::size_t(j)] = (first + j) << 1;
    first += count;
  }
}

void CDSoundEngine::defineSourceGroups(std::span<const int> counts) {
  // Rebuilding resets every status to unlocked and discards each group's settings, so playing
  // sounds are stopped first.
  if (!_sourceGroups.empty()) stopAllSounds();
  _setUpSourceGroups(counts);
}

// Round robin: the search starts one past the source last handed out, wraps around, and examines
// each source once. A locked source (bit 0 set, held by a CDSoundSource) is skipped; in a
// non-interruptible group a source that is still playing is skipped too. With 3 sources and
// startIndex 2 it tries 2, then 0, then 1; taking 0 sets startIndex to 1. The result is the
// engine-wide source index, not the position within the group.
int CDSoundEngine::_getSourceIndexForSourceGroup(int sourceGroupId) {
  if (sourceGroupId < 0 || sourceGroupId >= int(_sourceGroups.size())) {
    return int(kCDSoundIdNoSource);
  }
  SourceGroup& group = _sourceGroups[std::size_t(sourceGroupId)];
  if (group.totalSources == 0) return int(kCDSoundIdNoSource);
  if (group.startIndex >= group.totalSources) group.startIndex = 0;
  group.currentIndex = group.startIndex;
  for (int examined = 0; examined < group.totalSources; ++examined) {
    const int status = group.sourceStatuses[std::size_t(group.currentIndex)];
    const int sourceIndex = status >> 1;
    bool take = (status & 1) == 0;
    if (take && group.nonInterruptible) {
      ALint state = 0;
      alGetSourcei(_sources[sourceIndex].sourceId, AL_SOURCE_STATE, &state);
      take = state != AL_PLAYING;
    }
    if (take) {
      group.startIndex = group.currentIndex + 1;
      if (group.startIndex >= group.totalSources) group.startIndex = 0;
      return sourceIndex;
    }
    if (++group.currentIndex >= group.totalSources) group.currentIndex = 0;
  }
  return int(kCDSoundIdNoSource);
}

// Returns kCDSoundIdMuted when the engine is disabled or not functioning, when the id is not a
// loaded buffer, or when the group's silenced flag is set. Returns kCDSoundIdNoSource for a bad
// group, for no free source, or when starting fails. Otherwise it returns the OpenAL source name.
ALuint CDSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain,
                                bool loop) {
  if (!enabled_ || !functioning_) return kCDSoundIdMuted;
  ALuint bufferId = 0;
  {
    // Only the buffer lookup is under the lock, so a background load cannot resize the table while
    // it is read; the buffer name is copied out before the lock is released.
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (soundId < 0 || soundId >= bufferTotal_ ||
        _buffers[std::size_t(soundId)].bufferState != kCDBufferLoaded) {
      return kCDSoundIdMuted;
    }
    bufferId = _buffers[std::size_t(soundId)].bufferId;
  }
  if (sourceGroupId < 0 || sourceGroupId >= int(_sourceGroups.size())) return kCDSoundIdNoSource;
  if (_sourceGroups[std::size_t(sourceGroupId)].silenced) return kCDSoundIdMuted;
  const int sourceIndex = _getSourceIndexForSourceGroup(sourceGroupId);
  if (sourceIndex == int(kCDSoundIdNoSource)) return kCDSoundIdNoSource;

  const ALuint source = _sources[sourceIndex].sourceId;
  alGetError();
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  // A new buffer cannot be attached to a playing source, so whatever this source was playing is
  // cut off.
  if (state == AL_PLAYING) alSourceStop(source);
  alSourcei(source, AL_BUFFER, ALint(bufferId));
  alSourcef(source, AL_PITCH, pitch);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcef(source, AL_GAIN, gain);
  // Pan is the x position of the source; y and z stay 0.
  alSource3f(source, AL_POSITION, pan, 0.0f, 0.0f);
  // Errors from the setup calls are discarded, so only alSourcePlay decides success.
  alGetError();
  alSourcePlay(source);
  lastErrorCode_ = alGetError();
  if (lastErrorCode_ == AL_NO_ERROR) {
    _sources[sourceIndex].attachedBufferId = bufferId;
    return source;
  }
  if (!alcGetCurrentContext()) CDAudioNotices::post(kCDN_BadAlContext);
  return kCDSoundIdNoSource;
}

// Maps an OpenAL source name back to its index, or -1, so the stop, pause and resume calls ignore
// names this engine did not create.
int CDSoundEngine::_sourceIndexForName(ALuint sourceId) const {
  for (int i = 0; i < sourceTotal_; ++i) {
    if (_sources[i].usable && _sources[i].sourceId == sourceId) return i;
  }
  return -1;
}

void CDSoundEngine::stopSound(ALuint sourceId) {
  if (!functioning_ || _sourceIndexForName(sourceId) < 0) return;
  alSourceStop(sourceId);
  alGetError();
}

void CDSoundEngine::pauseSound(ALuint sourceId) {
  if (!functioning_ || _sourceIndexForName(sourceId) < 0) return;
  alSourcePause(sourceId);
  alGetError();
}

void CDSoundEngine::resumeSound(ALuint sourceId) {
  if (!functioning_ || _sourceIndexForName(sourceId) < 0) return;
  ALint state = 0;
  alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
  // Only paused sources are restarted; stopped or never-started ones stay silent.
  if (state == AL_PAUSED) alSourcePlay(sourceId);
  alGetError();
}

// Stops every usable slot, including locked sources and sources in any group.
void CDSoundEngine::stopAllSounds() {
  for (int i = 0; i < kCDMaxSources; ++i) {
    if (_sources[i].usable) alSourceStop(_sources[i].sourceId);
  }
  alGetError();
}

void CDSoundEngine::pauseAllSounds() {
  for (int i = 0; i < kCDMaxSources; ++i) {
    // Goes through pauseSound, which checks the name again and does nothing while the engine is
    // not functioning.
    if (_sources[i].usable) pauseSound(_sources[i].sourceId);
  }
}

void CDSoundEngine::resumeAllSounds() {
  for (int i = 0; i < kCDMaxSources; ++i) {
    if (_sources[i].usable) resumeSound(_sources[i].sourceId);
  }
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId) {
  if (!functioning_ || sourceGroupId < 0 || sourceGroupId >= int(_sourceGroups.size())) return;
  // Stops every source in the group, including ones held by a CDSoundSource.
  for (int status : _sourceGroups[std::size_t(sourceGroupId)].sourceStatuses) {
    alSourceStop(_sources[status >> 1].sourceId);
  }
  alGetError();
}

void CDSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible) {
  if (sourceGroupId < 0 || sourceGroupId >= int(_sourceGroups.size())) return;
  _sourceGroups[std::size_t(sourceGroupId)].nonInterruptible = isNonInterruptible;
}

void CDSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabled) {
  if (sourceGroupId < 0 || sourceGroupId >= int(_sourceGroups.size())) return;
  _sourceGroups[std::size_t(sourceGroupId)].silenced = enabled;
  if (enabled) stopSourceGroup(sourceGroupId);
}

bool CDSoundEngine::sourceGroupEnabled(int sourceGroupId) const {
  if (sourceGroupId < 0 || sourceGroupId >= int(_sourceGroups.size())) return false;
  return _sourceGroups[std::size_t(sourceGroupId)].silenced;
}

// Takes a source out of rotation for a caller. The source is locked before the buffer is attached;
// if attaching fails the object is released and null is returned. The new object starts with pitch
// 1, centre pan, gain 1 and no looping. It is autoreleased, so the caller must retain it to keep
// it.
CDSoundSource* CDSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
  if (!functioning_) return nullptr;
  const int sourceIndex = _getSourceIndexForSourceGroup(sourceGroupId);
  if (sourceIndex == int(kCDSoundIdNoSource)) return nullptr;
  auto* source = new CDSoundSource(_sources[sourceIndex].sourceId, sourceIndex, this);
  _lockSource(sourceIndex, true);
  if (!_soundSourceAttachToBuffer(source, soundId)) {
    source->release();
    return nullptr;
  }
  source->setPitch(1.0f);
  source->setPan(0.0f);
  source->setGain(1.0f);
  source->setLooping(false);
  source->autorelease();
  return source;
}

// Sets or clears bit 0 on the status holding this source index. It stops at the first match
// because each source index appears in at most one group.
void CDSoundEngine::_lockSource(int sourceIndex, bool lock) {
  for (SourceGroup& group : _sourceGroups) {
    for (int& status : group.sourceStatuses) {
      if ((status >> 1) != sourceIndex) continue;
      status = lock ? (status | 1) : (status & ~1);
      return;
    }
  }
}

// The source is stopped first because a playing source cannot take a new buffer. Unlike playSound,
// this does not check that the buffer is loaded: any id inside the table is accepted.
bool CDSoundEngine::_soundSourceAttachToBuffer(CDSoundSource* source, int soundId) {
  ALuint bufferId = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (soundId < 0 || soundId >= bufferTotal_) return false;
    bufferId = _buffers[std::size_t(soundId)].bufferId;
  }
  ALint state = 0;
  alGetSourcei(source->_sourceId, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) alSourceStop(source->_sourceId);
  alGetError();
  alSourcei(source->_sourceId, AL_BUFFER, ALint(bufferId));
  source->_lastError = alGetError();
  if (source->_lastError != AL_NO_ERROR) return false;
  _sources[source->_sourceIndex].attachedBufferId = bufferId;
  source->_soundId = soundId;
  return true;
}

void CDSoundEngine::_soundSourcePreRelease(CDSoundSource* source) {
  // Called from the CDSoundSource destructor to put the source back into its group's rotation.
  _lockSource(source->_sourceIndex, false);
}

// While muted the listener gain is 0, so the remembered gain is reported, and setMasterGain only
// stores a new value until unmute. A fader can therefore run during mute without making sound.
float CDSoundEngine::masterGain() const {
  if (mute_) return _preMuteGain;
  ALfloat gain = 0;
  alGetListenerf(AL_GAIN, &gain);
  return gain;
}

void CDSoundEngine::setMasterGain(float gain) {
  if (mute_) {
    _preMuteGain = gain;
  } else {
    alListenerf(AL_GAIN, gain);
  }
}

// Mute saves the live listener gain and sets the listener to 0; unmute writes the saved value
// back. Repeating the current state is ignored, so a second mute cannot overwrite the saved gain
// with 0.
void CDSoundEngine::setMute(bool mute) {
  if (mute == mute_) return;
  if (mute) {
    alGetListenerf(AL_GAIN, &_preMuteGain);
    alListenerf(AL_GAIN, 0.0f);
  } else {
    alListenerf(AL_GAIN, _preMuteGain);
  }
  mute_ = mute;
}

// Disabling stops every sound; enabling again restarts nothing.
void CDSoundEngine::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) stopAllSounds();
}

// An unresolved path returns false without touching the slot. A decode failure passes null data,
// which marks the slot kCDBufferFailed.
bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
  const std::string path = CDUtilities::fullPathFromRelativePath(filePath);
  if (path.empty()) return false;
  CDAudioData data;
  const bool decoded = CDReadAudioFile(path, &data);
  return loadBufferFromData(soundId, decoded ? data.bytes.data() : nullptr, data.format,
                            ALsizei(data.bytes.size()), data.frequency);
}

bool CDSoundEngine::loadBufferFromData(int soundId, const void* soundData, ALenum format,
                                       ALsizei size, ALsizei freq) {
  std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
  if (soundId < 0 || !functioning_) return false;
  if (soundId >= bufferTotal_) {
    // The smallest multiple of 16 that makes the table larger than the id.
    const int increment =
        ((soundId - bufferTotal_) / kCDBuffersIncrement + 1) * kCDBuffersIncrement;
    if (!_resizeBuffers(increment)) return false;
  }
  BufferInfo& entry = _buffers[std::size_t(soundId)];
  if (!soundData) {
    entry.bufferState = kCDBufferFailed;
    return false;
  }
  // A slot that holds data or has failed is unloaded first, which detaches it from any source and
  // regenerates its buffer name. If that fails, the load is abandoned.
  if (entry.bufferState != kCDBufferEmpty && !unloadBuffer(soundId)) return false;
  BufferInfo& buffer = _buffers[std::size_t(soundId)];
  alGetError();
  alBufferData(buffer.bufferId, format, soundData, size, freq);
  lastErrorCode_ = alGetError();
  if (lastErrorCode_ != AL_NO_ERROR) {
    buffer.bufferState = kCDBufferFailed;
    return false;
  }
  buffer.format = format;
  buffer.sizeInBytes = size;
  buffer.frequencyInHertz = freq;
  buffer.bufferState = kCDBufferLoaded;
  return true;
}

// Detaches the buffer from every source using it, then deletes and regenerates the buffer name, so
// the slot returns to kCDBufferEmpty with a fresh name. If deletion fails, the slot is marked
// failed and keeps its old name.
bool CDSoundEngine::unloadBuffer(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
  if (soundId < 0 || soundId >= bufferTotal_) return false;
  BufferInfo& buffer = _buffers[std::size_t(soundId)];
  for (int i = 0; i < kCDMaxSources; ++i) {
    SourceInfo& source = _sources[i];
    if (!source.usable || source.attachedBufferId != buffer.bufferId) continue;
    alSourceStop(source.sourceId);
    lastErrorCode_ = alGetError();
    alSourcei(source.sourceId, AL_BUFFER, 0);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ == AL_NO_ERROR) source.attachedBufferId = 0;
  }
  alDeleteBuffers(1, &buffer.bufferId);
  lastErrorCode_ = alGetError();
  if (lastErrorCode_ != AL_NO_ERROR) {
    buffer.bufferState = kCDBufferFailed;
    return false;
  }
  buffer = BufferInfo();
  alGenBuffers(1, &buffer.bufferId);
  lastErrorCode_ = alGetError();
  buffer.bufferState = lastErrorCode_ == AL_NO_ERROR ? kCDBufferEmpty : kCDBufferFailed;
  return lastErrorCode_ == AL_NO_ERROR;
}

// A failed allocation leaves both the table and bufferTotal_ unchanged. bufferTotal_ is raised
// only after the new slots have names.
bool CDSoundEngine::_resizeBuffers(int increment) {
  try {
    _buffers.resize(_buffers.size() + std::size_t(increment));
  } catch (const std::bad_alloc&) {
    return false;
  }
  _generateBuffers(bufferTotal_, bufferTotal_ + increment - 1);
  bufferTotal_ += increment;
  return true;
}

// One loader runs at a time: a previous thread is joined, blocking the caller, before the new one
// starts. The thread owns the request list and raises progress by 1/n after each file, whether or
// not it loaded; it then sets progress to 1 and posts kCDN_AsynchLoadComplete. Four requests give
// 0.25, 0.5, 0.75 and 1; an empty list goes straight to 1.
void CDSoundEngine::loadBuffersAsynchronously(std::vector<CDBufferLoadRequest> requests) {
  std::lock_guard<std::mutex> lock(_mutexAsynchLoad);
  if (_asynchLoader.joinable()) _asynchLoader.join();
  asynchLoadProgress_ = 0.0f;
  _asynchLoader = std::thread([this, requests = std::move(requests)] {
    asynchLoadProgress_ = 0.0f;
    for (const CDBufferLoadRequest& request : requests) {
      loadBuffer(request.soundId, request.filePath);
      asynchLoadProgress_ = asynchLoadProgress_ + 1.0f / float(requests.size());
    }
    asynchLoadProgress_ = 1.0f;
    CDAudioNotices::post(kCDN_AsynchLoadComplete);
  });
}

bool CDSoundEngine::validateBufferId(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
  return soundId >= 0 && soundId < bufferTotal_ &&
         _buffers[std::size_t(soundId)].bufferState == kCDBufferLoaded;
}

// Duration is bytes / (rate × bytes per frame): 88200 bytes of AL_FORMAT_STEREO16 at 22050 Hz give
// 88200 / (22050 × 4) = 1 second. An invalid or unloaded id gives -1. The mutex is recursive, so
// validateBufferId can lock it again while it is held here.
float CDSoundEngine::bufferDurationInSeconds(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
  if (!validateBufferId(soundId)) return -1.0f;
  const BufferInfo& buffer = _buffers[std::size_t(soundId)];
  const int frameBytes = bytesPerFrame(buffer.format);
  if (frameBytes == 0 || buffer.frequencyInHertz <= 0) return 0.0f;
  return float(buffer.sizeInBytes) / (float(buffer.frequencyInHertz) * float(frameBytes));
}

ALsizei CDSoundEngine::bufferSizeInBytes(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
  return validateBufferId(soundId) ? _buffers[std::size_t(soundId)].sizeInBytes : -1;
}

ALsizei CDSoundEngine::bufferFrequencyInHertz(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
  return validateBufferId(soundId) ? _buffers[std::size_t(soundId)].frequencyInHertz : -1;
}

int CDSoundEngine::bufferTotal() {
  std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
  return bufferTotal_;
}

int CDSoundEngine::bufferState(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
  // An out-of-range id reports kCDBufferFailed.
  if (soundId < 0 || soundId >= bufferTotal_) return kCDBufferFailed;
  return _buffers[std::size_t(soundId)].bufferState;
}

// --- CDSoundSource ---

CDSoundSource::CDSoundSource(ALuint sourceId, int sourceIndex, CDSoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(sourceIndex), _engine(engine) {
  // The source keeps the engine alive. _preMuteGain is read now so that gain() and a later unmute
  // have a starting value.
  _engine->retain();
  alGetSourcef(_sourceId, AL_GAIN, &_preMuteGain);
  _lastError = alGetError();
}

CDSoundSource::~CDSoundSource() {
  // Unlocks the source index so its group can hand it out again, then drops the engine reference.
  _engine->_soundSourcePreRelease(this);
  _engine->release();
}

bool CDSoundSource::play() {
  // Refuses to play while disabled; setEnabled(false) also stops the source.
  if (!enabled_) return false;
  alSourcePlay(_sourceId);
  _lastError = alGetError();
  if (_lastError != AL_NO_ERROR && !alcGetCurrentContext()) {
    CDAudioNotices::post(kCDN_BadAlContext);
  }
  return _lastError == AL_NO_ERROR;
}

bool CDSoundSource::stop() {
  alSourceStop(_sourceId);
  _lastError = alGetError();
  return _lastError == AL_NO_ERROR;
}

bool CDSoundSource::pause() {
  alSourcePause(_sourceId);
  _lastError = alGetError();
  return _lastError == AL_NO_ERROR;
}

bool CDSoundSource::rewind() {
  alSourceRewind(_sourceId);
  _lastError = alGetError();
  return _lastError == AL_NO_ERROR;
}

bool CDSoundSource::isPlaying() {
  ALint state = 0;
  alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
  _lastError = alGetError();
  return state == AL_PLAYING;
}

float CDSoundSource::pitch() {
  ALfloat value = 0;
  alGetSourcef(_sourceId, AL_PITCH, &value);
  _lastError = alGetError();
  return value;
}

void CDSoundSource::setPitch(float pitch) {
  alSourcef(_sourceId, AL_PITCH, pitch);
  _lastError = alGetError();
}

float CDSoundSource::gain() {
  // The same mute handling as the engine's master gain: while muted, the stored value is read and
  // written instead of the source's gain.
  if (mute_) return _preMuteGain;
  ALfloat value = 0;
  alGetSourcef(_sourceId, AL_GAIN, &value);
  _lastError = alGetError();
  return value;
}

void CDSoundSource::setGain(float gain) {
  if (mute_) {
    _preMuteGain = gain;
    return;
  }
  alSourcef(_sourceId, AL_GAIN, gain);
  _lastError = alGetError();
}

float CDSoundSource::pan() {
  ALfloat position[3] = {0, 0, 0};
  alGetSourcefv(_sourceId, AL_POSITION, position);
  _lastError = alGetError();
  return position[0];
}

void CDSoundSource::setPan(float pan) {
  alSource3f(_sourceId, AL_POSITION, pan, 0.0f, 0.0f);
  _lastError = alGetError();
}

bool CDSoundSource::looping() {
  ALint value = 0;
  alGetSourcei(_sourceId, AL_LOOPING, &value);
  _lastError = alGetError();
  return value == AL_TRUE;
}

void CDSoundSource::setLooping(bool looping) {
  alSourcei(_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  _lastError = alGetError();
}

// The attach result is dropped; on failure _soundId keeps its old value.
void CDSoundSource::setSoundId(int soundId) { _engine->_soundSourceAttachToBuffer(this, soundId); }

// Reads the engine's buffer table, so the result is -1 once the sound has been unloaded.
float CDSoundSource::durationInSeconds() { return _engine->bufferDurationInSeconds(_soundId); }

void CDSoundSource::setMute(bool mute) {
  if (mute == mute_) return;
  if (mute) {
    alGetSourcef(_sourceId, AL_GAIN, &_preMuteGain);
    alSourcef(_sourceId, AL_GAIN, 0.0f);
  } else {
    alSourcef(_sourceId, AL_GAIN, _preMuteGain);
  }
  _lastError = alGetError();
  mute_ = mute;
}

void CDSoundSource::setEnabled(bool enabled) {
  // Unlike setMute, the same value is not skipped, so each disable stops the source again.
  enabled_ = enabled;
  if (!enabled) stop();
}

}  // namespace kite
