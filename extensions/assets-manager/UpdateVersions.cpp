/*
 * Computes the 64-bit hash behind the version record keys and compares version texts. The hash
 * chooses a routine by length: texts of up to 16, 17 to 32 and 33 to 64 bytes are mixed from a few
 * overlapping 8- or 4-byte loads, and longer texts first mix their last 64 bytes and then run a
 * loop over 64-byte blocks. versionKey puts that hash after a prefix, and sameVersion parses both
 * texts into numeric parts before it compares them.
 */
#include "extensions/assets-manager/UpdateVersions.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kite::extension {

namespace {

// Fixed multipliers that the hash routines mix into their state; changing any of them changes
// every stored key.
constexpr uint64_t kK0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t kK1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t kK2 = 0x9ae16a3b2f90404fULL;
constexpr uint64_t kK3 = 0xc949d7c7509e6557ULL;
constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;

// Reads 8 bytes at any alignment in host byte order; memcpy avoids the misaligned, type-punned
// access that a pointer cast would make.
uint64_t load64(const char* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint32_t load32(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint64_t rotate(uint64_t value, int shift) {
  // Shift 0 is handled apart because shifting a 64-bit value left by 64 is undefined.
  return shift == 0 ? value : (value >> shift) | (value << (64 - shift));
}

uint64_t shiftMix(uint64_t value) { return value ^ (value >> 47); }

uint64_t hashLen16(uint64_t u, uint64_t v) {
  uint64_t a = (u ^ v) * kMul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * kMul;
  b ^= b >> 47;
  return b * kMul;
}

uint64_t hashLen0To16(const char* s, uint64_t length) {
  // 9 to 16 bytes: the first and last 8 bytes overlap, and the length also sets the rotation.
  if (length > 8) {
    const uint64_t a = load64(s);
    const uint64_t b = load64(s + length - 8);
    return hashLen16(a, rotate(b + length, int(length))) ^ b;
  }
  // 4 to 8 bytes: two overlapping 4-byte words, e.g. length 5 reads bytes 0-3 and 1-4.
  if (length >= 4) {
    const uint32_t a = load32(s);
    const uint32_t b = load32(s + length - 4);
    return hashLen16(length + uint32_t(a << 3), b);
  }
  // 1 to 3 bytes: the first, middle and last byte, which are all s[0] for length 1.
  if (length > 0) {
    const auto a = static_cast<unsigned char>(s[0]);
    const auto b = static_cast<unsigned char>(s[length >> 1]);
    const auto c = static_cast<unsigned char>(s[length - 1]);
    const uint32_t y = uint32_t(a) + (uint32_t(b) << 8);
    const uint32_t z = uint32_t(length) + (uint32_t(c) << 2);
    return shiftMix(y * kK2 ^ z * kK3) * kK2;
  }
  // The empty text reads no bytes and always hashes to this constant.
  return kK2;
}

uint64_t hashLen17To32(const char* s, uint64_t length) {
  // Uses the first 16 and the last 16 bytes, which overlap for lengths below 32 (length 17 reads
  // from s+1).
  const uint64_t a = load64(s) * kK1;
  const uint64_t b = load64(s + 8);
  const uint64_t c = load64(s + length - 8) * kK2;
  const uint64_t d = load64(s + length - 16) * kK0;
  return hashLen16(rotate(a - b, 43) + rotate(c, 30) + d, a + rotate(b ^ kK3, 20) - c + length);
}

std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z,
                                                     uint64_t a, uint64_t b) {
  a += w;
  b = rotate(b + a + z, 21);
  const uint64_t c = a;
  a += x;
  a += y;
  b += rotate(a, 44);
  return {a + z, b + c};
}

std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b) {
  return weakHashLen32WithSeeds(load64(s), load64(s + 8), load64(s + 16), load64(s + 24), a, b);
}

uint64_t hashLen33To64(const char* s, uint64_t length) {
  // Uses the first 32 and the last 32 bytes in two lanes (v and w) and then folds them together.
  uint64_t z = load64(s + 24);
  uint64_t a = load64(s) + (length + load64(s + length - 16)) * kK0;
  uint64_t b = rotate(a + z, 52);
  uint64_t c = rotate(a, 37);
  a += load64(s + 8);
  c += rotate(a, 7);
  a += load64(s + 16);
  const uint64_t vf = a + z;
  const uint64_t vs = b + rotate(a, 31) + c;
  a = load64(s + 16) + load64(s + length - 32);
  z += load64(s + length - 8);
  b = rotate(a + z, 52);
  c = rotate(a, 37);
  a += load64(s + length - 24);
  c += rotate(a, 7);
  a += load64(s + length - 16);
  const uint64_t wf = a + z;
  const uint64_t ws = b + rotate(a, 31) + c;
  const uint64_t r = shiftMix((vf + ws) * kK2 + (wf + vs) * kK0);
  return shiftMix(r * kK0 + vs) * kK2;
}

// A version text as numbers, or false when it is not dot-separated decimal numbers.
bool versionParts(const std::string& text, std::vector<uint64_t>& parts) {
  // An empty text, a leading, trailing or doubled dot ("1..2"), or any non-digit character gives
  // false; parts are appended to the caller's vector.
  if (text.empty()) return false;
  uint64_t part = 0;
  bool digits = false;
  for (char c : text) {
    if (c == '.') {
      if (!digits) return false;
      parts.push_back(part);
      part = 0;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      // Rejecting above this bound keeps part * 10 + 9 from wrapping past UINT64_MAX.
      if (part > (UINT64_MAX - 9) / 10) return false;
      part = part * 10 + uint64_t(c - '0');
      digits = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  parts.push_back(part);
  return true;
}

}  // namespace

uint64_t packageUrlHash(std::string_view text) {
  const char* s = text.data();
  uint64_t length = text.size();
  if (length <= 32) return length <= 16 ? hashLen0To16(s, length) : hashLen17To32(s, length);
  if (length <= 64) return hashLen33To64(s, length);

  // Longer texts: the end first, then 64-byte blocks with 56 bytes of state.
  uint64_t x = load64(s + length - 40);
  uint64_t y = load64(s + length - 16) + load64(s + length - 56);
  uint64_t z = hashLen16(load64(s + length - 48) + length, load64(s + length - 24));
  std::pair<uint64_t, uint64_t> v = weakHashLen32WithSeeds(s + length - 64, length, z);
  std::pair<uint64_t, uint64_t> w = weakHashLen32WithSeeds(s + length - 32, y + kK1, x);
  x = x * kK1 + load64(s);
  // Rounds length - 1 down to a multiple of 64, which is the number of bytes the loop consumes
  // from the front: 65 and 128 give one block, 129 gives two. The tail was already mixed above.
  length = (length - 1) & ~uint64_t(63);
  do {
    x = rotate(x + y + v.first + load64(s + 8), 37) * kK1;
    y = rotate(y + v.second + load64(s + 48), 42) * kK1;
    x ^= w.second;
    y += v.first + load64(s + 40);
    z = rotate(z + w.first, 33) * kK1;
    v = weakHashLen32WithSeeds(s, v.second * kK1, x + w.first);
    w = weakHashLen32WithSeeds(s + 32, z + w.second, y + load64(s + 16));
    std::swap(z, x);
    s += 64;
    length -= 64;
  } while (length != 0);
  return hashLen16(hashLen16(v.first, w.first) + shiftMix(y) * kK1 + z,
                   hashLen16(v.second, w.second) + x);
}

std::string versionKey(const char* prefix, const std::string& packageUrl) {
  // Through int64_t, hashes with the top bit set are printed with a minus sign.
  return std::string(prefix) + std::to_string(static_cast<int64_t>(packageUrlHash(packageUrl)));
}

bool sameVersion(const std::string& first, const std::string& second) {
  std::vector<uint64_t> a;
  std::vector<uint64_t> b;
  // If either text is not purely numeric, the texts must match exactly: "1.0" differs from
  // "1.0-beta".
  if (!versionParts(first, a) || !versionParts(second, b)) return first == second;
  // The shorter list is padded with zeros: "1.0" gives [1,0,0] against "1.0.0".
  const size_t count = std::max(a.size(), b.size());
  a.resize(count, 0);
  b.resize(count, 0);
  return a == b;
}

}  // namespace kite::extension
