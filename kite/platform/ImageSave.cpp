// Image::saveToFile: PNG through libpng, JPEG through libjpeg, encoded in memory and then
// written atomically.
#include <png.h>

#include <cstdio>  // before jpeglib.h, which needs FILE and size_t
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/Image.h"
#include "kite/platform/linux/AtomicFile.h"

namespace kite {

namespace {

// Rows of 8-bit RGB or RGBA pixels, top row first, ready for an encoder.
struct EncoderInput {
  // Either points at the caller's pixel data or at `converted`, so it is valid only while both the
  // source image and this struct are alive and `converted` is not resized.
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;
  // Filled only when alpha must be dropped or un-premultiplied; otherwise left empty.
  std::vector<unsigned char> converted;
};

// The image's pixels as `channels` (3 or 4) bytes per pixel: alpha dropped for 3, and
// premultiplied colour restored to straight colour for 4, as PNG stores it.
void prepareInput(const unsigned char* data, int width, int height, bool hasAlpha, bool preMulti,
                  int channels, EncoderInput& input) {
  input.width = width;
  input.height = height;
  input.channels = channels;
  // The width and height are widened before multiplying so that large images do not overflow int.
  const size_t pixelCount = size_t(width) * size_t(height);
  // An image with alpha holds 4 bytes per pixel, so the first three bytes of each are copied. An
  // RGB image asked for 3 channels falls through to the plain-pointer case below.
  if (channels == 3 && hasAlpha) {
    input.converted.resize(pixelCount * 3);
    for (size_t i = 0; i < pixelCount; ++i) {
      std::memcpy(&input.converted[i * 3], &data[i * 4], 3);
    }
    input.pixels = input.converted.data();
  } else if (channels == 4 && preMulti) {
    // Alpha 0 is skipped to avoid dividing by zero. Alpha 255 is skipped because the division
    // would give the same value back.
    input.converted.assign(data, data + pixelCount * 4);
    for (size_t i = 0; i < pixelCount; ++i) {
      unsigned char* pixel = &input.converted[i * 4];
      const unsigned alpha = pixel[3];
      if (alpha == 0 || alpha == 255) continue;
      for (int c = 0; c < 3; ++c) {
        // Rounds to the nearest value, e.g. colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        // std::min catches colour above alpha, e.g. 200 at alpha 100 gives 510, which is clamped
        // to 255.
        pixel[c] =
            static_cast<unsigned char>(std::min(255u, (pixel[c] * 255u + alpha / 2) / alpha));
      }
    }
    input.pixels = input.converted.data();
  } else {
    // The layout already matches: 4 channels of straight RGBA, or 3 channels from an image without
    // alpha.
    input.pixels = data;
  }
}

bool encodePng(const EncoderInput& input, std::vector<unsigned char>& out) {
  // Without custom handlers, libpng reports errors by longjmp to the buffer set up below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Any libpng error after this point returns here, and both structs are freed. `out` may then
  // hold part of a stream, which callers drop on false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // The stream is appended to `out` through the io pointer, and no flush function is needed for a
  // vector.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep bytes, png_size_t length) {
        auto* buffer = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
        buffer->insert(buffer->end(), bytes, bytes + length);
      },
      nullptr);
  // Uses 8 bits per channel, no interlacing, and RGBA or RGB depending on the prepared channel
  // count.
  png_set_IHDR(png, info, png_uint_32(input.width), png_uint_32(input.height), 8,
               input.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = size_t(input.width) * size_t(input.channels);
  for (int y = 0; y < input.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(input.pixels + rowBytes * size_t(y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// `base` must stay the first member, because the error handler casts `cinfo.err` back to this
// struct to reach `jump`.
struct JpegWriterErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

bool encodeJpeg(const EncoderInput& input, std::vector<unsigned char>& out) {
  jpeg_compress_struct cinfo;
  JpegWriterErrors error;
  cinfo.err = jpeg_std_error(&error.base);
  // Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp
  // below.
  error.base.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegWriterErrors*>(common->err)->jump, 1);
  };
  // Silences libjpeg's warnings and trace messages.
  error.base.output_message = [](j_common_ptr) {};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Runs on any libjpeg error: it frees the compressor and whatever memory destination buffer
  // exists so far (`buffer` starts null).
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates and grows `buffer` itself and stores the final byte count in `size` when
  // compression finishes.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(input.width);
  cinfo.image_height = JDIMENSION(input.height);
  // Always three components, because callers prepare JPEG input as RGB.
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  // Best quality keeps the colour at full resolution too.
  for (int i = 0; i < cinfo.num_components; ++i) {
    // Setting 1 × 1 sampling on every component stores chroma at full resolution (no subsampling).
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const size_t rowBytes = size_t(input.width) * 3;
  // jpeg_write_scanlines advances next_scanline, which ends the loop after the last row.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(input.pixels + rowBytes * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The libjpeg buffer is copied out and then freed, so `out` owns its own bytes.
  out.assign(buffer, buffer + size);
  std::free(buffer);
  return true;
}

}  // namespace

bool Image::saveToFile(const std::string& filename, bool isToRGB) {
  FileUtils* files = FileUtils::getInstance();
  // A missing FileUtils instance gives an empty path, which is refused.
  const std::string path = files ? files->writablePathFor(filename) : std::string();
  if (path.empty()) return false;
  // ".png" anywhere in the name picks PNG, e.g. "shot.png.bak". Every other name is written as
  // JPEG.
  if (filename.find(".png") != std::string::npos) return saveImageToPNG(path, isToRGB);
  return saveImageToJPG(path);
}

bool Image::saveImageToPNG(const std::string& filePath, bool isToRGB) {
  // Only 8-bit RGBA8888 or RGB888 data can be handed to prepareInput.
  if (!_data || _width <= 0 || _height <= 0 ||
      (_renderFormat != PixelFormat::RGBA8888 && _renderFormat != PixelFormat::RGB888)) {
    kite::log("cannot save %s: the image holds no 8-bit RGB or RGBA pixels",
              kite::loggedText(filePath).c_str());
    return false;
  }
  // Four channels only when the image has alpha and the caller did not ask for RGB.
  const int channels = (hasAlpha() && !isToRGB) ? 4 : 3;
  EncoderInput input;
  prepareInput(_data, _width, _height, hasAlpha(), _preMulti, channels, input);
  std::vector<unsigned char> encoded;
  if (!encodePng(input, encoded)) {
    kite::log("cannot encode %s as PNG", kite::loggedText(filePath).c_str());
    return false;
  }
  // The file is written only after encoding has fully succeeded.
  return writeFileAtomically(filePath, encoded.data(), encoded.size());
}

bool Image::saveImageToJPG(const std::string& filePath) {
  if (!_data || _width <= 0 || _height <= 0 ||
      (_renderFormat != PixelFormat::RGBA8888 && _renderFormat != PixelFormat::RGB888)) {
    kite::log("cannot save %s: the image holds no 8-bit RGB or RGBA pixels",
              kite::loggedText(filePath).c_str());
    return false;
  }
  EncoderInput input;
  // JPEG has no alpha, so three channels are always requested and any alpha is dropped.
  prepareInput(_data, _width, _height, hasAlpha(), _preMulti, 3, input);
  std::vector<unsigned char> encoded;
  if (!encodeJpeg(input, encoded)) {
    kite::log("cannot encode %s as JPEG", kite::loggedText(filePath).c_str());
    return false;
  }
  return writeFileAtomically(filePath, encoded.data(), encoded.size());
}

}  // namespace kite
