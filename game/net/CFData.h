#pragma once

#include <cstdint>
#include <memory>

#include "kite/base/Ref.h"

// A growable byte buffer of the game core: received frame bodies and message bodies live
// in one. Also holds the conversions between integers and their bytes in either order
// (big-endian: most significant byte first, the wire order). `create` functions return
// autoreleased buffers. Main thread only, like every Ref.
class CFData : public kite::Ref {
 public:
  static CFData* create();
  // A copy of `length` bytes (none when `bytes` is null or `length` is 0 or less).
  static CFData* create(const void* bytes, int length);

  const unsigned char* getBytes() const { return _bytes; }
  unsigned char* getBytes() { return _bytes; }
  int getLength() const { return _length; }

  // Keeps the first min(n, length) bytes; n of 0 or less frees the bytes.
  void resize(int n);
  // Nothing when `bytes` is null or `n` is 0 or less.
  void append(const void* bytes, int n);
  void append(const CFData* other);
  // Appends the low `width` bytes (1 to 8) of `value` in the given order.
  void appendInteger(uint64_t value, int width, bool bigEndian) {
    unsigned char* at = grow(width);
    for (int i = 0; i < width; ++i) {
      at[i] = static_cast<unsigned char>(value >> (8 * (bigEndian ? width - 1 - i : i)));
    }
  }

  // New autoreleased buffers holding a value's bytes.
  static CFData* fromShort(int value, bool bigEndian);
  static CFData* fromInt(int32_t value, bool bigEndian);
  static CFData* fromLong(int64_t value, bool bigEndian);
  static CFData* fromFloat(bool bigEndian, float value);

  // Values of the first 2, 4 or 8 bytes at `bytes`; the caller guarantees they exist.
  static int16_t toShort(const unsigned char* bytes, bool bigEndian);
  static uint16_t toUShort(const unsigned char* bytes, bool bigEndian);
  static int32_t toInt(const unsigned char* bytes, bool bigEndian);
  static int64_t toLong(const unsigned char* bytes, bool bigEndian);
  static float toFloat(const unsigned char* bytes, bool bigEndian);
  // The low `width` bytes folded in the given order.
  static uint64_t toInteger(const unsigned char* bytes, int width, bool bigEndian) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes[bigEndian ? i : width - 1 - i];
    return value;
  }

 private:
  friend class CFMessage;
  CFData() = default;

  // Lengthens the buffer by n (> 0) bytes and answers where they start.
  unsigned char* grow(int n) {
    if (_length + n > _capacity) reserve(_length + n);
    unsigned char* at = _bytes + _length;
    _length += n;
    return at;
  }
  // Room for at least `capacity` bytes, growing geometrically.
  void reserve(int capacity);
  // Moves the first `keep` bytes into a heap block of `capacity` bytes.
  void reallocate(int capacity, int keep);

  // Most messages fit the inline block and need no allocation of their own.
  static constexpr int kInlineCapacity = 128;
  unsigned char _inline[kInlineCapacity];
  std::unique_ptr<unsigned char[]> _heap;
  unsigned char* _bytes = _inline;  // _inline or _heap
  int _length = 0;
  int _capacity = kInlineCapacity;
};
