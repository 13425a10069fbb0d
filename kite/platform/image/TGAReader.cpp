/*
 * Turns a TGA file in memory into a DecodedImage. It loads the file with tgaLoadBuffer, maps its
 * type and depth to a pixel format and moves the pixel buffer out of the record. Most failures are
 * worded as "no known format", because TGA is tried after the other formats.
 */
#include <string>

#include "kite/platform/image/ImageReaders.h"
#include "kite/platform/image/TGA.h"

namespace kite {

namespace {

const char* statusText(int status) {
  switch (status) {
    case TGA_ERROR_READING_FILE:
      return "TGA pixel data cut short";
    case TGA_ERROR_INDEXED_COLOR:
      return "a colour-mapped TGA";
    case TGA_ERROR_MEMORY:
      // A short header and a refused size both arrive as TGA_ERROR_MEMORY.
      return "no known format, and no TGA header of an acceptable size";
    case TGA_ERROR_COMPRESSED_FILE:
      return "no known format, and no TGA type or depth that is read";
    default:
      return "no known format";
  }
}

// Type 10 is the run-length form of type 2 and shares its formats. Types 2 and 10 at depth 8, and
// type 3 at any depth but 8, pass tgaLoadBuffer but get NONE here.
Image::PixelFormat formatOf(const tImageTGA& tga) {
  if (tga.type == 2 || tga.type == 10) {
    switch (tga.pixelDepth) {
      case 16:
        return Image::PixelFormat::RGB5A1;
      case 24:
        return Image::PixelFormat::RGB888;
      case 32:
        return Image::PixelFormat::RGBA8888;
      default:
        return Image::PixelFormat::NONE;
    }
  }
  if (tga.type == 3 && tga.pixelDepth == 8) return Image::PixelFormat::I8;
  return Image::PixelFormat::NONE;
}

}  // namespace

bool readTGAData(const unsigned char* data, size_t length, DecodedImage& out) {
  tImageTGA* tga = tgaLoadBuffer(data, long(length));
  if (!tga) {
    out.error = "out of memory";
    return false;
  }
  bool ok = false;
  const Image::PixelFormat format = formatOf(*tga);
  if (tga->status != TGA_OK) {
    out.error = statusText(tga->status);
  } else if (format == Image::PixelFormat::NONE) {
    out.error = "TGA type " + std::to_string(tga->type) + " of depth " +
                std::to_string(tga->pixelDepth) + " has no pixel format";
  } else {
    // Ownership of the pixels moves to out.data; nulling the record's pointer next keeps
    // tgaDestroy from freeing them.
    out.data.reset(tga->imageData);
    tga->imageData = nullptr;
    out.width = tga->width;
    out.height = tga->height;
    // Equals the size tgaLoadBuffer allocated.
    out.dataLen = ssize_t(tga->width) * tga->height * tga->pixelDepth / 8;
    out.renderFormat = format;
    out.preMulti = false;
    ok = true;
  }
  tgaDestroy(tga);
  return ok;
}

}  // namespace kite
