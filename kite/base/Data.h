#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace kite {

// An owned byte block from the C allocator, with its size. The file layer returns file
// contents in it. A plain value type; copies copy the bytes.
class Data {
 public:
  // A shared empty buffer.
  static const Data Null;

  Data() = default;
  Data(const Data& other);
  Data(Data&& other) noexcept;
  ~Data();
  Data& operator=(const Data& other);
  Data& operator=(Data&& other) noexcept;

  unsigned char* getBytes() const { return _bytes; }
  ssize_t getSize() const { return _size; }

  // Replaces the contents with a copy of `size` bytes; a size of 0 or below leaves it empty.
  void copy(const unsigned char* bytes, ssize_t size);
  // Takes ownership of a block allocated with malloc, without copying.
  void fastSet(unsigned char* bytes, ssize_t size);
  // Frees the block.
  void clear();
  // True when there are no bytes or the size is 0.
  bool isNull() const { return _bytes == nullptr || _size == 0; }

 private:
  unsigned char* _bytes = nullptr;
  ssize_t _size = 0;
};

}  // namespace kite
