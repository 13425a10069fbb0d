/*
 * Manages one malloc'd byte block and its size. Copying duplicates the bytes through `copy`.
 * Moving hands the pointer over and leaves the source empty. Every path that replaces the contents
 * frees the old block first through `clear`.
 */
#include "kite/base/Data.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kite {

const Data Data::Null;

Data::Data(const Data& other) { copy(other._bytes, other._size); }

Data::Data(Data&& other) noexcept
    : _bytes(std::exchange(other._bytes, nullptr)), _size(std::exchange(other._size, 0)) {}

Data::~Data() { clear(); }

Data& Data::operator=(const Data& other) {
  if (this != &other) copy(other._bytes, other._size);
  return *this;
}

Data& Data::operator=(Data&& other) noexcept {
  if (this != &other) {
    clear();  // a filled buffer gives its old block back instead of leaking it
    _bytes = std::exchange(other._bytes, nullptr);
    _size = std::exchange(other._size, 0);
  }
  return *this;
}

void Data::copy(const unsigned char* bytes, ssize_t size) {
  clear();
  if (size > 0 && bytes) {
    _bytes = static_cast<unsigned char*>(std::malloc(size_t(size)));
    // If allocation fails, the buffer stays empty, because `clear` has already reset the size to
    // 0.
    if (!_bytes) return;
    std::memcpy(_bytes, bytes, size_t(size));
    _size = size;
  }
}

void Data::fastSet(unsigned char* bytes, ssize_t size) {
  clear();
  _bytes = bytes;
  // A null block forces the size to 0, so a size is never kept without bytes to go with it.
  _size = bytes ? size : 0;
}

void Data::clear() {
  std::free(_bytes);
  _bytes = nullptr;
  _size = 0;
}

}  // namespace kite
