/*
 * Decodes a PNG held in memory into 8-bit samples with libpng. readPNGData checks the signature
 * and hands over to decode, which feeds libpng from a PngSource cursor and turns each libpng error
 * into a message in PngResult plus a long jump back to its setjmp. Before anything is allocated,
 * decode refuses headers beyond the image limits and headers that claim more rows than their IDAT
 * bytes could inflate to. It then sets the transforms and reads all rows into one malloc'd buffer.
 * readPNGData moves that buffer into the DecodedImage and names the pixel format from the colour
 * type libpng reports after the transforms.
 */
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kite/base/ByteOrder.h"
#include "kite/platform/image/ImageLimits.h"
#include "kite/platform/image/ImageReaders.h"

namespace kite {

namespace {

// libpng reports errors by a long jump out of its own frames, so everything between the
// setjmp below and the library calls is plain C: no object there has a destructor.

struct PngSource {
  const unsigned char* data;
  size_t size;
  // Bytes already handed to libpng. This never exceeds size, so size - offset below cannot wrap.
  size_t offset;
};

struct PngResult {
  unsigned char* pixels;  // malloc'd
  size_t length;
  int width;
  int height;
  int colourType;
  // Filled by onError or by the refusals in decode; left empty when libpng cannot even create its
  // structures.
  char error[256];
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // Each request is compared to what remains before the copy, so a truncated file raises a libpng
  // error instead of reading past the data.
  if (length > source->size - source->offset)
    png_error(png, "pngReaderCallback failed: the PNG data ends early");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

void onError(png_structp png, png_const_charp message) {
  auto* result = static_cast<PngResult*>(png_get_error_ptr(png));
  // Messages longer than 255 characters are cut, and png_longjmp then returns control to the
  // setjmp in decode.
  std::snprintf(result->error, sizeof result->error, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop decoding.
void onWarning(png_structp, png_const_charp) {}

// Deflate turns one byte into at most 1032 (a 258-byte match in two one-bit codes).
constexpr uint64_t kMaxDeflateRatio = 1032;

// The bytes of the IDAT chunks that lie within the data.
uint64_t compressedImageBytes(const unsigned char* data, size_t length) {
  uint64_t total = 0;
  // After the 8-byte signature each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte
  // CRC, hence the step of length + 12.
  for (size_t at = 8; at + 8 <= length;) {
    const uint64_t chunk = readBigEndian32(data + at);
    const uint64_t available = length - at - 8;
    // An IDAT cut off by the end of the data counts only the bytes present. The walk stops at the
    // first chunk whose data and CRC do not fit: with 100 bytes, a chunk at 8 claiming 90 bytes
    // has 84 available and ends the walk.
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) total += std::min(chunk, available);
    if (chunk + 4 > available) break;
    at += size_t(chunk) + 12;
  }
  return total;
}

// The filtered rows' bytes an image of this header needs at the least (non-interlaced).
uint64_t filteredImageBytes(png_uint_32 width, png_uint_32 height, int bitDepth, int colourType) {
  int channels = 1;
  if (colourType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  // One filter byte per row plus the row's samples packed into whole bytes; a palette or grey
  // pixel counts as one channel. For example, 3 RGB pixels at depth 8 give 72 bits, so each row is
  // 1 + 9 = 10 bytes.
  const uint64_t rowBits = uint64_t(width) * uint64_t(channels) * uint64_t(bitDepth);
  return uint64_t(height) * (1 + (rowBits + 7) / 8);
}

bool decode(const unsigned char* data, size_t length, PngResult* result) {
  PngSource source = {data, length, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, result, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // These are volatile so that, after a long jump, the handler sees the stored values and can free
  // whatever was allocated.
  unsigned char* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  // Every png_error from here on lands here, including those raised by readFromMemory, the row
  // check and the allocation check.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::free(rows);
    return false;
  }
  png_set_read_fn(png, &source, readFromMemory);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const int colourType = png_get_color_type(png, info);
  // 32 bits is the widest pixel the transforms below can produce (RGBA at 8 bits), so this check
  // also bounds the buffer allocated later.
  if (!isImageSizeAllowed(width, height, 32)) {
    std::snprintf(result->error, sizeof result->error,
                  "a size of %u x %u, zero or above the image limits", unsigned(width),
                  unsigned(height));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // The image data must be able to inflate to the rows the header claims before they are
  // allocated.
  if (filteredImageBytes(width, height, bitDepth, colourType) >
      kMaxDeflateRatio * compressedImageBytes(data, length)) {
    // For example, a 1000 x 1000 RGB image at depth 8 needs 3001000 filtered bytes, so it is
    // refused with fewer than 2908 bytes of IDAT data.
    std::snprintf(result->error, sizeof result->error,
                  "%u x %u pixels, more than its image data can hold", unsigned(width),
                  unsigned(height));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Together these transforms leave every sample 8 bits wide: palettes become RGB, low-depth grey
  // grows to 8 bits, a transparency chunk becomes an alpha channel, and 16-bit samples are cut.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (bitDepth < 8) png_set_packing(png);
  // Makes png_read_image run every interlace pass into the same rows.
  png_set_interlace_handling(png);
  // Applies the transforms to info, so the row bytes and colour type read next describe the
  // output.
  png_read_update_info(png, info);

  const size_t rowBytes = png_get_rowbytes(png, info);
  // With 8-bit samples a row holds at most 4 bytes per pixel. Together with the earlier 32-bit
  // size check, this keeps rowBytes × height within kMaxImageBytes.
  if (rowBytes == 0 || rowBytes > size_t(width) * 4) png_error(png, "unexpected row length");
  pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  // Raised through onError, so the handler above frees whichever buffer did succeed.
  if (!pixels || !rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + rowBytes * y;
  png_read_image(png, rows);

  result->pixels = pixels;
  result->length = rowBytes * height;
  result->width = int(width);
  result->height = int(height);
  // Read after the transforms: a palette image reports RGB, or RGB_ALPHA when it has a
  // transparency chunk, and grey with such a chunk reports GRAY_ALPHA.
  result->colourType = png_get_color_type(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  // The row pointers were needed only by png_read_image; the pixels pass to the caller.
  std::free(rows);
  return true;
}

}  // namespace

bool readPNGData(const unsigned char* data, size_t length, DecodedImage& out) {
  if (length < 8 || png_sig_cmp(data, 0, 8) != 0) {
    out.error = "no PNG signature";
    return false;
  }
  PngResult result{};
  if (!decode(data, length, &result)) {
    // An empty message means decode failed before libpng's structures existed.
    out.error = result.error[0] ? result.error : "libpng could not start";
    return false;
  }
  out.data.reset(result.pixels);
  out.dataLen = ssize_t(result.length);
  out.width = result.width;
  out.height = result.height;
  switch (result.colourType) {
    case PNG_COLOR_TYPE_GRAY:
      out.renderFormat = Image::PixelFormat::I8;
      break;
    case PNG_COLOR_TYPE_RGB:
      out.renderFormat = Image::PixelFormat::RGB888;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      out.renderFormat = Image::PixelFormat::AI88;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      out.renderFormat = Image::PixelFormat::RGBA8888;
      break;
    default:
      break;
  }
  out.preMulti = false;
  return true;
}

}  // namespace kite
