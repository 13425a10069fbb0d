#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/voice/AudioQueueRecorder.h"

namespace voicetest {

// 16-bit mono PCM at 8000 Hz: a sine of `hertz` at `amplitude` (0..1), as bytes.
std::vector<uint8_t> sinePcm(double seconds, double hertz = 440, double amplitude = 0.5);
std::vector<uint8_t> pcmBytes(size_t count, double hertz = 440);
// A voice file at `path` holding `seconds` of sinePcm, made by the encoder.
void writeSpeech(const std::string& path, double seconds);

// One Ogg page as this test reads it, by its own parsing of the format (not libogg).
struct OggPage {
  uint8_t flags = 0;
  int64_t granule = 0;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  std::vector<std::vector<uint8_t>> packets;  // complete packets ending on this page
  size_t bodyBytes = 0;
};
// The pages of a whole file; empty when any page is malformed.
std::vector<OggPage> readOggPages(const std::vector<uint8_t>& file);
std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
uint32_t littleEndian32(const std::vector<uint8_t>& bytes, size_t offset);

// Runs a shell command; its exit status and what it wrote to stdout and stderr.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult runCommand(const std::string& command);
// Whether the Debian tools the file checks need are installed.
bool voiceToolsInstalled();

// A PCM source the test feeds; every source the factory makes reads the same feed.
class FedPcmFeed {
 public:
  void feed(const std::vector<uint8_t>& pcm);
  size_t take(int16_t* out, size_t maxSamples);
  size_t pending();
  std::atomic<bool> opens{true};
  // Whether the sources report their device still there.
  std::atomic<bool> connected{true};

 private:
  std::mutex _mutex;
  std::deque<int16_t> _samples;
};
// Installs a factory of sources reading `feed` (kept alive by the factory).
void installFedSource(std::shared_ptr<FedPcmFeed> feed);

}  // namespace voicetest
