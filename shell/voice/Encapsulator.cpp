/*
 * Writes recorded PCM into an Ogg stream of Speex packets, one recording at a time, while earlier
 * recordings can still drain. Encapsulator keeps the current Recording behind a mutex, and the
 * capture thread cuts input into 160-sample frames on that Recording's queue.
 * prepareForEncapsulating writes the header and comment pages itself, then starts an
 * EncapsulatingOperation thread. The operation pops frames, encodes each into one Ogg packet and
 * appends each finished page to the file; unless cancelled, it flushes a last page and reports to
 * the delegate. Finished operation threads are joined on the next reset or prepare, and all of
 * them on destruction.
 */
#include "shell/voice/Encapsulator.h"

#include <speex/speex.h>
#include <speex/speex_header.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "kite/base/Log.h"
#include "shell/voice/SpeexCodec.h"
#include "shell/voice/VoiceFiles.h"

namespace {

// Errors, such as a missing file, are swallowed through the error_code overload.
void removeFileAt(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
}

// The stream's serial number, 0 to 8887. Drawn from an engine of its own: the C library's
// sequence belongs to the particle system and the tile effects, which seed and replay it.
int randomSerialNumber() {
  static std::mutex lock;
  static std::mt19937 engine{std::random_device{}()};
  std::lock_guard guard(lock);
  return std::uniform_int_distribution<int>(0, 8887)(engine);
}

void writeLittleEndian32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}

}  // namespace

std::string Encapsulator::defaultFileName() {
  const std::string folder = voice::voiceDirectory();
  if (folder.empty()) return "";
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  char stem[32];
  // %.0f rounds the fractional seconds: 1234.6 gives "1235".
  std::snprintf(stem, sizeof stem, "%.0f", now);
  std::string path = folder + stem + ".spx";
  std::error_code error;
  // An error from exists counts as absent and ends the search. The names tried run 1234.spx, then
  // 1234-1.spx, 1234-2.spx.
  for (int suffix = 1; std::filesystem::exists(path, error); ++suffix) {
    path = folder + stem + "-" + std::to_string(suffix) + ".spx";
  }
  return path;
}

Encapsulator::Encapsulator(const std::string& fileName) { resetWithFileName(fileName); }

Encapsulator::~Encapsulator() { waitUntilIdle(); }

void Encapsulator::resetWithFileName(const std::string& fileName) {
  // Reaps the operations that have finished; running ones keep going.
  joinFinished(false);
  // A recording that was prepared keeps its own frame queue with its operation.
  auto fresh = std::make_shared<Recording>();
  fresh->fileName = fileName;
  mFileName = fileName;
  // Pages are appended in "ab" mode, so any old file at this path is removed first.
  removeFileAt(fileName);
  // The swap is locked because the capture thread reads the current recording through
  // currentRecording.
  std::lock_guard lock(_currentLock);
  _recording = std::move(fresh);
}

std::shared_ptr<Encapsulator::Recording> Encapsulator::currentRecording() {
  std::lock_guard lock(_currentLock);
  // Returns a shared_ptr copy, so the caller's recording stays alive even if a reset swaps it out.
  return _recording;
}

void Encapsulator::prepareForEncapsulating() {
  // Prepared before: a new recording of the same file starts from an empty one.
  if (currentRecording()->prepared) resetWithFileName(mFileName);
  joinFinished(false);
  std::shared_ptr<Recording> recording = currentRecording();
  recording->prepared = true;
  recording->moreDataInputing = true;
  auto operation = std::make_shared<EncapsulatingOperation>(this, recording);
  // The two header pages are written on the calling thread before the encoding thread starts, so
  // they come first in the file.
  operation->writeHeaderWithComment(kVendor);
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The operation is shared into the thread. done is set when main returns, so joinFinished can
  // join the thread without blocking.
  std::thread thread([operation, done] {
    operation->main();
    *done = true;
  });
  _operations.push_back({std::move(thread), std::move(done)});
}

