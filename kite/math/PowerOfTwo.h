#pragma once

namespace kite {

// The smallest power of two >= x, for texture sizes. 0 for x <= 0, and 0 for x above 2^30,
// whose next power of two an int cannot hold.
constexpr int ccNextPOT(int x) {
  if (x <= 0 || x > (1 << 30)) return 0;
  unsigned int v = static_cast<unsigned int>(x) - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return static_cast<int>(v + 1);
}

}  // namespace kite
