#pragma once

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kite {

// Sound files decoded completely into memory for the sound engine's buffers.
//
// ".wav" files (the extension compared without case) and paths without an extension go to
// the PCM reader, which takes 8- and 16-bit little-endian linear PCM WAV data as it is
// (8-bit samples stay unsigned 8-bit) and refuses everything else: big-endian ("RIFX") and
// non-RIFF files, other sample sizes, float and compressed WAV data, more than two
// channels, and a header that claims more data than the file holds. Every other extension
// goes to the converting reader, which decodes whatever libsndfile reads (Ogg Vorbis, FLAC,
// MP3 ...) to signed 16-bit samples at the file's rate, with at most two channels.
// Both refuse audio above kCDMaxEffectBytes before allocating it. A refused file gives no
// data and one log line naming it. Any thread; the readers share no state.

// The most PCM one sound effect may decode to (64 MiB).
constexpr std::size_t kCDMaxEffectBytes = std::size_t(64) << 20;

struct CDAudioData {
  std::vector<uint8_t> bytes;
  // AL_FORMAT_MONO8 (0x1100), AL_FORMAT_MONO16, AL_FORMAT_STEREO8 or AL_FORMAT_STEREO16.
  ALenum format = 0;
  // The file's sample rate in Hz, truncated to an integer.
  ALsizei frequency = 0;
};

// The reader selector: picks the PCM or the converting reader by the path's extension.
bool CDReadAudioFile(const std::string& path, CDAudioData* out);
bool CDReadPCMAudioFile(const std::string& path, CDAudioData* out);
bool CDReadConvertedAudioFile(const std::string& path, CDAudioData* out);

}  // namespace kite
