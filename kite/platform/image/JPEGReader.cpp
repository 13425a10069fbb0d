#include <stdio.h>  // jpeglib.h needs FILE declared first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>

#include "kite/platform/image/ImageLimits.h"
#include "kite/platform/image/ImageReaders.h"

namespace kite {

namespace {

// libjpeg reports errors through its error manager's exit handler, which long-jumps back
// here, so everything between the setjmp below and the library calls is plain C: no
// object there has a destructor.

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool dataEnded;  // the source ran out and the library padded the stream
};

struct JpegResult {
  unsigned char* pixels;  // malloc'd
  size_t length;
  int width;
  int height;
  bool grey;
  char error[JMSG_LENGTH_MAX];
};

void onErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

// Warnings are not printed; running out of data is remembered.
void onMessage(j_common_ptr cinfo, int level) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) manager->dataEnded = true;
}

bool decode(const unsigned char* data, size_t length, JpegResult* result) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager manager;
  cinfo.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = onErrorExit;
  manager.base.emit_message = onMessage;
  manager.dataEnded = false;
  unsigned char* volatile pixels = nullptr;
  if (setjmp(manager.jump)) {
    (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), result->error);
    jpeg_destroy_decompress(&cinfo);
    std::free(pixels);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
  jpeg_read_header(&cinfo, TRUE);
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_calc_output_dimensions(&cinfo);
  if (!isImageSizeAllowed(cinfo.output_width, cinfo.output_height,
                          int64_t(cinfo.output_components) * 8)) {
    std::snprintf(result->error, sizeof result->error,
                  "a size of %u x %u, zero or above the image limits", unsigned(cinfo.output_width),
                  unsigned(cinfo.output_height));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Progressive images keep every coefficient in memory; bound that too.
  cinfo.mem->max_memory_to_use = long(kMaxImageBytes);
  jpeg_start_decompress(&cinfo);

  const size_t rowBytes = size_t(cinfo.output_width) * cinfo.output_components;
  pixels = static_cast<unsigned char*>(std::malloc(rowBytes * cinfo.output_height));
  if (!pixels) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (manager.dataEnded) ERREXIT(&cinfo, JWRN_JPEG_EOF);

  result->pixels = pixels;
  result->length = rowBytes * cinfo.output_height;
  result->width = int(cinfo.output_width);
  result->height = int(cinfo.output_height);
  result->grey = grey;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool readJPEGData(const unsigned char* data, size_t length, DecodedImage& out) {
  JpegResult result{};
  if (!decode(data, length, &result)) {
    out.error = result.error;
    return false;
  }
  out.data.reset(result.pixels);
  out.dataLen = ssize_t(result.length);
  out.width = result.width;
  out.height = result.height;
  out.renderFormat = result.grey ? Image::PixelFormat::I8 : Image::PixelFormat::RGB888;
  out.preMulti = false;
  return true;
}

}  // namespace kite
