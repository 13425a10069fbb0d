/*
 * Captures 16-bit mono PCM at 8000 Hz on a thread of its own and hands it to an Encapsulator in
 * half-second pieces. StartRecord prepares the encoder, opens a PcmSource from the process-wide
 * factory (OpenAL capture by default, or a WAV file paced by the clock) and starts captureLoop.
 * captureLoop polls the source every 5 ms, meters each read, fills the rotating buffers and passes
 * each full one to MyInputBufferHandler. StopRecord clears the running flag and joins the thread,
 * which hands over the partly filled buffer, then closes the source and tells the encoder that no
 * more comes.
 */
#include "shell/voice/AudioQueueRecorder.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kite/base/Log.h"
#include "shell/voice/Encapsulator.h"

namespace {

// The default input device through OpenAL capture, polled.
class OpenALCaptureSource : public PcmSource {
 public:
  ~OpenALCaptureSource() override { close(); }
  bool open() override {
    // The last argument sizes the capture buffer at one second of samples.
    _device = alcCaptureOpenDevice(nullptr, AudioQueueRecorder::kSampleRate, AL_FORMAT_MONO16,
                                   AudioQueueRecorder::kSampleRate);
    if (!_device) return false;
    alcCaptureStart(_device);
    return true;
  }
  size_t read(int16_t* out, size_t maxSamples) override {
    if (!_device) return 0;
    ALCint available = 0;
    alcGetIntegerv(_device, ALC_CAPTURE_SAMPLES, 1, &available);
    // Reads no more than the device reports and no more than the caller has room for; a negative
    // count is taken as 0.
    const size_t count = std::min(size_t(std::max(available, 0)), maxSamples);
    if (count) alcCaptureSamples(_device, out, ALCsizei(count));
    return count;
  }
  bool connected() override {
    // Without the disconnect extension the device cannot report a loss, so it counts as connected.
    if (!_device || !alcIsExtensionPresent(_device, "ALC_EXT_disconnect")) return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(_device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
  }
  void close() override {
    if (!_device) return;
    alcCaptureStop(_device);
    alcCaptureCloseDevice(_device);
    _device = nullptr;
  }

 private:
  ALCdevice* _device = nullptr;
};

// A WAV file as the microphone: what has "arrived" is what real time since opening covers.
class WaveFileSource : public PcmSource {
 public:
  explicit WaveFileSource(std::string path) : _path(std::move(path)) {}
  ~WaveFileSource() override { close(); }
  bool open() override {
    SF_INFO info{};
    _file = sf_open(_path.c_str(), SFM_READ, &info);
    if (!_file) {
      kite::log("voice input %s cannot be read", _path.c_str());
      return false;
    }
    if (info.channels != 1 || info.samplerate != AudioQueueRecorder::kSampleRate) {
      kite::log("voice input %s is not mono at 8000 Hz", _path.c_str());
      close();
      return false;
    }
    _opened = std::chrono::steady_clock::now();
    _delivered = 0;
    return true;
  }
  size_t read(int16_t* out, size_t maxSamples) override {
    if (!_file) return 0;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - _opened).count();
    // The samples due are those that real time since open covers: 1.25 s gives 10000. The read
    // hands over what is due beyond what was already delivered, capped at maxSamples.
    const auto due = int64_t(elapsed * AudioQueueRecorder::kSampleRate);
    const size_t count = size_t(std::clamp<int64_t>(due - _delivered, 0, int64_t(maxSamples)));
    const sf_count_t got = sf_read_short(_file, out, sf_count_t(count));
    // Past the file's end sf_read_short returns fewer samples, and the rest of the count is
    // zeroed. Silence keeps arriving at real pace, and _delivered still advances by the full
    // count.
    std::fill(out + std::max<sf_count_t>(got, 0), out + count, int16_t(0));
    _delivered += int64_t(count);
    return count;
  }
  void close() override {
    if (_file) sf_close(_file);
    _file = nullptr;
  }

 private:
  std::string _path;
  SNDFILE* _file = nullptr;
  std::chrono::steady_clock::time_point _opened;
  int64_t _delivered = 0;
};

// A function-local static, so the factory exists at its first use whatever the static
// initialisation order.
AudioQueueRecorder::SourceFactory& sourceFactory() {
  static AudioQueueRecorder::SourceFactory factory;
  return factory;
}

}  // namespace

void AudioQueueRecorder::setSourceFactory(SourceFactory factory) {
  sourceFactory() = std::move(factory);
}

void AudioQueueRecorder::setWaveFileInput(const std::string& path) {
  setSourceFactory([path] { return std::make_unique<WaveFileSource>(path); });
}

