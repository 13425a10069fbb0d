/*
 * Loads a sound file into memory as OpenAL-ready sample bytes through libsndfile. CDReadAudioFile
 * sends .wav files and files with no extension to the PCM path, which checks the RIFF chunk layout
 * and then reads 8- or 16-bit samples raw; any other extension goes to the converted path, which
 * checks FLAC metadata and then decodes to 16-bit samples block by block. Both paths refuse files
 * with other than one or two channels, sounds beyond kCDMaxEffectBytes and failed allocations,
 * logging the reason and returning false; on success out holds the bytes, an OpenAL format and the
 * sample rate.
 */
#include "kite/audio/CDAudioFile.h"

#include <sndfile.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "kite/base/Log.h"

namespace kite {

namespace {

struct SndfileCloser {
  // Through the unique_ptr, sf_close runs on each return once a file is open; a null handle calls
  // nothing.
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

uint32_t littleEndian32(const unsigned char* p) {
  // Example: bytes 10 00 00 00 give 16.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A little-endian RIFF WAVE file whose data chunk lies within the file. The reason is set
// when it is not.
bool checkRiffLayout(const std::string& path, const char** reason) {
  std::error_code error;
  // The size error is checked together with the stream below.
  const auto fileSize = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  unsigned char header[12];
  if (error || !in) {
    *reason = "cannot be opened";
    return false;
  }
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
    *reason = "too short to be a WAV file";
    return false;
  }
  // Checked before the RIFF test so a big-endian file gets its own reason.
  if (std::memcmp(header, "RIFX", 4) == 0) {
    *reason = "big-endian samples";
    return false;
  }
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
    *reason = "not a RIFF WAVE file";
    return false;
  }
  uint64_t offset = 12;
  unsigned char chunk[8];
  // Walks the chunks from just after the 12-byte header; each needs its 8 header bytes inside the
  // file, and running out ends in no data chunk.
  while (offset + 8 <= fileSize) {
    in.seekg(std::streamoff(offset));
    if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) break;
    const uint64_t size = littleEndian32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      // The sums are 64-bit, so a 32-bit size near its maximum cannot wrap.
      if (offset + 8 + size > fileSize) {
        *reason = "its header claims more data than the file holds";
        return false;
      }
      return true;
    }
    // Chunks are padded to even length: a 25-byte chunk at offset 12 puts the next one at 12 + 8 +
    // 25 + 1 = 46.
    offset += 8 + size + (size & 1);
  }
  *reason = "no data chunk";
  return false;
}

// A FLAC stream (after any ID3v2 tags) whose metadata blocks all lie within the file: the
// decoder allocates a block's stated length (up to 16 MiB) before reading it. Files of
// other formats pass. The reason is set when it is not.
bool checkFlacMetadata(const std::string& path, const char** reason) {
  std::error_code error;
  const auto fileSize = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) return true;  // the decoder says why it cannot open the file
  uint64_t offset = 0;
  unsigned char header[10];
  for (;;) {
    in.seekg(std::streamoff(offset));
    // A file too short for a 10-byte header passes and is left to the decoder.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return true;
    // Loops so that consecutive tags are each skipped.
    if (std::memcmp(header, "ID3", 3) != 0) break;
    // A tag of 10 header bytes, a 28-bit size and, when flagged, a 10-byte footer.
    const uint64_t size = uint64_t(header[6] & 0x7F) << 21 | uint64_t(header[7] & 0x7F) << 14 |
                          uint64_t(header[8] & 0x7F) << 7 | uint64_t(header[9] & 0x7F);
    // Example: size bytes 00 00 02 01 give 2 << 7 | 1 = 257, so without a footer the next tag or
    // stream starts 267 bytes on.
    offset += 10 + size + ((header[5] & 0x10) ? 10 : 0);
  }
  // After the tags, anything that is not a FLAC stream passes.
  if (std::memcmp(header, "fLaC", 4) != 0) return true;
  offset += 4;
  for (;;) {
    unsigned char block[4];
    in.seekg(std::streamoff(offset));
    if (offset + 4 > fileSize || !in.read(reinterpret_cast<char*>(block), sizeof block)) {
      *reason = "its metadata is cut";
      return false;
    }
    // The length is 24-bit big-endian in the three bytes after the flags byte: 00 00 22 gives 34,
    // so a block at offset 4 ends at 42.
    const uint64_t length = uint64_t(block[1]) << 16 | uint64_t(block[2]) << 8 | block[3];
    if (offset + 4 + length > fileSize) {
      *reason = "a metadata block claims more data than the file holds";
      return false;
    }
    offset += 4 + length;
    if (block[0] & 0x80) return true;  // the last metadata block
  }
}

void refuse(const std::string& path, const char* reason) {
  kite::log("audio: cannot load the sound file %s: %s", kite::loggedText(path).c_str(), reason);
}

