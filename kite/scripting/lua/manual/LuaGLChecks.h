#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the script-facing GL entries compute before they hand a buffer to GL: how many bytes
// an image of a format and type takes, and the split of the extension string. Pure
// functions; no GL call.
namespace kite::lua::gl {

// The most elements one call may pass (64 Mi): larger counts are refused before anything
// is allocated.
constexpr int64_t kMaxElements = int64_t(64) * 1024 * 1024;

// Bytes of one pixel of the format and type, or -1 for a pair GL ES 2.0 and its common
// extensions do not define.
int64_t bytesPerPixel(GLenum format, GLenum type);

// How GL steps through client memory for an image: the GL_PACK_* state for reads, the
// GL_UNPACK_* state for uploads. The row length and skips are OpenGL ES 3 state; under 2.0
// they stay 0.
struct PixelStorage {
  int64_t alignment = 4;   // 1, 2, 4 or 8
  int64_t rowLength = 0;   // pixels from one row's start to the next's; 0: the image's width
  int64_t skipPixels = 0;  // pixels skipped at the start of every row
  int64_t skipRows = 0;    // rows skipped before the first
};

// What imageBytes answers when it cannot give a size.
constexpr int64_t kUnknownImageFormat = -1;
constexpr int64_t kImageTooLarge = -2;

// Bytes from the buffer's start through the last byte GL reads or writes for a width × height
// image stored as `storage` says: every row but the last padded to the alignment, the last
// one not. 0 for an empty image; kUnknownImageFormat for a format and type pair not known;
// kImageTooLarge when the size does not fit in 64 bits.
int64_t imageBytes(int64_t width, int64_t height, GLenum format, GLenum type,
                   const PixelStorage& storage);

// The pieces of an extension string: a piece ends at a space, a comma or the end; the
// character right after a separator always starts the next piece (so two spaces keep the
// second one), and a separator at the very end leaves no empty piece. The empty string gives
// one empty piece.
std::vector<std::string> splitExtensions(std::string_view extensions);

// Values of a uniform of the type read back by glGetUniformfv (floats) or glGetUniformiv
// (integers); 0 for the types that cannot be read that way (booleans, samplers, unknown).
int uniformFloatComponents(GLenum type);
int uniformIntComponents(GLenum type);

}  // namespace kite::lua::gl
