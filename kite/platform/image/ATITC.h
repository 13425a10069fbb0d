#pragma once

#include <cstdint>

namespace kite {

// ATITC (ATC RGB, explicit alpha, interpolated alpha) blocks decoded in software for GPUs
// that cannot sample them. Stateless; any thread may call it.

enum class ATITCDecodeFlag { ATC_RGB = 1, ATC_EXPLICIT_ALPHA = 3, ATC_INTERPOLATED_ALPHA = 5 };

// Decodes the 4 × 4 blocks of a width × height level, walked as s3tc_decode walks them,
// into 32-bit pixels with bytes R, G, B, A. Explicit alpha blocks are read like DXT3's,
// interpolated alpha like DXT5's.
void atitc_decode(const uint8_t* encodeData, uint8_t* decodeData, int pixelsWidth, int pixelsHeight,
                  ATITCDecodeFlag decodeFlag);

}  // namespace kite
