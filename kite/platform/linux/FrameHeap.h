#pragma once

namespace kite {

// Makes the C allocator keep the memory a frame frees for the next frame. Mesa's software
// renderer allocates its binning and vertex buffers afresh each frame (about 12 MB at 50,000
// sprites) and frees them once the frame is rasterised; with glibc's default thresholds the
// freed top of the heap goes back to the system each time and the next frame faults every
// page in again, which took half of a large frame in a window. The thresholds set are the
// ceilings glibc's own adaptive ones can reach (blocks below 32 MiB from the heap, up to
// 64 MiB of free heap kept). Call once, first thing in main.
void keepFreedHeapForFrames();

}  // namespace kite
