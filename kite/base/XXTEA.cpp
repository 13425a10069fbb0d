/*
 * Implements XXTEA with a trailing length word over byte buffers. xxteaEncrypt copies the bytes
 * into a zero-padded word buffer, appends the plain length as a final word, enciphers in place and
 * hands that buffer back. xxteaDecrypt copies, deciphers, then checks the length word against the
 * word count before trusting it. Both share the key padding and the byte-order conversion, so
 * enciphered bytes are the same on hosts of either endianness.
 */
#include "kite/base/XXTEA.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kite {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9;

using Key = std::uint32_t[4];

std::uint32_t loadWord(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// Buffers are ciphered in place as host words; the cipher's words are little-endian.
void swapToLittleEndian(std::uint32_t* words, std::size_t n) {
  // On little-endian hosts this does nothing; elsewhere it byte-swaps each word, which is its own
  // inverse, so one call converts in either direction.
  if constexpr (std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char* p = reinterpret_cast<unsigned char*>(words + i);
      words[i] = loadWord(p);
    }
  }
}

// A malloc'd buffer of 4 * words + 1 bytes holding `length` bytes, zero-padded.
unsigned char* wordBuffer(const unsigned char* data, std::size_t length, std::size_t words) {
  // The extra byte, zeroed with the padding, is where the trailing zero byte handed to callers
  // lives.
  auto* buffer = static_cast<unsigned char*>(std::malloc(4 * words + 1));
  if (!buffer) return nullptr;
  std::memcpy(buffer, data, length);
  std::memset(buffer + length, 0, 4 * words + 1 - length);
  return buffer;
}

void makeKey(const unsigned char* key, std::size_t keyLength, Key out) {
  unsigned char padded[16] = {};
  std::memcpy(padded, key, keyLength < 16 ? keyLength : 16);
  for (int i = 0; i < 4; ++i) out[i] = loadWord(padded + 4 * i);
}

inline std::uint32_t mix(std::uint32_t y, std::uint32_t z, std::uint32_t sum, std::size_t p,
                         std::uint32_t e, const Key key) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

void encipherWords(std::uint32_t* v, std::size_t n, const Key key) {
  // Fewer words get more rounds: n = 2 gives 32 rounds, n = 3 gives 23.
  std::uint32_t rounds = 6 + 52 / std::uint32_t(n);
  std::uint32_t sum = 0;
  std::uint32_t z = v[n - 1];
  while (rounds-- > 0) {
    sum += kDelta;
    std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = 0;
    for (; p < n - 1; ++p) {
      std::uint32_t y = v[p + 1];
      z = v[p] += mix(y, z, sum, p, e, key);
    }
    std::uint32_t y = v[0];
    z = v[n - 1] += mix(y, z, sum, p, e, key);
  }
}

void decipherWords(std::uint32_t* v, std::size_t n, const Key key) {
  std::uint32_t rounds = 6 + 52 / std::uint32_t(n);
  // The sum starts where the last enciphering round left it, wrapping modulo 2^32, and steps back
  // by the delta so the rounds are undone in reverse order.
  std::uint32_t sum = rounds * kDelta;
  std::uint32_t y = v[0];
  while (rounds-- > 0) {
    std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = n - 1;
    for (; p > 0; --p) {
      std::uint32_t z = v[p - 1];
      y = v[p] -= mix(y, z, sum, p, e, key);
    }
    std::uint32_t z = v[n - 1];
    y = v[0] -= mix(y, z, sum, p, e, key);
    sum -= kDelta;
  }
}

unsigned char* fail(std::size_t* outLength) {
  *outLength = 0;
  return nullptr;
}

}  // namespace

void xxteaEncipherWords(std::uint32_t* words, std::size_t n, const unsigned char* key,
                        std::size_t keyLength) {
  if (n < 2) return;
  Key k;
  makeKey(key, keyLength, k);
  encipherWords(words, n, k);
}

void xxteaDecipherWords(std::uint32_t* words, std::size_t n, const unsigned char* key,
                        std::size_t keyLength) {
  if (n < 2) return;
  Key k;
  makeKey(key, keyLength, k);
  decipherWords(words, n, k);
}

unsigned char* xxteaEncrypt(const unsigned char* data, std::size_t length, const unsigned char* key,
                            std::size_t keyLength, std::size_t* outLength) {
  // The cap keeps the byte length representable in the 32-bit length word.
  if (!data || length == 0 || length > std::numeric_limits<std::uint32_t>::max() - 8) {
    return fail(outLength);
  }
  // One word per started group of four bytes plus the length word: 5 bytes give n = 3 and 12
  // output bytes.
  std::size_t n = (length + 3) / 4 + 1;
  unsigned char* buffer = wordBuffer(data, length, n);
  if (!buffer) return fail(outLength);
  auto* words = reinterpret_cast<std::uint32_t*>(buffer);
  // Only the data words are converted here; the length word is written afterwards as a host value,
  // and the final call converts all n words together.
  swapToLittleEndian(words, n - 1);
  words[n - 1] = std::uint32_t(length);
  xxteaEncipherWords(words, n, key, keyLength);
  swapToLittleEndian(words, n);
  *outLength = 4 * n;
  return buffer;
}

unsigned char* xxteaDecrypt(const unsigned char* data, std::size_t length, const unsigned char* key,
                            std::size_t keyLength, std::size_t* outLength) {
  if (!data || length > std::numeric_limits<std::uint32_t>::max()) return fail(outLength);
  std::size_t n = (length + 3) / 4;
  if (n < 2) return fail(outLength);
  unsigned char* buffer = wordBuffer(data, length, n);
  if (!buffer) return fail(outLength);
  auto* words = reinterpret_cast<std::uint32_t*>(buffer);
  swapToLittleEndian(words, n);
  xxteaDecipherWords(words, n, key, keyLength);

  std::uint64_t plainLength = words[n - 1];
  // A true length word satisfies ceil(length / 4) + 1 = n, so it lies in [4n - 7, 4n - 4]; with 12
  // input bytes n = 3 and only lengths 5 to 8 pass.
  if (plainLength + 7 < 4 * std::uint64_t(n) || plainLength + 4 > 4 * std::uint64_t(n)) {
    std::free(buffer);
    return fail(outLength);
  }
  swapToLittleEndian(words, n - 1);
  // Stays inside the buffer, since plainLength is at most 4n - 4 and the buffer holds 4n + 1
  // bytes.
  buffer[plainLength] = 0;
  *outLength = plainLength;
  return buffer;
}

}  // namespace kite