void Encapsulator::inputPCMDataFromBuffer(const void* bytes, size_t count) {
  std::shared_ptr<Recording> recording = currentRecording();
  // Checked before locking; input that arrives before prepare or after stop is dropped.
  if (!recording->moreDataInputing) return;
  const auto* data = static_cast<const uint8_t*>(bytes);
  std::lock_guard lock(recording->lock);
  recording->tempData.insert(recording->tempData.end(), data, data + count);
  size_t taken = 0;
  // Whole 320-byte frames are cut, and the rest stays in tempData for the next call. 1000 bytes
  // give 3 frames with 40 bytes left; 8000 bytes give exactly 25.
  while (recording->tempData.size() - taken >= kFrameBytes) {
    std::vector<int16_t> frame(kFrameSamples);
    std::memcpy(frame.data(), recording->tempData.data() + taken, kFrameBytes);
    recording->pcmDatas.push_back(std::move(frame));
    taken += kFrameBytes;
  }
  recording->tempData.erase(recording->tempData.begin(),
                            recording->tempData.begin() + std::ptrdiff_t(taken));
  // Wakes the operation only when frames were queued.
  if (taken) recording->arrived.notify_one();
}

void Encapsulator::stopEncapsulating(bool cancel) {
  std::shared_ptr<Recording> recording = currentRecording();
  {
    std::lock_guard lock(recording->lock);
    recording->moreDataInputing = false;
    // A cancel already set is never cleared by a later stop that does not cancel.
    if (!recording->isCanceled) recording->isCanceled = cancel;
  }
  // Notified after unlocking, so a waiting operation sees the flag and then drains or returns.
  recording->arrived.notify_one();
}

void Encapsulator::encapsulatingOver(const std::string& fileName) {
  kite::log("encapsulatingOver by %s", kite::loggedText(fileName).c_str());
  if (_delegate) _delegate->encapsulatingOver(fileName, "");
}

void Encapsulator::waitUntilIdle() { joinFinished(true); }

void Encapsulator::joinFinished(bool all) {
  for (auto it = _operations.begin(); it != _operations.end();) {
    // With all set, every thread is joined, which waits on those still encoding.
    if (all || *it->done) {
      it->thread.join();
      it = _operations.erase(it);
    } else {
      ++it;
    }
  }
}

EncapsulatingOperation::EncapsulatingOperation(Encapsulator* parent,
                                               std::shared_ptr<Encapsulator::Recording> recording)
    : mParent(parent), _recording(std::move(recording)), _serialNumber(randomSerialNumber()) {
  // The stream is tagged with the random serial number; the decoder adopts whatever serial the
  // header page carries.
  ogg_stream_init(&oggStreamState, _serialNumber);
}

EncapsulatingOperation::~EncapsulatingOperation() { ogg_stream_clear(&oggStreamState); }

void EncapsulatingOperation::writeHeaderWithComment(const std::string& vendor) {
  mPacketCount = 0;
  mGranulepos = 0;

  // The library's initialiser leaves the variable bit rate and frames per packet at 0 and
  // depends on its version for the rest: every field is set here.
  SpeexHeader header;
  speex_init_header(&header, Encapsulator::kSampleRate, 1, &speex_nb_mode);
  header.speex_version_id = 1;
  header.header_size = 80;
  header.rate = Encapsulator::kSampleRate;
  header.mode = 0;
  header.mode_bitstream_version = 4;
  header.nb_channels = 1;
  header.bitrate = -1;
  header.frame_size = Encapsulator::kFrameSamples;
  header.vbr = 1;
  header.frames_per_packet = 1;
  header.extra_headers = 0;
  header.reserved1 = 0;
  header.reserved2 = 0;
  int headerBytes = 0;
  char* headerPacket = speex_header_to_packet(&header, &headerBytes);

  ogg_packet packet{};
  packet.packet = reinterpret_cast<unsigned char*>(headerPacket);
  packet.bytes = headerBytes;
  packet.b_o_s = 1;
  packet.granulepos = 0;
  // Packet numbers run 0 for the header, 1 for the comment, then one per audio frame.
  packet.packetno = mPacketCount++;
  ogg_stream_packetin(&oggStreamState, &packet);
  speex_header_free(headerPacket);
  // The forced flush puts the header packet alone on the first page, which the decoder recognises
  // by its 80-byte body.
  outputAPage(true, false);
  kite::log("ogg header writed");

  // Layout: a 32-bit little-endian vendor length, the vendor text, then a 32-bit count of user
  // comments (0). With the 27-byte vendor that is 35 bytes.
  std::vector<uint8_t> comment(vendor.size() + 8);
  writeLittleEndian32(comment.data(), uint32_t(vendor.size()));
  std::memcpy(comment.data() + 4, vendor.data(), vendor.size());
  writeLittleEndian32(comment.data() + 4 + vendor.size(), 0);
  packet = ogg_packet{};
  packet.packet = comment.data();
  packet.bytes = long(comment.size());
  packet.granulepos = 0;
  packet.packetno = mPacketCount++;
  ogg_stream_packetin(&oggStreamState, &packet);
  outputAPage(true, false);
  kite::log("ogg comment writed");
}

