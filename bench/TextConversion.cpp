/*
 * Times the engine's UTF-8 to UTF-16 conversion and its reverse on the same mixed-script text,
 * both reporting throughput in UTF-8 bytes; the reverse converts once before its loop so that only
 * the return trip is timed.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kite/base/StringUtils.h"

namespace {

// A label-sized text mixing ASCII, Latin, CJK and characters above U+FFFF.
std::string sampleText() {
  std::string text;
  // Whole 25-byte pieces are appended, so 41 of them give 1025 bytes and no multi-byte character
  // is ever cut in half.
  while (text.size() < 1024)
    text += "Tavrin caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80 ";
  return text;
}

void Utf8ToUtf16(benchmark::State& state) {
  const std::string text = sampleText();
  for (auto _ : state) {
    std::unique_ptr<unsigned short[]> units(kite::cc_utf8_to_utf16(text.c_str()));
    benchmark::DoNotOptimize(units.get());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(Utf8ToUtf16);

void Utf16ToUtf8(benchmark::State& state) {
  const std::string text = sampleText();
  std::unique_ptr<unsigned short[]> units(kite::cc_utf8_to_utf16(text.c_str()));
  for (auto _ : state) {
    std::unique_ptr<char[]> back(kite::cc_utf16_to_utf8(units.get(), -1));
    benchmark::DoNotOptimize(back.get());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(Utf16ToUtf8);

}  // namespace

BENCHMARK_MAIN();
