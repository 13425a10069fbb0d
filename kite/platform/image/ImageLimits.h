#pragma once

#include <cstdint>
#include <string>

namespace kite {

// Images arrive with downloads and hot updates, so a header may claim any size. Every
// reader checks the claimed size against these limits before it allocates anything.
constexpr int64_t kMaxImageSide = 16384;                        // pixels, each axis
constexpr int64_t kMaxImageBytes = int64_t(256) * 1024 * 1024;  // one decoded buffer

// True when width and height are positive, neither exceeds kMaxImageSide and
// width × height pixels of `bitsPerPixel` fit in kMaxImageBytes.
constexpr bool isImageSizeAllowed(int64_t width, int64_t height, int64_t bitsPerPixel) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         bitsPerPixel >= 0 && width * height * bitsPerPixel <= kMaxImageBytes * 8;
}

// The reason given when a size is refused: "a size of W x H, zero or above the image limits".
inline std::string refusedSizeText(int64_t width, int64_t height) {
  return "a size of " + std::to_string(width) + " x " + std::to_string(height) +
         ", zero or above the image limits";
}

}  // namespace kite
