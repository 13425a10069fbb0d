// The audio engine: CPU time of playEffect for a loaded effect (the CPU column, µs per
// call; mixed by the loopback device, which renders nothing unless asked, so only the
// engine's own work counts), and the loading throughput of sound effects (MB of PCM per
// second) beside a bare libsndfile read of the same file; the ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kite/audio/CDAudioFile.h"
#include "kite/audio/SimpleAudioEngine.h"
#include "kite/audio/linux/AudioDevice.h"

namespace {

// Ten seconds of stereo 16-bit sound at 44100 Hz (1.76 MB of PCM), as WAV and as FLAC.
constexpr int kFrames = 441000;

std::string writeSoundFile(const char* name, int format) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<short> samples(std::size_t(kFrames) * 2);
  for (int i = 0; i < kFrames; ++i) {
    samples[std::size_t(2 * i)] = short(12000 * std::sin(i * 0.0628));
    samples[std::size_t(2 * i + 1)] = short(12000 * std::sin(i * 0.0314));
  }
  sf_writef_short(file, samples.data(), kFrames);
  sf_close(file);
  return path;
}

const std::string& wavFile() {
  static const std::string path =
      writeSoundFile("bench-audio.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  return path;
}

const std::string& flacFile() {
  static const std::string path =
      writeSoundFile("bench-audio.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  return path;
}

std::size_t loadWithEngineReader(const std::string& path) {
  kite::CDAudioData data;
  kite::CDReadAudioFile(path, &data);
  return data.bytes.size();
}

// What libsndfile alone does: open, read every frame as 16-bit into one block, close.
std::size_t bareRead(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<short> samples(std::size_t(info.frames) * std::size_t(info.channels));
  const sf_count_t frames = sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return std::size_t(frames) * std::size_t(info.channels) * sizeof(short);
}

void setThroughput(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_PlayEffect(benchmark::State& state) {
  kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
  KiteAudio::SimpleAudioEngine* audio = KiteAudio::SimpleAudioEngine::getInstance();
  const std::string path = wavFile();
  audio->preloadEffect(path.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio->playEffect(path.c_str()));
  }
  KiteAudio::SimpleAudioEngine::destroyInstance();
}
BENCHMARK(BM_PlayEffect)->Unit(benchmark::kMicrosecond);

void BM_LoadWav(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) bytes = loadWithEngineReader(wavFile());
  setThroughput(state, bytes);
}
BENCHMARK(BM_LoadWav)->Unit(benchmark::kMillisecond);

void BM_BareReadWav(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) bytes = bareRead(wavFile());
  setThroughput(state, bytes);
}
BENCHMARK(BM_BareReadWav)->Unit(benchmark::kMillisecond);

void BM_LoadFlac(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) bytes = loadWithEngineReader(flacFile());
  setThroughput(state, bytes);
}
BENCHMARK(BM_LoadFlac)->Unit(benchmark::kMillisecond);

void BM_BareReadFlac(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) bytes = bareRead(flacFile());
  setThroughput(state, bytes);
}
BENCHMARK(BM_BareReadFlac)->Unit(benchmark::kMillisecond);

// Seconds per call of `load`, over enough calls to take about half a second.
template <class Load>
double secondsPerLoad(Load load, const std::string& path) {
  using Clock = std::chrono::steady_clock;
  int calls = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(500) || calls < 5) {
    benchmark::DoNotOptimize(load(path));
    ++calls;
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string* path : {&wavFile(), &flacFile()}) {
    const double engine = secondsPerLoad(loadWithEngineReader, *path);
    const double bare = secondsPerLoad(bareRead, *path);
    const double megabytes = double(kFrames) * 4 / 1e6;
    std::printf("loading %s: %.0f MB/s, bare libsndfile read %.0f MB/s, ratio %.2f\n",
                std::filesystem::path(*path).extension().c_str(), megabytes / engine,
                megabytes / bare, bare / engine);
  }
  std::filesystem::remove(wavFile());
  std::filesystem::remove(flacFile());
  return 0;
}
