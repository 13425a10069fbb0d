#include "game/net/CFData.h"

#include <bit>
#include <cstddef>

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

void CFData::resize(int n) {
  if (n == getLength()) return;
  if (n <= 0) {
    std::vector<unsigned char>().swap(_bytes);
    return;
  }
  _bytes.resize(static_cast<std::size_t>(n));
}

void CFData::append(const void* bytes, int n) {
  if (bytes == nullptr || n <= 0) return;
  const auto* first = static_cast<const unsigned char*>(bytes);
  _bytes.insert(_bytes.end(), first, first + n);
}

void CFData::append(const CFData* other) {
  if (other != nullptr) append(other->getBytes(), other->getLength());
}

void CFData::appendInteger(uint64_t value, int width, bool bigEndian) {
  unsigned char bytes[8];
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (bigEndian ? width - 1 - i : i);
    bytes[i] = static_cast<unsigned char>(value >> shift);
  }
  _bytes.insert(_bytes.end(), bytes, bytes + width);
}

CFData* CFData::fromShort(int value, bool bigEndian) {
  CFData* data = create();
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

uint64_t CFData::toInteger(const unsigned char* bytes, int width, bool bigEndian) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = (value << 8) | bytes[bigEndian ? i : width - 1 - i];
  }
  return value;
}

int16_t CFData::toShort(const unsigned char* bytes, bool bigEndian) {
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
  return std::bit_cast<float>(static_cast<uint32_t>(toInteger(bytes, 4, bigEndian)));
}
