#include "kite/base/XXTEA.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace kite {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9;

using Key = std::uint32_t[4];

std::uint32_t loadWord(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void storeWord(unsigned char* p, std::uint32_t word) {
  p[0] = static_cast<unsigned char>(word);
  p[1] = static_cast<unsigned char>(word >> 8);
  p[2] = static_cast<unsigned char>(word >> 16);
  p[3] = static_cast<unsigned char>(word >> 24);
}

// Words of `length` bytes, the last one zero-padded, with `extra` zero words after them.
std::vector<std::uint32_t> toWords(const unsigned char* data, std::size_t length,
                                   std::size_t extra) {
  std::vector<std::uint32_t> words((length + 3) / 4 + extra, 0);
  std::size_t whole = length / 4;
  for (std::size_t i = 0; i < whole; ++i) words[i] = loadWord(data + 4 * i);
  for (std::size_t i = whole * 4; i < length; ++i) {
    words[whole] |= std::uint32_t(data[i]) << (8 * (i % 4));
  }
  return words;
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

unsigned char* xxteaEncrypt(const unsigned char* data, std::size_t length,
                            const unsigned char* key, std::size_t keyLength,
                            std::size_t* outLength) {
  if (!data || length == 0 || length > std::numeric_limits<std::uint32_t>::max() - 8) {
    return fail(outLength);
  }
  std::vector<std::uint32_t> words = toWords(data, length, 1);
  std::size_t n = words.size();
  words[n - 1] = std::uint32_t(length);
  xxteaEncipherWords(words.data(), n, key, keyLength);

  auto* out = static_cast<unsigned char*>(std::malloc(4 * n + 1));
  if (!out) return fail(outLength);
  for (std::size_t i = 0; i < n; ++i) storeWord(out + 4 * i, words[i]);
  out[4 * n] = 0;
  *outLength = 4 * n;
  return out;
}

unsigned char* xxteaDecrypt(const unsigned char* data, std::size_t length,
                            const unsigned char* key, std::size_t keyLength,
                            std::size_t* outLength) {
  if (!data || length > std::numeric_limits<std::uint32_t>::max()) return fail(outLength);
  std::vector<std::uint32_t> words = toWords(data, length, 0);
  std::size_t n = words.size();
  if (n < 2) return fail(outLength);
  xxteaDecipherWords(words.data(), n, key, keyLength);

  std::uint64_t plainLength = words[n - 1];
  if (plainLength + 7 < 4 * std::uint64_t(n) || plainLength + 4 > 4 * std::uint64_t(n)) {
    return fail(outLength);
  }
  auto* out = static_cast<unsigned char*>(std::malloc(plainLength + 1));
  if (!out) return fail(outLength);
  for (std::size_t i = 0; i < plainLength; ++i) {
    out[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
  }
  out[plainLength] = 0;
  *outLength = plainLength;
  return out;
}

}  // namespace kite
