#pragma once

#include <cstddef>
#include <cstdint>

namespace kite {

// ETC1 texture blocks and their PKM container, decoded in software for GPUs that cannot
// sample them. Plain functions without state; any thread may call them.

constexpr size_t ETC_PKM_HEADER_SIZE = 16;
constexpr size_t ETC1_ENCODED_BLOCK_SIZE = 8;

// True when the 16-byte header holds the magic "PKM 10", format 0 (ETC1 RGB without
// mipmaps), and for each axis an encoded size at least the size and below the size + 4.
bool etc1_pkm_is_valid(const uint8_t* header);
// The image size stored at offsets 12 and 14 (big-endian).
uint32_t etc1_pkm_get_width(const uint8_t* header);
uint32_t etc1_pkm_get_height(const uint8_t* header);

// Bytes of the 4 × 4 blocks that cover width × height pixels.
size_t etc1_get_encoded_data_size(uint32_t width, uint32_t height);

// Decodes the blocks covering width × height pixels (row by row from the top) into pixels
// of `pixelSize` bytes: 3 writes R, G, B; 2 writes RGB565 low byte first. Rows are
// `stride` bytes apart and only pixels inside the image are written. `in` must hold
// etc1_get_encoded_data_size bytes. Answers -1 for another pixel size, else 0.
int etc1_decode_image(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height,
                      uint32_t pixelSize, uint32_t stride);

}  // namespace kite
