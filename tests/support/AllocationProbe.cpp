#include "support/AllocationProbe.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define TEST_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef TEST_ALLOCATION_HOOKS
// From the sanitizer runtime's allocator interface (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace test {

namespace {

std::atomic<bool> g_recording{false};
std::atomic<size_t> g_largest{0};
// The probe's thread: plain thread-locals, which the hooks may touch without allocating.
thread_local bool t_measured = false;
thread_local size_t t_live = 0;
thread_local size_t t_peak = 0;
thread_local size_t t_allocated = 0;

#ifdef TEST_ALLOCATION_HOOKS
// Runs inside the allocator: it must not allocate.
void onMalloc(const volatile void*, size_t size) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
  if (!t_measured) return;
  t_live += size;
  t_allocated += size;
  if (t_live > t_peak) t_peak = t_live;
}

// A block made before the probe and freed under it takes nothing off below zero.
void onFree(const volatile void* pointer) {
  if (!t_measured || pointer == nullptr) return;
  const size_t size = __sanitizer_get_allocated_size(pointer);
  t_live = size < t_live ? t_live - size : 0;
}

bool installHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  return installed;
}
#else
bool installHooks() { return false; }
#endif

}  // namespace

AllocationProbe::AllocationProbe() {
  installHooks();
  g_largest = 0;
  t_live = 0;
  t_peak = 0;
  t_allocated = 0;
  t_measured = true;
  g_recording = true;
}

AllocationProbe::~AllocationProbe() {
  g_recording = false;
  t_measured = false;
}

bool AllocationProbe::available() { return installHooks(); }

size_t AllocationProbe::largest() const { return g_largest.load(); }

size_t AllocationProbe::peakOfThread() const { return t_peak; }

size_t AllocationProbe::allocatedByThread() const { return t_allocated; }

size_t heapBytesInUse() {
#ifdef TEST_ALLOCATION_HOOKS
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

}  // namespace test
