#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/AudioTestSupport.h"
#include "kite/audio/CDAudioFile.h"
#include "support/ScratchDir.h"

namespace {

struct AudioFileCase {
  const char* file;
  bool accepted;
  ALenum format;
  ALsizei frequency;
  // Bytes of PCM expected (0: not checked).
  std::size_t bytes;
};

// 0.5 s at 44100 Hz: 22050 frames.
const AudioFileCase kAudioFileCases[] = {
    {"tone_mono8.wav", true, AL_FORMAT_MONO8, 44100, 22050},
    {"tone_mono16.wav", true, AL_FORMAT_MONO16, 44100, 44100},
    {"tone_stereo8.wav", true, AL_FORMAT_STEREO8, 44100, 44100},
    {"tone_stereo16.wav", true, AL_FORMAT_STEREO16, 44100, 88200},
    // The PCM reader, whatever the case of the extension: 8-bit stays 8-bit.
    {"TONE_UPPER.WAV", true, AL_FORMAT_MONO8, 44100, 22050},
    {"tone_no_extension", true, AL_FORMAT_MONO16, 44100, 44100},
    // Compressed stereo: 16-bit at the file's rate.
    {"tone_stereo.ogg", true, AL_FORMAT_STEREO16, 22050, 0},
    {"tone_stereo.flac", true, AL_FORMAT_STEREO16, 22050, 44100},
    {"tone_stereo.mp3", true, AL_FORMAT_STEREO16, 22050, 0},
    {"rifx16.wav", false, 0, 0, 0},
    {"pcm24.wav", false, 0, 0, 0},
    {"float32.wav", false, 0, 0, 0},
    {"three_channels.wav", false, 0, 0, 0},
    {"ima_adpcm.wav", false, 0, 0, 0},
    {"lying_header.wav", false, 0, 0, 0},
    {"cut.wav", false, 0, 0, 0},
    {"empty.wav", false, 0, 0, 0},
    {"not_riff.wav", false, 0, 0, 0},
    {"tone_stereo_cut.flac", false, 0, 0, 0},
    {"missing.wav", false, 0, 0, 0},
    {"missing.ogg", false, 0, 0, 0},
};

TEST(AudioFileTest, ReadsTheFormatsItTakesAndRefusesTheRest) {
  for (const AudioFileCase& c : kAudioFileCases) {
    SCOPED_TRACE(c.file);
    kite::CDAudioData data;
    ASSERT_EQ(kite::CDReadAudioFile(audiotest::fixture(c.file), &data), c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(data.bytes.empty());
      continue;
    }
    EXPECT_EQ(data.format, c.format);
    EXPECT_EQ(data.frequency, c.frequency);
    if (c.bytes) {
      EXPECT_EQ(data.bytes.size(), c.bytes);
    }
    // About half a second of sound, whatever the codec's padding.
    const int frameBytes = c.format == AL_FORMAT_STEREO16 ? 4 : c.format == AL_FORMAT_MONO8 ? 1 : 2;
    const double seconds = double(data.bytes.size()) / frameBytes / c.frequency;
    EXPECT_NEAR(seconds, 0.5, 0.06);
  }
}

TEST(AudioFileTest, EightBitSamplesStayUnsignedAndSixteenBitOnesSigned) {
  kite::CDAudioData eight;
  ASSERT_TRUE(kite::CDReadAudioFile(audiotest::fixture("tone_mono8.wav"), &eight));
  // A sine of amplitude 0.5 around the unsigned middle 128.
  EXPECT_EQ(eight.bytes[0], 128);
  const auto [low, high] = std::minmax_element(eight.bytes.begin(), eight.bytes.end());
  EXPECT_NEAR(*low, 128 - 64, 2);
  EXPECT_NEAR(*high, 128 + 64, 2);

  kite::CDAudioData sixteen;
  ASSERT_TRUE(kite::CDReadAudioFile(audiotest::fixture("tone_mono16.wav"), &sixteen));
  const auto* samples = reinterpret_cast<const int16_t*>(sixteen.bytes.data());
  // A quarter period (25 samples) in: the sine's top.
  EXPECT_NEAR(samples[25], 16384, 2);
  EXPECT_NEAR(samples[75], -16384, 2);
}

TEST(AudioFileTest, ACompressedFileLongerThanAnEffectMayBeIsRefused) {
  // A FLAC file that states 20 million stereo frames (80 MB of PCM) in its stream header.
  const std::filesystem::path path = test::scratchDir() / "long.flac";
  std::ifstream in(audiotest::fixture("tone_stereo.flac"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // STREAMINFO follows "fLaC" and its 4-byte block header; total samples are the low 36
  // bits of bytes 13..17 of the block.
  const uint64_t frames = 20'000'000;
  const std::size_t at = 4 + 4 + 13;
  bytes[at] = char((uint8_t(bytes[at]) & 0xF0) | uint8_t(frames >> 32));
  bytes[at + 1] = char(frames >> 24);
  bytes[at + 2] = char(frames >> 16);
  bytes[at + 3] = char(frames >> 8);
  bytes[at + 4] = char(frames);
  std::ofstream(path, std::ios::binary) << bytes;
  kite::CDAudioData data;
  EXPECT_FALSE(kite::CDReadAudioFile(path.string(), &data));
  std::filesystem::remove(path);
}

}  // namespace
