// Base64: decoding arbitrary text, and encoding the input then decoding it back.
#include "kite/base/base64.h"

#include <cstdlib>
#include <cstring>

#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 64 * 1024);

  unsigned char* decoded = nullptr;
  const int decodedLength = kite::base64Decode(data, unsigned(size), &decoded);
  // A buffer comes back exactly when the length is positive, and no length may be negative.
  FUZZ_CHECK(decodedLength >= 0 && (decodedLength == 0) == (decoded == nullptr));
  // Four characters of text give at most three bytes.
  FUZZ_CHECK(size_t(decodedLength) <= size / 4 * 3 + 3);
  if (decodedLength > 0) {
    // The volatile sum forces every decoded byte to be read, so a sanitizer sees any read past the
    // buffer.
    volatile unsigned char sum = 0;
    for (int i = 0; i < decodedLength; ++i) sum = sum + decoded[i];
  }
  std::free(decoded);

  char* text = nullptr;
  const int textLength = kite::base64Encode(data, unsigned(size), &text);
  if (size == 0) {
    FUZZ_CHECK(textLength == 0 && text == nullptr);
    return 0;
  }
  // Four characters per started group of three bytes: 4 bytes give (4 + 2) / 3 × 4 = 8.
  FUZZ_CHECK(text != nullptr && size_t(textLength) == (size + 2) / 3 * 4);
  FUZZ_CHECK(text[textLength] == '\0' && std::strlen(text) == size_t(textLength));
  unsigned char* back = nullptr;
  const int backLength =
      kite::base64Decode(reinterpret_cast<const unsigned char*>(text), unsigned(textLength), &back);
  // Decoding the encoded text must give back the input exactly.
  FUZZ_CHECK(backLength == int(size) && std::memcmp(back, data, size) == 0);
  std::free(back);
  std::free(text);
  return 0;
}