void EncapsulatingOperation::main() {
  SpeexCodec codec;
  codec.open(Encapsulator::kQuality);
  Encapsulator::Recording& recording = *_recording;
  // isCanceled is checked before each frame, so a cancel stops encoding even with frames still
  // queued.
  while (!recording.isCanceled) {
    std::vector<int16_t> frame;
    {
      std::unique_lock lock(recording.lock);
      if (recording.pcmDatas.empty()) {
        // An empty queue with no more input means the recording is drained.
        if (!recording.moreDataInputing) break;
        // The timed wait also rechecks the cancel flag at least every 20 ms.
        recording.arrived.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
      frame = std::move(recording.pcmDatas.front());
      recording.pcmDatas.pop_front();
    }
    // Encoding runs outside the lock, so the capture thread can queue frames meanwhile.
    inputOggPacketFromSpeexData(codec.encode(frame.data(), int(frame.size())));
  }
  codec.close();
  // A cancelled recording ends without a final page or a report.
  if (recording.isCanceled) return;
  outputAPage(false, true);
  mParent->encapsulatingOver(recording.fileName);
}

void EncapsulatingOperation::inputOggPacketFromSpeexData(const std::vector<uint8_t>& frame) {
  // The granule position counts samples through the end of this packet: the third audio packet
  // carries 480.
  mGranulepos += Encapsulator::kFrameSamples;
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(frame.data());
  packet.bytes = long(frame.size());
  packet.granulepos = mGranulepos;
  packet.packetno = mPacketCount++;
  ogg_stream_packetin(&oggStreamState, &packet);
  // pageout emits a page only once libogg considers one full, so most calls write nothing.
  outputAPage(false, false);
}

void EncapsulatingOperation::outputAPage(bool force, bool endOfStream) {
  // Flush emits whatever is pending even if the page is not full, while pageout emits only a full
  // page. A result of 0 means there is nothing to write.
  const int result = force || endOfStream ? ogg_stream_flush(&oggStreamState, &oggPage)
                                          : ogg_stream_pageout(&oggStreamState, &oggPage);
  if (result == 0) return;
  if (endOfStream) kite::log("end of stream");
  bufferData.assign(oggPage.header, oggPage.header + oggPage.header_len);
  bufferData.insert(bufferData.end(), oggPage.body, oggPage.body + oggPage.body_len);
  writeDataToFile(bufferData);
  bufferData.clear();
}

void EncapsulatingOperation::writeDataToFile(const std::vector<uint8_t>& data) {
  // The file is opened in append mode for each page and closed right after. A failed open loses
  // only that page, with a log line.
  FILE* file = std::fopen(_recording->fileName.c_str(), "ab");
  if (!file) {
    kite::log("voice file %s cannot be opened: %zu bytes lost",
              kite::loggedText(_recording->fileName).c_str(), data.size());
    return;
  }
  const size_t written = std::fwrite(data.data(), 1, data.size(), file);
  if (std::fclose(file) != 0 || written != data.size()) {
    kite::log("voice file %s: writing %zu bytes failed",
              kite::loggedText(_recording->fileName).c_str(), data.size());
  }
}
