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
#endif

namespace test {

namespace {

std::atomic<bool> g_recording{false};
std::atomic<size_t> g_largest{0};

#ifdef TEST_ALLOCATION_HOOKS
// Runs inside the allocator: it must not allocate.
void onMalloc(const volatile void*, size_t size) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}

void onFree(const volatile void*) {}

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
  g_recording = true;
}

AllocationProbe::~AllocationProbe() { g_recording = false; }

bool AllocationProbe::available() { return installHooks(); }

size_t AllocationProbe::largest() const { return g_largest.load(); }

size_t heapBytesInUse() {
#ifdef TEST_ALLOCATION_HOOKS
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

}  // namespace test
