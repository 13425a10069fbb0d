/*
 * Builds inputs for the voice encoder tests and inspects what the encoder writes. Sine PCM is made
 * as 16-bit little-endian mono at 8000 Hz. writeSpeech passes that PCM to an Encapsulator, and
 * readOggPages splits the resulting file into pages and packets with its own parser. Shell
 * commands run with stderr merged into the captured output, which lets tests check for external
 * tools. installFedSource makes every recorder source read one shared FedPcmFeed, which the test
 * fills and whose flags it toggles.
 */
#include "voice/VoiceTestSupport.h"

#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "shell/voice/Encapsulator.h"
#include "support/ChildProcess.h"

namespace voicetest {

std::vector<uint8_t> sinePcm(double seconds, double hertz, double amplitude) {
  // The sample count is rounded to the nearest whole sample, so 0.5 s gives 4000 samples, which is
  // 8000 bytes.
  const auto samples = size_t(std::lround(seconds * 8000));
  std::vector<uint8_t> bytes(samples * 2);
  for (size_t i = 0; i < samples; ++i) {
    const auto value =
        int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hertz * double(i) / 8000.0)));
    // Low byte first. Negative samples go through uint16_t as two's complement, so -1 is stored as
    // ff ff.
    bytes[2 * i] = uint8_t(uint16_t(value) & 0xff);
    bytes[2 * i + 1] = uint8_t(uint16_t(value) >> 8);
  }
  return bytes;
}

std::vector<uint8_t> pcmBytes(size_t count, double hertz) {
  // count / 2 + 1 samples always cover count bytes. For count 5 that is 3 samples (6 bytes), cut
  // to 5, so the last sample keeps only its low byte.
  std::vector<uint8_t> bytes = sinePcm(double(count / 2 + 1) / 8000.0, hertz, 0.4);
  bytes.resize(count);
  return bytes;
}

// There is no bounds check, so offset + 3 must lie inside bytes.
uint32_t littleEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
         uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}

// Pages are read back to back. partial carries a packet across page boundaries, and a packet still
// open at the end of the file is dropped.
std::vector<OggPage> readOggPages(const std::vector<uint8_t>& file) {
  std::vector<OggPage> pages;
  std::vector<uint8_t> partial;
  size_t at = 0;
  while (at < file.size()) {
    // 27 is the fixed header size. The page must start with the capture pattern and have version
    // byte 0, or the whole result is empty.
    if (file.size() - at < 27 ||
        std::string(file.begin() + long(at), file.begin() + long(at) + 4) != "OggS" ||
        file[at + 4] != 0) {
      return {};
    }
    OggPage page;
    page.flags = file[at + 5];
    // The 8-byte granule at offset 6 is little-endian, so it is folded in from the most
    // significant byte (offset 13) downward.
    for (int i = 7; i >= 0; --i) page.granule = (page.granule << 8) | file[at + 6 + size_t(i)];
    page.serial = littleEndian32(file, at + 14);
    page.sequence = littleEndian32(file, at + 18);
    const size_t segments = file[at + 26];
    if (file.size() - at < 27 + segments) return {};
    size_t body = at + 27 + segments;
    for (size_t s = 0; s < segments; ++s) {
      const size_t length = file[at + 27 + s];
      if (body + length > file.size()) return {};
      partial.insert(partial.end(), file.begin() + long(body), file.begin() + long(body + length));
      body += length;
      page.bodyBytes += length;
      // A lacing value of 255 means the packet goes on. A 300-byte packet is laced as 255 then 45,
      // and it is pushed after the 45.
      if (length < 255) {
        page.packets.push_back(partial);
        partial.clear();
      }
    }
    pages.push_back(std::move(page));
    at = body;
  }
  return pages;
}

void writeSpeech(const std::string& path, double seconds) {
  Encapsulator encapsulator(path);
  encapsulator.prepareForEncapsulating();
  const std::vector<uint8_t> pcm = sinePcm(seconds);
  encapsulator.inputPCMDataFromBuffer(pcm.data(), pcm.size());
  encapsulator.stopEncapsulating(false);
  encapsulator.waitUntilIdle();
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file leaves the stream failed, so the result is an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

CommandResult runCommand(const std::string& command) {
  // Appending 2>&1 makes output hold stderr as well as stdout.
  const test::CommandRun run = test::runCommand(command + " 2>&1");
  // A child that did not exit normally, such as one killed by a signal, reports status -1.
  return {WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, run.output};
}

bool voiceToolsInstalled() {
  // The && chain yields status 0 only when all three tools are found.
  return runCommand("command -v speexdec && command -v speexenc && command -v oggz-validate")
             .status == 0;
}

void FedPcmFeed::feed(const std::vector<uint8_t>& pcm) {
  std::lock_guard lock(_mutex);
  // Bytes pair up little-endian into samples, and an odd trailing byte is ignored.
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    _samples.push_back(int16_t(uint16_t(pcm[i]) | uint16_t(pcm[i + 1]) << 8));
  }
}

size_t FedPcmFeed::take(int16_t* out, size_t maxSamples) {
  std::lock_guard lock(_mutex);
  // Samples are taken in FIFO order. Fewer than maxSamples come back when the feed runs short, and
  // 0 when it is empty.
  const size_t count = std::min(maxSamples, _samples.size());
  for (size_t i = 0; i < count; ++i) {
    out[i] = _samples.front();
    _samples.pop_front();
  }
  return count;
}

size_t FedPcmFeed::pending() {
  std::lock_guard lock(_mutex);
  return _samples.size();
}

namespace {

class FedPcmSource : public PcmSource {
 public:
  explicit FedPcmSource(std::shared_ptr<FedPcmFeed> feed) : _feed(std::move(feed)) {}
  // open() and connected() just report the test-controlled flags. close() leaves unread samples in
  // the shared feed.
  bool open() override { return _feed->opens; }
  size_t read(int16_t* out, size_t maxSamples) override { return _feed->take(out, maxSamples); }
  bool connected() override { return _feed->connected; }
  void close() override {}

 private:
  std::shared_ptr<FedPcmFeed> _feed;
};

}  // namespace

void installFedSource(std::shared_ptr<FedPcmFeed> feed) {
  // The lambda captures the shared_ptr by value, which keeps the feed alive for as long as the
  // factory exists.
  AudioQueueRecorder::setSourceFactory([feed] { return std::make_unique<FedPcmSource>(feed); });
}

}  // namespace voicetest
