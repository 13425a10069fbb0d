#include <stdio.h>  // jpeglib.h needs FILE declared first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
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
  int damage;  // the code of the first warning that the data is cut short or corrupt, or 0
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

// The library pads data that ends early and skips data it cannot read, and only warns;
// for us either means the picture is not all there.
bool isDamageWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:           // premature end of the file
    case JWRN_HIT_MARKER:         // premature end of a data segment
    case JWRN_HUFF_BAD_CODE:      // corrupt data: a bad Huffman code
    case JWRN_ARITH_BAD_CODE:     // corrupt data: a bad arithmetic code
    case JWRN_MUST_RESYNC:        // corrupt data: a marker other than the restart expected
    case JWRN_EXTRANEOUS_DATA:    // corrupt data: bytes before a marker
    case JWRN_BOGUS_PROGRESSION:  // an inconsistent progression sequence
    case JWRN_NOT_SEQUENTIAL:     // scan parameters a sequential file cannot have
      return true;
    default:
      return false;
  }
}

// Warnings are not printed; the first one about damage is remembered.
void onMessage(j_common_ptr cinfo, int level) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (level < 0 && manager->damage == 0 && isDamageWarning(cinfo->err->msg_code)) {
    manager->damage = cinfo->err->msg_code;
  }
}

// Every 8 x 8 block of every component costs a Huffman-coded file at least one bit (its
// DC code) in the first scan that covers it, so a header whose blocks need more bytes
// than the whole file has is lying. Arithmetic coding can spend less than a bit on a
// block, so those files are only held to the damage warnings while they decode.
bool dataCanHoldBlocks(const jpeg_decompress_struct& cinfo, size_t length) {
  if (cinfo.arith_code) return true;
  uint64_t blocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& component = cinfo.comp_info[i];
    blocks += uint64_t(component.width_in_blocks) * component.height_in_blocks;
  }
  return (blocks + 7) / 8 <= length;
}

constexpr size_t kFirstOutputBytes = 1 << 20;

bool decode(const unsigned char* data, size_t length, JpegResult* result) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager manager;
  cinfo.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = onErrorExit;
  manager.base.emit_message = onMessage;
  manager.damage = 0;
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
  if (manager.damage) ERREXIT(&cinfo, manager.damage);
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
  if (!dataCanHoldBlocks(cinfo, length)) {
    std::snprintf(result->error, sizeof result->error,
                  "a size of %u x %u that %zu bytes of JPEG data cannot hold",
                  unsigned(cinfo.output_width), unsigned(cinfo.output_height), length);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Progressive images keep every coefficient in memory; bound that too.
  cinfo.mem->max_memory_to_use = long(kMaxImageBytes);
  jpeg_start_decompress(&cinfo);
  if (manager.damage) ERREXIT(&cinfo, manager.damage);

  // The buffer grows with the rows decoded, and decoding stops at the first sign of damage,
  // so data that ends early never gets the whole picture's memory.
  const size_t rowBytes = size_t(cinfo.output_width) * cinfo.output_components;
  const size_t totalBytes = rowBytes * cinfo.output_height;
  size_t capacity = std::min(totalBytes, std::max(kFirstOutputBytes, rowBytes));
  pixels = static_cast<unsigned char*>(std::malloc(capacity));
  if (!pixels) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    const size_t offset = rowBytes * cinfo.output_scanline;
    if (offset + rowBytes > capacity) {
      const size_t grown = std::min(totalBytes, capacity * 2);
      auto* bigger = static_cast<unsigned char*>(std::realloc(pixels, grown));
      if (!bigger) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 1);
      pixels = bigger;
      capacity = grown;
    }
    JSAMPROW row = pixels + offset;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (manager.damage) ERREXIT(&cinfo, manager.damage);
  }
  jpeg_finish_decompress(&cinfo);
  if (manager.damage) ERREXIT(&cinfo, manager.damage);

  result->pixels = pixels;
  result->length = totalBytes;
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
