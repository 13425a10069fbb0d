#pragma once

// Reads of fixed-size integers stored in a given byte order, for the file readers.

#include <cstdint>

namespace kite {

inline uint16_t readBigEndian16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

inline uint32_t readBigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint32_t readLittleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t readLittleEndian64(const unsigned char* p) {
  return uint64_t(readLittleEndian32(p)) | uint64_t(readLittleEndian32(p + 4)) << 32;
}

}  // namespace kite
