/*
 * Maps each pixel format that GL can upload directly to its internal format, source format, type,
 * bits per pixel, and compressed and alpha flags, and looks formats up in that table. The table is
 * a function-local static: it is built on the first call and then shared. getPixelFormatInfo
 * returns pointers into it, so they stay valid for the rest of the program.
 */
#include "kite/platform/PixelFormat.h"

#include <GLES2/gl2ext.h>

namespace kite {

namespace {
// Fills the format and type fields of the compressed rows, which have neither.
constexpr GLenum kCompressedFormatHasNoGLEnum = 0xFFFFFFFF;
// GL_BGRA of the BGRA8888 extensions, which not every header names.
constexpr GLenum kPixelFormatGLBGRA = 0x80E1;
}  // namespace

const PixelFormatInfoMap& getPixelFormatInfoMap() {
  constexpr GLenum none = kCompressedFormatHasNoGLEnum;
  // The BGRA8888 row keeps GL_RGBA as its internal format but names BGRA as the source format.
  static const PixelFormatInfoMap table = {
      {PixelFormat::BGRA8888, {GL_RGBA, kPixelFormatGLBGRA, GL_UNSIGNED_BYTE, 32, false, true}},
      {PixelFormat::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
      {PixelFormat::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
      {PixelFormat::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
      {PixelFormat::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
      {PixelFormat::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
      {PixelFormat::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
      {PixelFormat::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
      {PixelFormat::AI88,
       {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
      {PixelFormat::PVRTC2, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, none, none, 2, true, false}},
      {PixelFormat::PVRTC2A, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, none, none, 2, true, true}},
      {PixelFormat::PVRTC4, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, none, none, 4, true, false}},
      {PixelFormat::PVRTC4A, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, none, none, 4, true, true}},
  };
  return table;
}

const PixelFormatInfo* getPixelFormatInfo(PixelFormat format) {
  const PixelFormatInfoMap& table = getPixelFormatInfoMap();
  const auto found = table.find(format);
  // Formats not in the table (NONE, AUTO, ETC, S3TC, ATC) give null.
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace kite
