// ZipUtils::inflateMemoryWithHint over arbitrary zlib and gzip streams, and over streams
// made here from the input (which must inflate back to it).
//
// Input: one flag byte, a 2-byte hint (times 16 bytes), then the data.
//   flag & 1: compress the data first (flag & 2: as gzip, else zlib) and expect it back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kite/base/ZipUtils.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 512 * 1024);
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.byte();
  const ssize_t hint = ssize_t(in.u16()) * 16;
  const std::string_view body = in.rest();
  // The first buffer is the caller's to choose.
  budget.allow(size_t(hint));

  std::string stream =
      (flags & 1) ? fuzz::deflated(body, flags & 2, (flags >> 2) % 10) : std::string(body);
  // A stream that fails late has grown its buffer as far as deflate's ratio lets its input
  // reach, with the old buffer still live while it moves.
  budget.allow(size_t(2 * kite::ZipUtils::kMaxDeflateRatio) * stream.size());
  unsigned char* out = nullptr;
  const ssize_t length = kite::ZipUtils::inflateMemoryWithHint(
      stream.empty() ? nullptr : reinterpret_cast<unsigned char*>(stream.data()),
      ssize_t(stream.size()), &out, hint);
  FUZZ_CHECK(length >= 0 && length <= kite::ZipUtils::kMaxInflatedLength);
  FUZZ_CHECK((length == 0) == (out == nullptr));
  budget.backedBy(size_t(length));
  if (length > 0) {
    // Every byte handed out is readable.
    volatile unsigned char sum = 0;
    for (ssize_t i = 0; i < length; ++i) sum = sum + out[i];
  }
  if (flags & 1) {
    if (body.empty()) {
      FUZZ_CHECK(length == 0);
    } else {
      FUZZ_CHECK(length == ssize_t(body.size()) && std::memcmp(out, body.data(), body.size()) == 0);
    }
  }
  std::free(out);
  return 0;
}
