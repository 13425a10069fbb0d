// Voice message files: the Ogg/Speex decoder of the voice player over an arbitrary file.
// Decoding never reads outside the input, hands over whole 160-sample frames only, and
// stops at its PCM limit.
//
// Input: the file.
#include <atomic>
#include <span>

#include "shell/voice/Decapsulator.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 1024 * 1024);
  const std::atomic<bool> keepGoing{true};
  size_t handed = 0;
  const size_t produced = Decapsulator::convertOggToPCM(
      std::span<const uint8_t>(data, size),
      [&handed](const int16_t* samples, int count) {
        FUZZ_CHECK(count == 160);
        volatile int16_t sum = 0;
        for (int i = 0; i < count; ++i) sum = int16_t(sum + samples[i]);
        handed += size_t(count) * 2;
      },
      keepGoing);
  FUZZ_CHECK(produced == handed);
  FUZZ_CHECK(produced % 320 == 0);
  FUZZ_CHECK(produced < Decapsulator::kMaxDecodedBytes + 320);
  return 0;
}
