// Throughput of the file layer's two data layers on a 4 MB file: deciphering (XXTEA under
// the per-file key) and descrambling (large size class), and a whole read through both.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kite/base/BuildSettings.h"
#include "kite/base/XXTEA.h"
#include "kite/platform/FileUtils.h"

namespace {

// 4,000,000 bytes, decimal, so the MB counter adds exactly 4 per iteration.
constexpr std::size_t kFileSize = 4 * 1000 * 1000;
// The same path is given when enciphering and when deciphering.
const std::string kPath = "/bundle/Image/large-atlas.png";

// Linear congruential generator with a fixed seed, taking bits 16 to 23 of the state as each byte,
// so every call and every run yields the same 4 MB.
std::string plainBytes() {
  std::string bytes(kFileSize, '\0');
  unsigned state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = char(state >> 16);
  }
  return bytes;
}

// Installs the build's cipher key, signature tag and resource key on the FileUtils singleton; each
// benchmark calls it so it also works when run alone.
kite::FileUtils* fileUtilsWithBuildKeys() {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string& key = kite::build::scriptCipherKey();
  const std::string& tag = kite::build::signatureTag();
  files->setXXTEAKeyAndSign(key.data(), int(key.size()), tag.data(), int(tag.size()));
  kite::FileUtils::setResourceCodeKey(kite::build::resourceCodeKey());
  return files;
}

void setThroughput(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  // An iteration-invariant rate multiplies 4 MB by the iterations and divides by the time: 100
  // iterations in 2 s show 200 MB/s.
  state.counters["MB"] =
      benchmark::Counter(double(kFileSize) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Decipher4MB(benchmark::State& state) {
  kite::FileUtils* files = fileUtilsWithBuildKeys();
  std::string plain = plainBytes();
  kite::Data enciphered = files->encipherData(reinterpret_cast<const unsigned char*>(plain.data()),
                                              ssize_t(plain.size()), kPath);
  for (auto _ : state) {
    // Each iteration deciphers a fresh copy of the enciphered bytes, and making that copy is kept
    // out of the timing.
    state.PauseTiming();
    kite::Data data(enciphered);
    state.ResumeTiming();
    bool ok = files->decryptIfSigned(data, kPath);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(data.getBytes());
  }
  setThroughput(state);
}
BENCHMARK(BM_Decipher4MB)->Unit(benchmark::kMillisecond);

void BM_Descramble4MB(benchmark::State& state) {
  fileUtilsWithBuildKeys();
  std::string plain = plainBytes();
  ssize_t size = 0;
  unsigned char* scrambled = kite::FileUtils::encodeResourceData(
      reinterpret_cast<const unsigned char*>(plain.data()), ssize_t(plain.size()), &size);
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh malloc'd copy per iteration, made with timing paused, so only decodeResourceData is
    // timed.
    auto* copy = static_cast<unsigned char*>(std::malloc(std::size_t(size)));
    std::memcpy(copy, scrambled, std::size_t(size));
    state.ResumeTiming();
    ssize_t plainSize = 0;
    unsigned char* result = kite::FileUtils::decodeResourceData(copy, size, &plainSize);
    benchmark::DoNotOptimize(result);
    std::free(result);
  }
  std::free(scrambled);
  setThroughput(state);
}
BENCHMARK(BM_Descramble4MB)->Unit(benchmark::kMillisecond);

void BM_ReadEncipheredAndScrambledFile4MB(benchmark::State& state) {
  kite::FileUtils* files = fileUtilsWithBuildKeys();
  std::string plain = plainBytes();
  ssize_t size = 0;
  // Scrambled first, then enciphered, so the file on disk has the cipher outermost;
  // getDataFromFile must take off both layers, and any size other than 4,000,000 means one stayed.
  unsigned char* scrambled = kite::FileUtils::encodeResourceData(
      reinterpret_cast<const unsigned char*>(plain.data()), ssize_t(plain.size()), &size);
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("tavrin-bench-" + std::to_string(getpid()) + ".png");
  kite::Data stored = files->encipherData(scrambled, size, path.string());
  std::free(scrambled);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stored.getBytes()), stored.getSize());
  }
  for (auto _ : state) {
    // Unlike the two benchmarks above, this timing includes reading the file from disk.
    kite::Data data = files->getDataFromFile(path.string());
    if (data.getSize() != ssize_t(kFileSize)) state.SkipWithError("the layers did not come off");
    benchmark::DoNotOptimize(data.getBytes());
  }
  std::filesystem::remove(path);
  setThroughput(state);
}
BENCHMARK(BM_ReadEncipheredAndScrambledFile4MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
