#pragma once

#include <cstring>
#include <utility>
#include <vector>

// Cuts the socket's incoming byte stream into frames: a 2-byte big-endian body length,
// then the body. Bytes arrive in pieces of any size; `append` hands every frame completed
// by a piece to `onFrame(bytes, size)` (size counting the 2 length bytes) and keeps the
// unfinished rest. The buffer grows in `kBlock` steps, to at most one largest frame plus
// one piece. Belongs to one thread at a time.
class FrameSplitter {
 public:
  static constexpr int kHeaderLength = 2;
  static constexpr int kBlock = 30720;

  FrameSplitter() : _buffer(kBlock) {}

  // The whole size of the frame whose header is at `bytes`.
  static int frameSizeAt(const unsigned char* bytes) {
    return ((bytes[0] << 8) | bytes[1]) + kHeaderLength;
  }

  // Copies a piece in and hands out the frames it completes; answers how many.
  template <typename OnFrame>
  int append(const unsigned char* bytes, int count, OnFrame&& onFrame) {
    if (count <= 0) return 0;
    if (_fill + count > static_cast<int>(_buffer.size())) {
      _buffer.resize(static_cast<size_t>(_fill + count + kBlock - 1) / kBlock * kBlock);
    }
    std::memcpy(_buffer.data() + _fill, bytes, static_cast<size_t>(count));
    return commit(count, std::forward<OnFrame>(onFrame));
  }

  // The room after the unfinished frame, grown by a block when there is none, for a reader
  // that receives in place: it writes up to `length` bytes there, then calls `commit`.
  unsigned char* freeSpace(int& length) {
    if (_fill == static_cast<int>(_buffer.size())) _buffer.resize(_buffer.size() + kBlock);
    length = static_cast<int>(_buffer.size()) - _fill;
    return _buffer.data() + _fill;
  }

  // Takes `count` bytes written into `freeSpace` and hands out the frames they complete;
  // answers how many.
  template <typename OnFrame>
  int commit(int count, OnFrame&& onFrame) {
    if (count <= 0) return 0;
    _fill += count;
    int start = 0;
    int frames = 0;
    while (_fill - start >= kHeaderLength) {
      const int size = frameSizeAt(_buffer.data() + start);
      if (_fill - start < size) break;
      onFrame(_buffer.data() + start, size);
      start += size;
      ++frames;
    }
    if (start > 0) {
      std::memmove(_buffer.data(), _buffer.data() + start, static_cast<size_t>(_fill - start));
      _fill -= start;
    }
    return frames;
  }

  // Bytes of the unfinished frame.
  int pending() const { return _fill; }
  // The unfinished frame's bytes, header first; `pending()` of them.
  const unsigned char* pendingBytes() const { return _buffer.data(); }
  // The whole size the unfinished frame declares, or 2 while its header is incomplete.
  int pendingFrameSize() const {
    return _fill >= kHeaderLength ? frameSizeAt(_buffer.data()) : kHeaderLength;
  }
  int capacity() const { return static_cast<int>(_buffer.size()); }

 private:
  std::vector<unsigned char> _buffer;
  int _fill = 0;
};
