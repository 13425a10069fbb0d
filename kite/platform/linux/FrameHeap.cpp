/*
 * Raises glibc's mmap and trim thresholds so memory freed by a frame stays in the heap for the
 * next one.
 */
#include "kite/platform/linux/FrameHeap.h"

#include <malloc.h>

namespace kite {

void keepFreedHeapForFrames() {
  constexpr int kMiB = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 64 * kMiB);
}

}  // namespace kite
