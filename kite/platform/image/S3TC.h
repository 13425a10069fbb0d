#pragma once

#include <cstdint>

namespace kite {

// S3TC (DXT1, DXT3, DXT5) blocks decoded in software for GPUs that cannot sample them.
// Stateless; any thread may call it.

enum class S3TCDecodeFlag { DXT1 = 1, DXT3 = 3, DXT5 = 5 };

// Decodes the 4 × 4 blocks of a width × height level (⌈width / 4⌉ per row, ⌈height / 4⌉
// rows, top to bottom) into 32-bit pixels with bytes R, G, B, A, `width` pixels per row.
// Blocks on the right and bottom edges overhang the level; only their pixels inside it
// are written. `encodeData` must hold that many blocks of 8 (DXT1) or 16 bytes.
void s3tc_decode(const uint8_t* encodeData, uint8_t* decodeData, int pixelsWidth, int pixelsHeight,
                 S3TCDecodeFlag decodeFlag);

}  // namespace kite
