/*
 * Shared helpers for the audio tests: a path into the audio fixtures, a Mix that holds interleaved
 * stereo 16-bit samples and measures their level and sign changes, and a LoopbackTest base that
 * skips when no loopback device exists. Otherwise it switches the device kind to loopback before
 * each test and back to the default after. Tests create an engine, then call render to pull a
 * given number of frames from that engine's OpenAL device into a Mix.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kite/audio/CDSoundEngine.h"
#include "kite/audio/linux/AudioDevice.h"
#include "kite/base/AutoreleasePool.h"
#include "support/SourcePath.h"

namespace audiotest {

inline std::string fixture(const std::string& name) {
  return test::sourcePath("tests/fixtures/audio/") + name;
}

// Interleaved stereo 16-bit frames rendered by a loopback device.
struct Mix {
  std::vector<int16_t> samples;
  int frames() const { return int(samples.size() / 2); }
  // Root mean square of one channel over frames [from, to); a negative `to` means up to the last
  // frame, and an empty range gives 0 instead of dividing by zero.
  double rms(int channel, int from = 0, int to = -1) const {
    if (to < 0) to = frames();
    double sum = 0;
    for (int i = from; i < to; ++i) {
      const double v = samples[std::size_t(2 * i + channel)];
      sum += v * v;
    }
    return to > from ? std::sqrt(sum / (to - from)) : 0;
  }
  // Sign changes of one channel, ignoring samples near zero.
  int zeroCrossings(int channel) const {
    int crossings = 0;
    int sign = 0;
    for (int i = 0; i < frames(); ++i) {
      const int v = samples[std::size_t(2 * i + channel)];
      // Samples within ±200 count as no sign, so low noise adds no crossings; a crossing counts
      // only when a nonzero sign differs from the last nonzero one.
      const int s = v > 200 ? 1 : v < -200 ? -1 : 0;
      if (s != 0 && sign != 0 && s != sign) ++crossings;
      if (s != 0) sign = s;
    }
    return crossings;
  }
  int16_t at(int frame, int channel = 0) const { return samples[std::size_t(2 * frame + channel)]; }
};

// Every engine of these tests mixes through the loopback device; without it the sample
// tests are skipped, saying so.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kite::AudioDevice::loopbackAvailable()) {
      GTEST_SKIP() << "this OpenAL has no loopback device: the mix cannot be checked";
    }
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
  }
  void TearDown() override {
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Default);
  }

  static Mix render(kite::CDSoundEngine* engine, int frames) {
    Mix mix;
    mix.samples.resize(std::size_t(frames) * 2);
    EXPECT_TRUE(kite::AudioDevice::render(engine->openALDevice(), mix.samples.data(), frames));
    return mix;
  }
};

}  // namespace audiotest
