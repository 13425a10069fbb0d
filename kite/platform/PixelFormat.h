#pragma once

#include <GLES2/gl2.h>

#include <map>

namespace kite {

// Layouts of decoded pixels, shared by the image readers and the textures made from them
// (Texture2D::PixelFormat and Image::PixelFormat name this type).
enum class PixelFormat : int {
  NONE = -1,
  // The default alpha pixel format for uncompressed images.
  AUTO = 0,
  BGRA8888 = 1,
  RGBA8888 = 2,
  RGB888 = 3,
  RGB565 = 4,
  A8 = 5,
  I8 = 6,
  AI88 = 7,
  RGBA4444 = 8,
  RGB5A1 = 9,
  PVRTC4 = 10,
  PVRTC4A = 11,
  PVRTC2 = 12,
  PVRTC2A = 13,
  ETC = 14,
  S3TC_DXT1 = 15,
  S3TC_DXT3 = 16,
  S3TC_DXT5 = 17,
  ATC_RGB = 18,
  ATC_EXPLICIT_ALPHA = 19,
  ATC_INTERPOLATED_ALPHA = 20,
  DEFAULT = AUTO,
};

// How a pixel format is handed to GL. Compressed formats have no format and type
// (0xFFFFFFFF).
struct PixelFormatInfo {
  GLenum internalFormat;
  GLenum format;
  GLenum type;
  int bpp;
  bool compressed;
  bool alpha;
};
using PixelFormatInfoMap = std::map<PixelFormat, const PixelFormatInfo>;

// The thirteen formats GL can take (ETC, S3TC and ATC data is decoded in software first).
// Built once; any thread.
const PixelFormatInfoMap& getPixelFormatInfoMap();
// The table row of a format, or null.
const PixelFormatInfo* getPixelFormatInfo(PixelFormat format);

// One mipmap level of pixel data: a borrowed pointer and its byte length.
struct MipmapInfo {
  unsigned char* address = nullptr;
  int len = 0;
};

}  // namespace kite
