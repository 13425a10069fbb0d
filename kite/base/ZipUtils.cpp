#include "kite/base/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kite/base/XXTEA.h"
#include "kite/base/ByteOrder.h"

namespace kite {

namespace {

constexpr int kWindowBitsZlibOrGzip = 15 + 32;
constexpr ssize_t kCCZHeaderLength = 16;

constexpr int kKeyStreamWords = 1024;
constexpr int kFullyEncipheredWords = 512;
constexpr int kEncipheredWordStride = 64;

struct PvrCipher {
  std::mutex mutex;
  uint32_t key[4] = {0, 0, 0, 0};
  uint32_t stream[kKeyStreamWords] = {};
  bool streamReady = false;
};

PvrCipher& pvrCipher() {
  static PvrCipher cipher;
  return cipher;
}

}  // namespace

ssize_t ZipUtils::inflateMemoryWithHint(const unsigned char* in, ssize_t inLength,
                                        unsigned char** out, ssize_t outLengthHint) {
  if (!out) return 0;
  *out = nullptr;
  if (!in || inLength <= 0 || inLength > ssize_t(UINT_MAX)) return 0;

  size_t capacity = size_t(outLengthHint > 0 ? outLengthHint : kDefaultInflateHint);
  capacity = std::min(capacity, size_t(kMaxInflatedLength));
  auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
  if (!buffer) return 0;

  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = uInt(inLength);
  stream.next_out = buffer;
  stream.avail_out = uInt(capacity);
  if (inflateInit2(&stream, kWindowBitsZlibOrGzip) != Z_OK) {
    std::free(buffer);
    return 0;
  }

  bool ok = false;
  for (;;) {
    int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Z_BUF_ERROR means no progress was possible; output space left over after Z_OK means
    // the input ran out before the end of the stream.
    if (result != Z_OK || stream.avail_out != 0) break;
    if (capacity == size_t(kMaxInflatedLength)) continue;  // only the stream's trailer may fit

    size_t grown = std::min(capacity * 2, size_t(kMaxInflatedLength));
    auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, grown));
    if (!bigger) break;
    buffer = bigger;
    stream.next_out = buffer + capacity;
    stream.avail_out = uInt(grown - capacity);
    capacity = grown;
  }
  size_t length = stream.total_out;
  inflateEnd(&stream);

  if (!ok || length == 0) {
    std::free(buffer);
    return 0;
  }
  *out = buffer;
  return ssize_t(length);
}

ssize_t ZipUtils::inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out) {
  return inflateMemoryWithHint(in, inLength, out, kDefaultInflateHint);
}

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, ssize_t len) {
  return buffer && len >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isCCZBuffer(const unsigned char* buffer, ssize_t len) {
  return buffer && len >= kCCZHeaderLength && std::memcmp(buffer, "CCZ", 3) == 0 &&
         (buffer[3] == '!' || buffer[3] == 'p');
}

int ZipUtils::inflateCCZBuffer(const unsigned char* buffer, ssize_t len, unsigned char** out) {
  if (!out) return -1;
  *out = nullptr;
  if (!buffer || len < kCCZHeaderLength || buffer[0] != 'C' || buffer[1] != 'C') return -1;

  uint16_t compressionType = readBigEndian16(buffer + 4);
  uint16_t version = readBigEndian16(buffer + 6);
  if (compressionType != 0) return -1;

  // "CCZp" enciphers everything from the length field on; it is deciphered in a copy so the
  // caller's bytes stay as they are.
  std::vector<unsigned char> deciphered;
  const unsigned char* tail = buffer + 12;
  if (std::memcmp(buffer, "CCZ!", 4) == 0) {
    if (version > 2) return -1;
  } else if (std::memcmp(buffer, "CCZp", 4) == 0) {
    if (version != 0) return -1;
    size_t wordCount = size_t(len - 12) / 4;
    std::vector<unsigned int> words(wordCount);
    std::memcpy(words.data(), tail, wordCount * 4);
    ccDecodeEncodedPvr(words.data(), ssize_t(wordCount));
    deciphered.assign(tail, buffer + len);
    std::memcpy(deciphered.data(), words.data(), wordCount * 4);
    tail = deciphered.data();
  } else {
    return -1;
  }

  uint32_t declaredLength = readBigEndian32(tail);
  if (declaredLength == 0 || declaredLength > uint32_t(kMaxInflatedLength)) return -1;
  auto* output = static_cast<unsigned char*>(std::malloc(declaredLength));
  if (!output) return -1;

  uLongf outputLength = declaredLength;
  int result = uncompress(output, &outputLength, tail + 4, uLong(len - kCCZHeaderLength));
  if (result != Z_OK || outputLength != declaredLength) {
    std::free(output);
    return -1;
  }
  *out = output;
  return int(declaredLength);
}

void ZipUtils::ccDecodeEncodedPvr(unsigned int* data, ssize_t len) {
  if (!data || len <= 0) return;
  PvrCipher& cipher = pvrCipher();
  std::lock_guard lock(cipher.mutex);
  if (!cipher.streamReady) {
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) key[i] = uint8_t(cipher.key[i / 4] >> (8 * (i % 4)));
    std::fill(std::begin(cipher.stream), std::end(cipher.stream), 0u);
    xxteaEncipherWords(cipher.stream, kKeyStreamWords, key, sizeof key);
    cipher.streamReady = true;
  }

  int keyIndex = 0;
  ssize_t i = 0;
  for (; i < len && i < kFullyEncipheredWords; ++i) {
    data[i] ^= cipher.stream[keyIndex++];
    if (keyIndex >= kKeyStreamWords) keyIndex = 0;
  }
  for (; i < len; i += kEncipheredWordStride) {
    data[i] ^= cipher.stream[keyIndex++];
    if (keyIndex >= kKeyStreamWords) keyIndex = 0;
  }
}

void ZipUtils::setPvrEncryptionKey(uint32_t k1, uint32_t k2, uint32_t k3, uint32_t k4) {
  PvrCipher& cipher = pvrCipher();
  std::lock_guard lock(cipher.mutex);
  cipher.key[0] = k1;
  cipher.key[1] = k2;
  cipher.key[2] = k3;
  cipher.key[3] = k4;
  cipher.streamReady = false;
}

}  // namespace kite
