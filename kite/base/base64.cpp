/*
 * Converts between bytes and standard base64 text with the "+/" alphabet and "=" padding. Each
 * result goes into a new malloc'd buffer the caller frees; any failure or empty result gives 0 and
 * a null *out. Decoding maps characters through a table built at compile time from the same
 * alphabet that encoding indexes.
 */
#include "kite/base/base64.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace kite {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kNotInAlphabet = -1;

constexpr std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table{};
  table.fill(kNotInAlphabet);
  // Every byte outside the alphabet keeps -1, which the decoder skips, so line breaks and spaces
  // inside the text are ignored.
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
  return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = makeDecodeTable();

}  // namespace

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out) {
  if (!out) return 0;
  *out = nullptr;
  // Refuses inputs whose decoded length could not be returned as an int.
  if (!in || inLength == 0 || size_t(inLength) / 4 * 3 + 2 > size_t(INT_MAX)) return 0;

  // Each four accepted characters give three bytes, so this bounds the output.
  auto* buffer = static_cast<unsigned char*>(std::malloc(size_t(inLength) * 3 / 4 + 1));
  if (!buffer) return 0;

  size_t length = 0;
  uint32_t group = 0;
  int pending = 0;
  bool padded = false;
  for (unsigned int i = 0; i < inLength; ++i) {
    if (in[i] == '=') {
      padded = true;
      break;
    }
    int8_t value = kDecodeTable[in[i]];
    if (value == kNotInAlphabet) continue;
    group = group << 6 | uint32_t(value);
    if (++pending == 4) {
      buffer[length++] = uint8_t(group >> 16);
      buffer[length++] = uint8_t(group >> 8);
      buffer[length++] = uint8_t(group);
      group = 0;
      pending = 0;
    }
  }

  bool failed = false;
  // After "=", three leftover characters carry 18 bits and two carry 12; "TWE=" gives group 79236,
  // whose low bytes after >> 10 and >> 2 are 'M' and 'a'. A single leftover character holds no
  // whole byte and fails.
  if (padded && pending == 3) {
    buffer[length++] = uint8_t(group >> 10);
    buffer[length++] = uint8_t(group >> 2);
  } else if (padded && pending == 2) {
    buffer[length++] = uint8_t(group >> 4);
  } else if (padded && pending == 1) {
    failed = true;
  }

  if (failed || length == 0) {
    std::free(buffer);
    return 0;
  }
  *out = buffer;
  return int(length);
}

int base64Encode(const unsigned char* in, unsigned int inLength, char** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!in || inLength == 0) return 0;

  // Each started group of three bytes takes four characters: 5 bytes give 8.
  size_t length = (size_t(inLength) + 2) / 3 * 4;
  if (length > size_t(INT_MAX)) return 0;
  auto* text = static_cast<char*>(std::malloc(length + 1));
  if (!text) return 0;

  char* p = text;
  unsigned int i = 0;
  for (; i + 3 <= inLength; i += 3) {
    uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    *p++ = kAlphabet[group >> 18];
    *p++ = kAlphabet[(group >> 12) & 63];
    *p++ = kAlphabet[(group >> 6) & 63];
    *p++ = kAlphabet[group & 63];
  }
  // One leftover byte ends in "==", two leftover bytes in a single "=".
  if (unsigned int rest = inLength - i; rest > 0) {
    uint32_t group = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
    *p++ = kAlphabet[group >> 18];
    *p++ = kAlphabet[(group >> 12) & 63];
    *p++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    *p++ = '=';
  }
  *p = '\0';
  *out = text;
  return int(length);
}

}  // namespace kite
