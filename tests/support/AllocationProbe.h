#pragma once

#include <cstddef>

namespace test {

// Measures the largest single heap allocation (malloc, calloc, realloc, new) made while a
// probe is alive, on any thread, through the allocator hooks of the sanitizer build, and the
// heap the probe's own thread takes meanwhile. Used to show that a reader refuses a lying
// header before it asks for the memory the header claims. One probe at a time.
class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // False in a build without the sanitizer's allocator: nothing is measured then.
  static bool available();
  // The largest allocation since the probe was made, in bytes.
  size_t largest() const;
  // Of the blocks the probe's thread allocated since the probe was made: the most bytes they
  // held at once, and the bytes they held in all (freed blocks included).
  size_t peakOfThread() const;
  size_t allocatedByThread() const;
};

// Bytes the heap holds for the program right now, counted by the sanitizer build's allocator
// (every library's allocations included); 0 in a build without it.
size_t heapBytesInUse();

}  // namespace test
