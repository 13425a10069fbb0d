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

// Bytes GL reads or writes for a width × height image with rows aligned to `alignment`
// (1, 2, 4 or 8): every row but the last padded to the alignment, the last one not. 0 for
// an empty image; -1 for an unknown format and type pair.
int64_t imageBytes(int64_t width, int64_t height, GLenum format, GLenum type, int alignment);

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
