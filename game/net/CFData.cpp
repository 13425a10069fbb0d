/*
 * CFData keeps its bytes in a 128-byte inline block until they outgrow it, then in a heap block
 * that grows geometrically. The factory functions return autoreleased buffers. The integer helpers
 * write or read the low 2, 4 or 8 bytes of a value in either byte order; a float travels as its
 * raw 32 bits.
 */
#include "game/net/CFData.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

CFData* CFData::create() {
  auto* data = new CFData();
  data->autorelease();
  return data;
}

CFData* CFData::create(const void* bytes, int length) {
  CFData* data = create();
  data->append(bytes, length);
  return data;
}

void CFData::reallocate(int capacity, int keep) {
  // The old bytes are copied before `_heap` is replaced, because `_bytes` may point into the old
  // heap block, which the move frees.
  std::unique_ptr<unsigned char[]> heap(new unsigned char[static_cast<std::size_t>(capacity)]);
  if (keep > 0) std::memcpy(heap.get(), _bytes, static_cast<std::size_t>(keep));
  _heap = std::move(heap);
  _bytes = _heap.get();
  _capacity = capacity;
}

void CFData::reserve(int capacity) {
  if (capacity <= _capacity) return;
  // Doubling keeps a run of appends from reallocating each time: a 128-byte inline buffer that
  // needs 130 bytes gets max(130, 256) = 256.
  reallocate(std::max(capacity, 2 * _capacity), _length);
}

void CFData::resize(int n) {
  if (n == _length) return;
  // Shrinking to nothing drops the heap block and goes back to the inline storage.
  if (n <= 0) {
    _heap.reset();
    _bytes = _inline;
    _capacity = kInlineCapacity;
    _length = 0;
    return;
  }
  // Growth through resize allocates exactly n bytes, with no doubling. Every byte past the old
  // length reads as zero.
  if (n > _capacity) reallocate(n, std::min(n, _length));
  if (n > _length) std::memset(_bytes + _length, 0, static_cast<std::size_t>(n - _length));
  _length = n;
}

void CFData::append(const void* bytes, int n) {
  if (bytes == nullptr || n <= 0) return;
  std::memcpy(grow(n), bytes, static_cast<std::size_t>(n));
}

void CFData::append(const CFData* other) {
  if (other != nullptr) append(other->getBytes(), other->getLength());
}

CFData* CFData::fromShort(int value, bool bigEndian) {
  CFData* data = create();
  // Only the low two bytes are kept: fromShort(0x1234, true) gives 12 34, and fromShort(-1, …)
  // gives FF FF.
  data->appendInteger(static_cast<uint64_t>(value), 2, bigEndian);
  return data;
}

CFData* CFData::fromInt(int32_t value, bool bigEndian) {
  CFData* data = create();
  data->appendInteger(static_cast<uint32_t>(value), 4, bigEndian);
  return data;
}

CFData* CFData::fromLong(int64_t value, bool bigEndian) {
  CFData* data = create();
  data->appendInteger(static_cast<uint64_t>(value), 8, bigEndian);
  return data;
}

CFData* CFData::fromFloat(bool bigEndian, float value) {
  CFData* data = create();
  data->appendInteger(std::bit_cast<uint32_t>(value), 4, bigEndian);
  return data;
}

int16_t CFData::toShort(const unsigned char* bytes, bool bigEndian) {
  // toInteger yields 0 to 65535, and the cast folds the upper half to negatives: bytes FF FE give
  // -2.
  return static_cast<int16_t>(toInteger(bytes, 2, bigEndian));
}

uint16_t CFData::toUShort(const unsigned char* bytes, bool bigEndian) {
  return static_cast<uint16_t>(toInteger(bytes, 2, bigEndian));
}

int32_t CFData::toInt(const unsigned char* bytes, bool bigEndian) {
  return static_cast<int32_t>(toInteger(bytes, 4, bigEndian));
}

int64_t CFData::toLong(const unsigned char* bytes, bool bigEndian) {
  return static_cast<int64_t>(toInteger(bytes, 8, bigEndian));
}

float CFData::toFloat(const unsigned char* bytes, bool bigEndian) {
  // The bits are reinterpreted, not converted: big-endian bytes 3F 80 00 00 give 1.0f.
  return std::bit_cast<float>(static_cast<uint32_t>(toInteger(bytes, 4, bigEndian)));
}
