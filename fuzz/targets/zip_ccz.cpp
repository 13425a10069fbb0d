// CCZ containers ("CCZ!" plain, "CCZp" enciphered) through ZipUtils::inflateCCZBuffer, as
// found and as made here from the input (which must unpack back to it).
//
// Input: one flag byte, then the data.
//   flag & 1: pack the data into a CCZ first (flag & 2: "CCZp") and expect it back.
#include <arpa/inet.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kite/base/ZipUtils.h"
#include "support/FuzzSupport.h"

namespace {

// The key parts the codec fixtures were enciphered with.
constexpr uint32_t kKey[4] = {0x0BADF00D, 0x5EED1234, 0xC0FFEE00, 0x13579BDF};

void putBigEndian32(unsigned char* at, uint32_t value) {
  const uint32_t big = htonl(value);
  std::memcpy(at, &big, 4);
}

std::vector<unsigned char> pack(std::string_view data, bool enciphered) {
  std::vector<unsigned char> out(16 + compressBound(uLong(data.size())));
  std::memcpy(out.data(), enciphered ? "CCZp" : "CCZ!", 4);
  out[4] = out[5] = 0;                      // zlib
  out[6] = 0, out[7] = enciphered ? 0 : 2;  // version
  putBigEndian32(out.data() + 8, 0);
  putBigEndian32(out.data() + 12, uint32_t(data.size()));
  uLongf compressedLength = uLongf(out.size() - 16);
  FUZZ_CHECK(compress(out.data() + 16, &compressedLength,
                      reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())) == Z_OK);
  out.resize(16 + compressedLength);
  if (enciphered) {
    // The cipher is an XOR: the decoder enciphers too.
    std::vector<unsigned int> words((out.size() - 12) / 4);
    std::memcpy(words.data(), out.data() + 12, words.size() * 4);
    kite::ZipUtils::ccDecodeEncodedPvr(words.data(), ssize_t(words.size()));
    std::memcpy(out.data() + 12, words.data(), words.size() * 4);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  static const bool keyed =
      (kite::ZipUtils::setPvrEncryptionKey(kKey[0], kKey[1], kKey[2], kKey[3]), true);
  (void)keyed;
  fuzz::AllocationBudget budget(size, 512 * 1024);
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.byte();
  const std::string_view body = in.rest();

  std::vector<unsigned char> container;
  if (flags & 1) {
    container = pack(body, flags & 2);
  } else {
    container.assign(body.begin(), body.end());
  }
  const std::vector<unsigned char> before = container;
  unsigned char* out = nullptr;
  const int length = kite::ZipUtils::inflateCCZBuffer(
      container.empty() ? nullptr : container.data(), ssize_t(container.size()), &out);
  FUZZ_CHECK(container == before);  // the input is left as it is
  FUZZ_CHECK((length > 0) == (out != nullptr));
  FUZZ_CHECK(length == -1 || length > 0);
  if (length > 0) {
    budget.backedBy(size_t(length));
    volatile unsigned char sum = 0;
    for (int i = 0; i < length; ++i) sum = sum + out[i];
  }
  if (flags & 1) {
    if (body.empty()) {
      FUZZ_CHECK(length == -1);
    } else {
      FUZZ_CHECK(length == int(body.size()) && std::memcmp(out, body.data(), body.size()) == 0);
    }
  }
  std::free(out);
  return 0;
}
