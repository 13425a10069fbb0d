#include <webp/decode.h>

#include <string>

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

}  // namespace

bool readWebPData(const unsigned char* data, size_t length, DecodedImage& out) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    out.error = "libwebp of another version";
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
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.data.get();
  config.output.u.RGBA.stride = width * 4;
  config.output.u.RGBA.size = bytes;
  const VP8StatusCode status = WebPDecode(data, length, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    out.error = statusText(status);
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
