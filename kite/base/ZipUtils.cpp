#include "kite/base/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kite/base/ByteOrder.h"
#include "kite/base/XXTEA.h"

namespace kite {

namespace {

constexpr int kWindowBitsZlib = 15;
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

ssize_t mostOutputOf(ssize_t inLength) {
  return inLength > ZipUtils::kMaxInflatedLength / ZipUtils::kMaxDeflateRatio
             ? ZipUtils::kMaxInflatedLength
             : inLength * ZipUtils::kMaxDeflateRatio;
}

// Inflates a whole stream into a malloc'd buffer that starts at `firstCapacity` bytes and
// doubles only when inflated output has filled it, never beyond `maxLength` nor beyond
// what the input can give. Answers the output length with the buffer in `*out`, or -1
// with `*out` null when the stream is damaged, ends early or would pass `maxLength`.
ssize_t inflateGrowing(const unsigned char* in, ssize_t inLength, int windowBits,
                       ssize_t firstCapacity, ssize_t maxLength, unsigned char** out) {
  *out = nullptr;
  if (inLength <= 0 || inLength > ssize_t(UINT_MAX) || maxLength <= 0) return -1;
  const size_t limit = size_t(std::min(maxLength, mostOutputOf(inLength)));
  size_t capacity = std::clamp(size_t(std::max<ssize_t>(firstCapacity, 1)), size_t(1), limit);
  auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
  if (!buffer) return -1;

  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = uInt(inLength);
  stream.next_out = buffer;
  stream.avail_out = uInt(capacity);
  if (inflateInit2(&stream, windowBits) != Z_OK) {
    std::free(buffer);
    return -1;
  }

  bool ok = false;
  for (;;) {
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Z_BUF_ERROR means no progress was possible; output space left over after Z_OK means
    // the input ran out before the end of the stream.
    if (result != Z_OK || stream.avail_out != 0) break;
    if (capacity == limit) {
      // Full at the limit: only a stream that ends with no further output is accepted.
      unsigned char probe;
      stream.next_out = &probe;
      stream.avail_out = 1;
      ok = inflate(&stream, Z_NO_FLUSH) == Z_STREAM_END && stream.avail_out == 1;
      break;
    }
    const size_t grown = std::min(capacity * 2, limit);
    auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, grown));
    if (!bigger) break;
    buffer = bigger;
    stream.next_out = buffer + capacity;
    stream.avail_out = uInt(grown - capacity);
    capacity = grown;
  }
  const size_t length = stream.total_out;
  inflateEnd(&stream);
  if (!ok || length == 0) {
    // An empty stream hands out no buffer, as a failed one does.
    std::free(buffer);
    return ok ? 0 : -1;
  }
  *out = buffer;
  return ssize_t(length);
}

}  // namespace

ssize_t ZipUtils::inflateMemoryWithHint(const unsigned char* in, ssize_t inLength,
                                        unsigned char** out, ssize_t outLengthHint) {
  if (!out) return 0;
  *out = nullptr;
  if (!in || inLength <= 0) return 0;
  const ssize_t hint = outLengthHint > 0 ? outLengthHint : kDefaultInflateHint;
  const ssize_t length =
      inflateGrowing(in, inLength, kWindowBitsZlibOrGzip, hint, kMaxInflatedLength, out);
  return length > 0 ? length : 0;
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

  const uint32_t declaredLength = readBigEndian32(tail);
  const ssize_t bodyLength = len - kCCZHeaderLength;
  if (declaredLength == 0 || declaredLength > uint32_t(kMaxInflatedLength) ||
      ssize_t(declaredLength) > mostOutputOf(bodyLength)) {
    return -1;
  }
  // The output grows with what the body inflates to, up to the declared length.
  unsigned char* output = nullptr;
  const ssize_t length = inflateGrowing(tail + 4, bodyLength, kWindowBitsZlib, kDefaultInflateHint,
                                        ssize_t(declaredLength), &output);
  if (length != ssize_t(declaredLength)) {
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
