#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Encapsulator;

// A source of 16-bit mono PCM at 8000 Hz: the microphone, or what a test feeds.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  // Starts capturing; false when there is nothing to capture from.
  virtual bool open() = 0;
  // Up to `maxSamples` samples captured since the last read, without waiting.
  virtual size_t read(int16_t* out, size_t maxSamples) = 0;
  // False once the device has gone (unplugged, its sound server ended); what it captured
  // before can still be read.
  virtual bool connected() { return true; }
  virtual void close() = 0;
};

// The capture side of a recording: a thread of its own takes what the PCM source captured
// into three rotating buffers of 0.5 seconds (8000 bytes) and hands each full buffer to the
// encoder; what was captured of the last buffer when recording stops is handed over too.
// The source is made by a factory: by default OpenAL capture on the default input device;
// tests install one they feed. The level of the last captured data is kept as average and
// peak power from 0 to 1. A device that goes away ends the capture, with what it captured
// handed over; the recording is still running until it is stopped. Started and stopped on
// one thread (the main thread).
class AudioQueueRecorder {
 public:
  static constexpr int kSampleRate = 8000;
  static constexpr int kBufferCount = 3;
  static constexpr double kBufferSeconds = 0.5;

  using SourceFactory = std::function<std::unique_ptr<PcmSource>()>;
  // An empty factory restores OpenAL capture. Main thread.
  static void setSourceFactory(SourceFactory factory);
  static std::unique_ptr<PcmSource> makeSource();
  // Sources read a WAV file (16-bit mono at 8000 Hz) from its start at real pace, as if
  // it were the microphone; silence follows its end. Main thread.
  static void setWaveFileInput(const std::string& path);

  // Bytes of `seconds` of the record format (16-bit mono at 8000 Hz).
  static size_t ComputeRecordBufferSize(double seconds);

  AudioQueueRecorder() = default;
  ~AudioQueueRecorder();
  AudioQueueRecorder(const AudioQueueRecorder&) = delete;
  AudioQueueRecorder& operator=(const AudioQueueRecorder&) = delete;

  // Prepares the encoder (its header pages are written) and starts capturing into it.
  // False (with a log line) when no source opens.
  bool StartRecord(Encapsulator* encoder);
  // Stops capturing, hands over what the last buffer holds and tells the encoder that no
  // more comes.
  void StopRecord();
  bool isRunning() const { return _running; }
  // Whether the capture device went away during this recording. Any thread.
  bool deviceLost() const { return _deviceLost; }

  float averagePower() const { return _averagePower; }
  float peakPower() const { return _peakPower; }
  // Samples handed to the encoder since the last start.
  int64_t capturedPackets() const { return _packets; }

 private:
  void captureLoop();
  void MyInputBufferHandler(const uint8_t* data, size_t bytes);
  void meter(const int16_t* samples, size_t count);

  std::unique_ptr<PcmSource> _source;
  Encapsulator* _encoder = nullptr;
  std::vector<std::vector<uint8_t>> _buffers;
  std::atomic<bool> _running{false};
  std::atomic<bool> _deviceLost{false};
  std::atomic<int64_t> _packets{0};
  std::atomic<float> _averagePower{0};
  std::atomic<float> _peakPower{0};
  std::thread _thread;
};
