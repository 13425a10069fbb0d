#pragma once

#include <cstddef>
#include <cstdint>

namespace kite {

// Asks for the cache lines of [data, data + bytes) without waiting for them, so that a walk
// over objects scattered in memory finds the next ones loaded. A hint only: any address may
// be given, none is read.
inline void prefetchBytes(const void* data, size_t bytes) {
  constexpr uintptr_t kLine = 64;
  const uintptr_t end = reinterpret_cast<uintptr_t>(data) + bytes;
  for (uintptr_t line = reinterpret_cast<uintptr_t>(data) & ~(kLine - 1); line < end;
       line += kLine) {
    __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
  }
}

}  // namespace kite
