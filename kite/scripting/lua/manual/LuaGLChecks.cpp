/*
 * Computes how many bytes an image spans in client memory from its GL format, type, size and
 * pixel-storage settings, returning sentinel values for unknown format and type pairs or for
 * overflow. bytesPerPixel feeds imageBytes. The other helpers stand alone: one splits a GL
 * extension string into names, and two give the float or int component count of a uniform type, 0
 * for any other type.
 */
#include "kite/scripting/lua/manual/LuaGLChecks.h"

#include "kite/math/CheckedSize.h"

namespace kite::lua::gl {

namespace {

// Extension values GL ES 2.0 drivers accept for images.
constexpr GLenum kBGRA = 0x80E1;
constexpr GLenum kDepthStencil = 0x84F9;
constexpr GLenum kUnsignedInt248 = 0x84FA;
constexpr GLenum kHalfFloat = 0x8D61;

// Gives the channel count for each format; 0 marks a format the size checks do not know.
int components(GLenum format) {
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
      return 3;
    case GL_RGBA:
    case kBGRA:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

// Each packed type is tied to one format, so GL_UNSIGNED_SHORT_5_6_5 with GL_RGBA gives -1;
// otherwise the result is channels times the type's size, e.g. GL_RGBA with GL_FLOAT is 16.
int64_t bytesPerPixel(GLenum format, GLenum type) {
  switch (type) {
    case GL_UNSIGNED_SHORT_5_6_5:
      return format == GL_RGB ? 2 : -1;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
      return format == GL_RGBA ? 2 : -1;
    case kUnsignedInt248:
      return format == kDepthStencil ? 4 : -1;
    default:
      break;
  }
  const int count = components(format);
  if (count == 0) return -1;
  switch (type) {
    case GL_UNSIGNED_BYTE:
      // Depth is refused as unsigned bytes.
      return format == GL_DEPTH_COMPONENT ? -1 : count;
    case GL_UNSIGNED_SHORT:
    case kHalfFloat:
      return 2 * count;
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
      return 4 * count;
    default:
      return -1;
  }
}

int64_t imageBytes(int64_t width, int64_t height, GLenum format, GLenum type,
                   const PixelStorage& storage) {
  const int64_t pixel = bytesPerPixel(format, type);
  if (pixel < 0) return kUnknownImageFormat;
  if (width <= 0 || height <= 0) return 0;
  // Every row but the last is padded to the alignment and the last is not: with no skips or row
  // length, 3 by 2 GL_RGB bytes at alignment 4 gives rows of 9 rounded to 12, so 1*12 + 3*3 = 21.
  const CheckedSize rowPixels = storage.rowLength > 0 ? storage.rowLength : width;
  const CheckedSize alignedRow = (rowPixels * pixel).roundedUpTo(storage.alignment);
  const CheckedSize bytes = (CheckedSize(storage.skipRows) + (height - 1)) * alignedRow +
                            (CheckedSize(storage.skipPixels) + width) * pixel;
  // An overflow anywhere in the checked arithmetic leaves no value, giving kImageTooLarge.
  return bytes.value().value_or(kImageTooLarge);
}

std::vector<std::string> splitExtensions(std::string_view extensions) {
  std::vector<std::string> pieces;
  size_t start = 0;
  size_t p = 0;
  // Empty input yields one empty piece, and 'a,b' yields 'a' and 'b'.
  while (p <= extensions.size()) {
    const bool end = p == extensions.size();
    if (end || extensions[p] == ' ' || extensions[p] == ',') {
      pieces.emplace_back(extensions.substr(start, p - start));
      start = p + 1;
      // The character after a separator belongs to the next piece whatever it is.
      p += 2;
      if (end) break;
      // A separator that ends the string starts no further piece.
      if (start >= extensions.size()) break;
      continue;
    }
    ++p;
  }
  return pieces;
}

int uniformFloatComponents(GLenum type) {
  switch (type) {
    case GL_FLOAT:
      return 1;
    case GL_FLOAT_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
      return 4;
    case GL_FLOAT_MAT3:
      return 9;
    case GL_FLOAT_MAT4:
      return 16;
    default:
      return 0;
  }
}

int uniformIntComponents(GLenum type) {
  switch (type) {
    case GL_INT:
      return 1;
    case GL_INT_VEC2:
      return 2;
    case GL_INT_VEC3:
      return 3;
    case GL_INT_VEC4:
      return 4;
    default:
      return 0;
  }
}

}  // namespace kite::lua::gl