std::unique_ptr<PcmSource> AudioQueueRecorder::makeSource() {
  // An installed factory wins; an empty std::function falls back to OpenAL capture.
  if (sourceFactory()) return sourceFactory()();
  return std::make_unique<OpenALCaptureSource>();
}

size_t AudioQueueRecorder::ComputeRecordBufferSize(double seconds) {
  // Rounded up to whole samples of two bytes each: 0.5 s gives 4000 samples, which is 8000 bytes.
  const auto frames = size_t(std::ceil(kSampleRate * seconds));
  return frames * 2;
}

AudioQueueRecorder::~AudioQueueRecorder() { StopRecord(); }

bool AudioQueueRecorder::StartRecord(Encapsulator* encoder) {
  // A recording still running is stopped, and its encoder told the input ended, before the new one
  // starts.
  StopRecord();
  _encoder = encoder;
  _encoder->prepareForEncapsulating();
  _source = makeSource();
  // On failure the encoder's prepared recording is cancelled, so no last page is written and no
  // end is reported.
  if (!_source || !_source->open()) {
    kite::log("StartRecord error:%ld when AudioQueueNewInput ", -1L);
    _source.reset();
    _encoder->stopEncapsulating(true);
    _encoder = nullptr;
    return false;
  }
  const size_t bufferBytes = ComputeRecordBufferSize(kBufferSeconds);
  // Each buffer is reserved at full size so inserts on the capture thread do not reallocate.
  _buffers.assign(kBufferCount, std::vector<uint8_t>());
  for (auto& buffer : _buffers) buffer.reserve(bufferBytes);
  _packets = 0;
  _deviceLost = false;
  _averagePower = 0;
  _peakPower = 0;
  _running = true;
  // Every field the loop reads is set before the thread starts.
  _thread = std::thread([this] { captureLoop(); });
  return true;
}

void AudioQueueRecorder::StopRecord() {
  // When the flag is clear and there is no thread, it returns at once, so the destructor and
  // repeated calls do nothing.
  if (!_running && !_thread.joinable()) return;
  _running = false;
  // The join comes first so that the loop's final drain and last-buffer hand-off reach the encoder
  // before stopEncapsulating.
  if (_thread.joinable()) _thread.join();
  if (_source) _source->close();
  _source.reset();
  if (_encoder) _encoder->stopEncapsulating(false);
  _encoder = nullptr;
}

void AudioQueueRecorder::captureLoop() {
  const size_t bufferBytes = ComputeRecordBufferSize(kBufferSeconds);
  // chunk holds a whole buffer's samples, the most one read can ask for.
  std::vector<int16_t> chunk(bufferBytes / 2);
  size_t current = 0;
  auto drain = [&] {
    // Everything the source holds now goes into the buffers.
    while (true) {
      std::vector<uint8_t>& buffer = _buffers[current];
      // room is never 0 here, because a buffer that fills is cleared at once. With 6000 of 8000
      // bytes held, room is 1000 samples.
      const size_t room = (bufferBytes - buffer.size()) / 2;
      const size_t got = _source->read(chunk.data(), room);
      if (got == 0) return;
      meter(chunk.data(), got);
      const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
      buffer.insert(buffer.end(), bytes, bytes + got * 2);
      if (buffer.size() == bufferBytes) {
        MyInputBufferHandler(buffer.data(), buffer.size());
        buffer.clear();
        // Rotates 0, 1, 2, 0; each buffer is cleared before its turn comes back.
        current = (current + 1) % kBufferCount;
      }
    }
  };
  while (_running) {
    drain();
    // A lost device ends the loop but leaves _running true; what it captured is drained below.
    if (!_source->connected()) {
      _deviceLost = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One more drain takes the samples that arrived since the last poll; then the partial buffer
  // goes out.
  drain();
  std::vector<uint8_t>& last = _buffers[current];
  if (!last.empty()) MyInputBufferHandler(last.data(), last.size());
  last.clear();
}

void AudioQueueRecorder::MyInputBufferHandler(const uint8_t* data, size_t bytes) {
  if (bytes == 0) return;
  _encoder->inputPCMDataFromBuffer(data, bytes);
  // Counts samples, two bytes each.
  _packets += int64_t(bytes / 2);
}

void AudioQueueRecorder::meter(const int16_t* samples, size_t count) {
  double sum = 0;
  int peak = 0;
  for (size_t i = 0; i < count; ++i) {
    sum += double(samples[i]) * samples[i];
    peak = std::max(peak, std::abs(int(samples[i])));
  }
  // RMS over this read is scaled by 32768 and the peak by 32767, both capped at 1: a single sample
  // of -32768 gives 1 for both. drain calls this only when got is above 0, so the division is
  // defined.
  _averagePower = float(std::min(1.0, std::sqrt(sum / double(count)) / 32768.0));
  _peakPower = float(std::min(1.0, peak / 32767.0));
}
