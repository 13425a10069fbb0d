// Sound files: the reader selector (CDReadAudioFile), the PCM reader and the converting
// reader over an arbitrary file. The selector hands back exactly what the reader its
// extension names gives; a decoded sound has a valid format and rate, whole frames of its
// channels and sample size, no more than the file's own frame count for PCM data, and at
// most the 64 MiB a sound effect may take.
//
// Input: one byte whose low two bits choose the file's extension (.wav, .ogg, .flac, .mp3),
// then the file.
#include <sndfile.h>

#include <string>
#include <string_view>

#include "kite/audio/CDAudioFile.h"
#include "support/FuzzSupport.h"

namespace {

constexpr const char* kSoundExtensions[] = {".wav", ".ogg", ".flac", ".mp3"};

// The frame count the file declares, or -1 when the decoding library cannot open it.
int64_t soundFileFrames(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return -1;
  sf_close(file);
  return info.frames;
}

void checkSound(bool read, const kite::CDAudioData& sound, int64_t declaredFrames, bool pcm,
                fuzz::AllocationBudget& budget) {
  if (!read) {
    FUZZ_CHECK(sound.bytes.empty() && sound.format == 0 && sound.frequency == 0);
    return;
  }
  budget.backedBy(sound.bytes.size());
  const bool known = sound.format == AL_FORMAT_MONO8 || sound.format == AL_FORMAT_MONO16 ||
                     sound.format == AL_FORMAT_STEREO8 || sound.format == AL_FORMAT_STEREO16;
  FUZZ_CHECK(known);
  const size_t channels =
      sound.format == AL_FORMAT_STEREO8 || sound.format == AL_FORMAT_STEREO16 ? 2 : 1;
  const size_t sampleBytes =
      sound.format == AL_FORMAT_MONO16 || sound.format == AL_FORMAT_STEREO16 ? 2 : 1;
  if (!pcm) FUZZ_CHECK(sampleBytes == 2);
  FUZZ_CHECK(sound.frequency > 0);
  const size_t frameBytes = channels * sampleBytes;
  FUZZ_CHECK(sound.bytes.size() % frameBytes == 0);
  FUZZ_CHECK(sound.bytes.size() <= kite::kCDMaxEffectBytes);
  if (pcm) {
    FUZZ_CHECK(declaredFrames >= 0);
    FUZZ_CHECK(sound.bytes.size() / frameBytes <= uint64_t(declaredFrames));
  }
  volatile uint8_t sum = 0;
  for (uint8_t byte : sound.bytes) sum = sum + byte;
}

bool sameSound(const kite::CDAudioData& a, const kite::CDAudioData& b) {
  return a.bytes == b.bytes && a.format == b.format && a.frequency == b.frequency;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::InputReader in(data, size);
  const unsigned choice = in.byte() & 3;
  const bool wav = choice == 0;
  const std::string_view body = in.rest();
  const std::string path =
      fuzz::writeScratchFile(std::string("sound") + kSoundExtensions[choice], body);
  {
    fuzz::AllocationBudget budget(size, 2 * 1024 * 1024);
    // The FLAC decoder takes a metadata block whole, as long as its 24-bit length says (up
    // to 16 MiB), and sizes its frame buffers from the frame header (up to 65,535 samples of
    // 8 channels in several buffers), whatever the file's length.
    if (body.find("fLaC") != std::string_view::npos) budget.allow(24 * 1024 * 1024);
    kite::CDAudioData pcm;
    const bool readPCM = kite::CDReadPCMAudioFile(path, &pcm);
    // Opened again here only once the PCM reader took the file: its header was checked.
    const int64_t declaredFrames = readPCM ? soundFileFrames(path) : -1;
    checkSound(readPCM, pcm, declaredFrames, true, budget);

    kite::CDAudioData converted;
    const bool readConverted = kite::CDReadConvertedAudioFile(path, &converted);
    checkSound(readConverted, converted, declaredFrames, false, budget);

    kite::CDAudioData selected;
    const bool readSelected = kite::CDReadAudioFile(path, &selected);
    checkSound(readSelected, selected, declaredFrames, wav, budget);

    const bool readNamed = wav ? readPCM : readConverted;
    FUZZ_CHECK(readSelected == readNamed);
    FUZZ_CHECK(sameSound(selected, wav ? pcm : converted));
  }
  return 0;
}
