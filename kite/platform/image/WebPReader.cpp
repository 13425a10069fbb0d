/*
 * Decodes a WebP file in memory into RGBA8888 pixels in a DecodedImage. readWebPData checks, in
 * this order, that the RIFF container is complete, that libwebp finds a bitstream header and that
 * the size is allowed. Only then does it allocate width × height × 4 bytes and have libwebp decode
 * straight into them. Any failure leaves out.error set and out.data empty.
 */
#include <webp/decode.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kite/base/ByteOrder.h"
#include "kite/platform/image/ImageLimits.h"
#include "kite/platform/image/ImageReaders.h"

namespace kite {

namespace {

const char* statusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "a WebP feature that is not decoded here";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "a corrupt WebP bitstream";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WebP data cut short";
    default:
      return "WebP decoding failed";
  }
}

// Whether the data holds the whole RIFF container it declares, every chunk included, so
// that the output is not allocated for a header whose bitstream is missing.
bool holdsWholeContainer(const unsigned char* data, size_t length) {
  if (length < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) {
    return false;
  }
  // The RIFF size counts the bytes after the first eight; 64-bit arithmetic keeps a size near 2^32
  // from wrapping.
  const uint64_t end = uint64_t(readLittleEndian32(data + 4)) + 8;
  if (end > length) return false;
  for (uint64_t at = 12; at < end;) {
    if (at + 8 > end) return false;
    const uint64_t chunk = readLittleEndian32(data + at + 4);
    // Each chunk is an 8-byte header and its payload padded to an even length, so a 5-byte payload
    // moves `at` on by 14.
    at += 8 + chunk + (chunk & 1);
    // The last chunk's padding byte may be missing: with end 25 and a 5-byte chunk at 12, `at`
    // becomes 26, and 26 - 1 ≤ 25 passes.
    if (at - (chunk & 1) > end) return false;
  }
  return true;
}

}  // namespace

bool readWebPData(const unsigned char* data, size_t length, DecodedImage& out) {
  WebPDecoderConfig config;
  // Called first, since it also checks that the headers match the linked libwebp.
  if (!WebPInitDecoderConfig(&config)) {
    out.error = "libwebp of another version";
    return false;
  }
  if (!holdsWholeContainer(data, length)) {
    out.error = "WebP data shorter than its container declares";
    return false;
  }
  if (WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK) {
    out.error = "no WebP bitstream header";
    return false;
  }
  const int width = config.input.width;
  const int height = config.input.height;
  if (!isImageSizeAllowed(width, height, 32)) {
    out.error = refusedSizeText(width, height);
    return false;
  }
  const size_t bytes = size_t(width) * height * 4;
  out.data.reset(static_cast<unsigned char*>(std::malloc(bytes)));
  if (!out.data) {
    out.error = "out of memory";
    return false;
  }
  config.output.colorspace = MODE_RGBA;
  // The decoder writes into out.data rather than allocating its own buffer; the stride and size
  // tell it the rows are packed.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.data.get();
  config.output.u.RGBA.stride = width * 4;
  config.output.u.RGBA.size = bytes;
  const VP8StatusCode status = WebPDecode(data, length, &config);
  // With is_external_memory set, out.data is not freed here; this runs whether or not decoding
  // succeeded.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    out.error = statusText(status);
    // Partly decoded pixels are dropped with the buffer.
    out.data.reset();
    return false;
  }
  out.dataLen = ssize_t(bytes);
  out.width = width;
  out.height = height;
  out.renderFormat = Image::PixelFormat::RGBA8888;
  out.preMulti = false;
  return true;
}

}  // namespace kite
