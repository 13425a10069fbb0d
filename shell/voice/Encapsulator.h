#pragma once

#include <ogg/ogg.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Told when a recording's file is complete (the last page written). Called on the
// encoding thread.
class EncapsulatingDelegate {
 public:
  virtual ~EncapsulatingDelegate() = default;
  virtual void encapsulatingOver(const std::string& fileName, const std::string& data) = 0;
};

class EncapsulatingOperation;

// Writes a voice message file while it is recorded: an Ogg stream of Speex narrowband
// packets (8000 Hz, mono, one 20 ms frame of 160 samples per packet). The header and
// comment pages are written by `prepareForEncapsulating`; PCM handed in by the capture
// thread is cut into 320-byte frames, which an `EncapsulatingOperation` encodes on a
// thread of its own and appends page by page. Each recording has an operation and a frame
// queue of its own, so a recording still draining never takes the next one's frames or
// writes into its file. Reused for every recording. Made, reset, prepared and stopped on
// one thread (the main thread); PCM comes from any thread. Destroying it waits for the
// operations still running.
class Encapsulator {
 public:
  static constexpr int kSampleRate = 8000;
  static constexpr int kFrameSamples = 160;
  static constexpr size_t kFrameBytes = kFrameSamples * 2;
  static constexpr int kQuality = 8;
  // The comment packet's vendor text (27 bytes).
  static constexpr const char* kVendor = "Encoded with: Tavrin client";

  // A new file path in the voice folder (voice::voiceDirectory), named by the current Unix
  // second ("%.0f.spx"); when that name is taken, "-1", "-2", … is added before ".spx".
  // Empty when there is no voice folder. Main thread.
  static std::string defaultFileName();

  explicit Encapsulator(const std::string& fileName);
  ~Encapsulator();
  Encapsulator(const Encapsulator&) = delete;
  Encapsulator& operator=(const Encapsulator&) = delete;

  // Switches to a new file: frames not yet encoded of a recording that was never prepared
  // are dropped; a running operation keeps its own file. Deletes an existing file there.
  void resetWithFileName(const std::string& fileName);
  // Writes the two header pages and starts the operation that encodes what comes in.
  void prepareForEncapsulating();
  // Ignored unless the current recording expects data. Any thread.
  void inputPCMDataFromBuffer(const void* bytes, size_t count);
  // No more data comes; `cancel` abandons the file (no last page, no report). A cancel
  // sticks until the next prepare.
  void stopEncapsulating(bool cancel);

  // Not owned; may be null.
  void setDelegate(EncapsulatingDelegate* delegate) { _delegate = delegate; }
  const std::string& fileName() const { return mFileName; }
  // Waits until every operation has ended.
  void waitUntilIdle();

  // --- Used by the operation ---
  struct Recording {
    std::string fileName;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<uint8_t> tempData;
    std::deque<std::vector<int16_t>> pcmDatas;
    std::atomic<bool> moreDataInputing{false};
    std::atomic<bool> isCanceled{false};
    bool prepared = false;
  };
  void encapsulatingOver(const std::string& fileName);

 private:
  void joinFinished(bool all);
  std::shared_ptr<Recording> currentRecording();

  std::string mFileName;
  std::mutex _currentLock;
  std::shared_ptr<Recording> _recording;
  EncapsulatingDelegate* _delegate = nullptr;
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Running> _operations;
};

// One recording's encoding: the Ogg stream, its packet number and granule position.
class EncapsulatingOperation {
 public:
  EncapsulatingOperation(Encapsulator* parent, std::shared_ptr<Encapsulator::Recording> recording);
  ~EncapsulatingOperation();
  EncapsulatingOperation(const EncapsulatingOperation&) = delete;
  EncapsulatingOperation& operator=(const EncapsulatingOperation&) = delete;

  // Writes the header packet and the comment packet, each forced onto a page of its own.
  void writeHeaderWithComment(const std::string& vendor);
  // The encoding loop, until the recording is cancelled or drained.
  void main();

  int serialNumber() const { return _serialNumber; }

 private:
  void inputOggPacketFromSpeexData(const std::vector<uint8_t>& frame);
  void outputAPage(bool force, bool endOfStream);
  void writeDataToFile(const std::vector<uint8_t>& data);

  Encapsulator* mParent;
  std::shared_ptr<Encapsulator::Recording> _recording;
  ogg_stream_state oggStreamState{};
  ogg_page oggPage{};
  int64_t mPacketCount = 0;
  int64_t mGranulepos = 0;
  int _serialNumber = 0;
  std::vector<uint8_t> bufferData;
};