bool allocate(std::vector<uint8_t>& bytes, std::size_t size) {
  try {
    // assign zero-fills; a failed allocation comes back as false instead of an exception.
    bytes.assign(size, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Opens `path` for reading; a file that does not open, or has no or more than two channels,
// is refused (null).
SndfileHandle openMonoOrStereo(const std::string& path, SF_INFO* info) {
  SndfileHandle file(sf_open(path.c_str(), SFM_READ, info));
  if (!file) {
    // With a null handle libsndfile reports why the last open failed.
    refuse(path, sf_strerror(nullptr));
    return nullptr;
  }
  if (info->channels < 1 || info->channels > 2) {
    refuse(path, "more than two channels");
    return nullptr;
  }
  return file;
}

}  // namespace

bool CDReadAudioFile(const std::string& path, CDAudioData* out) {
  const std::string extension = std::filesystem::path(path).extension().string();
  // Case is ignored: Boom.WAV and a name with no extension take the PCM path, boom.ogg is decoded.
  if (!extension.empty() && strcasecmp(extension.c_str(), ".wav") != 0) {
    return CDReadConvertedAudioFile(path, out);
  }
  return CDReadPCMAudioFile(path, out);
}

bool CDReadPCMAudioFile(const std::string& path, CDAudioData* out) {
  *out = CDAudioData();
  const char* reason = nullptr;
  // The layout check runs before libsndfile opens the file.
  if (!checkRiffLayout(path, &reason)) {
    refuse(path, reason);
    return false;
  }
  SF_INFO info{};
  SndfileHandle file = openMonoOrStereo(path, &info);
  if (!file) return false;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  // Only unsigned 8-bit and 16-bit PCM are kept, since their raw bytes go to OpenAL as they are.
  const int bytesPerSample = subtype == SF_FORMAT_PCM_U8 ? 1 : subtype == SF_FORMAT_PCM_16 ? 2 : 0;
  if (bytesPerSample == 0) {
    refuse(path, "not 8- or 16-bit linear PCM");
    return false;
  }
  // Raw bytes that would need swapping on this host cannot be handed over unchanged.
  if (sf_command(file.get(), SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE) {
    refuse(path, "big-endian samples");
    return false;
  }
  if (info.samplerate <= 0 || info.frames < 0) {
    refuse(path, "no sample rate or length");
    return false;
  }
  const uint64_t bytesPerFrame = uint64_t(bytesPerSample) * uint64_t(info.channels);
  // Dividing the limit avoids overflow in frames times frame size: a stereo 16-bit file has 4
  // bytes per frame, so it may have at most a quarter of the limit in frames.
  if (uint64_t(info.frames) > kCDMaxEffectBytes / bytesPerFrame) {
    refuse(path, "longer than a sound effect may be");
    return false;
  }
  if (!allocate(out->bytes, std::size_t(uint64_t(info.frames) * bytesPerFrame))) {
    refuse(path, "out of memory");
    return false;
  }
  // A short read shrinks the buffer to the bytes actually read; a negative count leaves it empty.
  const sf_count_t read = sf_read_raw(file.get(), out->bytes.data(), sf_count_t(out->bytes.size()));
  out->bytes.resize(read > 0 ? std::size_t(read) : 0);
  // Relies on OpenAL's format constants following each other as mono 8, mono 16, stereo 8, stereo
  // 16: stereo 16-bit is MONO8 + 2 + 1.
  out->format = AL_FORMAT_MONO8 + (info.channels > 1 ? 2 : 0) + (bytesPerSample == 2 ? 1 : 0);
  out->frequency = ALsizei(info.samplerate);
  return true;
}

bool CDReadConvertedAudioFile(const std::string& path, CDAudioData* out) {
  *out = CDAudioData();
  const char* reason = nullptr;
  if (!checkFlacMetadata(path, &reason)) {
    refuse(path, reason);
    return false;
  }
  SF_INFO info{};
  SndfileHandle file = openMonoOrStereo(path, &info);
  if (!file) return false;
  if (info.samplerate <= 0) {
    refuse(path, "no sample rate");
    return false;
  }
  // sf_readf_short decodes any source to 16-bit samples, so a frame is 2 bytes per channel.
  const std::size_t bytesPerFrame = 2 * std::size_t(info.channels);
  // A compressed file's length may be an estimate or unknown: it only refuses early.
  if (info.frames > 0 && uint64_t(info.frames) > kCDMaxEffectBytes / bytesPerFrame &&
      info.frames != SF_COUNT_MAX) {
    refuse(path, "longer than a sound effect may be");
    return false;
  }
  // The buffer grows one block at a time: 16384 frames are 65536 bytes in stereo.
  constexpr sf_count_t kBlockFrames = 16384;
  std::size_t used = 0;
  for (;;) {
    const std::size_t blockBytes = std::size_t(kBlockFrames) * bytesPerFrame;
    try {
      out->bytes.resize(used + blockBytes);
    } catch (const std::bad_alloc&) {
      refuse(path, "out of memory");
      *out = CDAudioData();
      return false;
    }
    // Decodes into the tail just grown, after the bytes already kept.
    const sf_count_t frames = sf_readf_short(
        file.get(), reinterpret_cast<short*>(out->bytes.data() + used), kBlockFrames);
    // Any decoder error clears out before returning.
    if (frames < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) {
      refuse(path, sf_strerror(file.get()));
      *out = CDAudioData();
      return false;
    }
    used += std::size_t(frames) * bytesPerFrame;
    // The decoded total is checked after each block, which catches a file whose stated length was
    // unknown or too low.
    if (used > kCDMaxEffectBytes) {
      refuse(path, "decodes beyond what a sound effect may be");
      *out = CDAudioData();
      return false;
    }
    // A short block means the end of the stream.
    if (frames < kBlockFrames) break;
  }
  out->bytes.resize(used);
  // Drops the unused tail of the last block.
  out->bytes.shrink_to_fit();
  out->format = info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  out->frequency = ALsizei(info.samplerate);
  return true;
}

}  // namespace kite
