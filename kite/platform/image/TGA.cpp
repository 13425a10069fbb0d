/*
 * Loads TGA images of types 2, 3 and 10 (10 being run-length coded) from memory into a malloc'd
 * tImageTGA. tgaLoadBuffer drives the steps in order. tgaLoadHeader fills the record, then the
 * type, depth and size are checked, and the pixel data is proven present before imageData is
 * allocated. Next, tgaLoadImageData or tgaLoadRLEImageData fills the buffer, and tgaFlipImage
 * reverses the rows of a top-first file. Every early return leaves a status in the record with
 * imageData still null, since calloc zeroed it.
 */
#include "kite/platform/image/TGA.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "kite/base/Data.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/image/ImageLimits.h"

namespace kite {

namespace {

constexpr size_t kTGAHeaderSize = 18;

// Whole bytes per pixel: 1, 2, 3 or 4 for the depths tgaLoadBuffer accepts.
size_t bytesPerPixel(const tImageTGA* info) { return info->pixelDepth / 8; }

// Widened before multiplying so that width × height cannot overflow int.
size_t pixelCount(const tImageTGA* info) { return size_t(info->width) * size_t(info->height); }

// Bytes 0 and 2 trade places to give R, G, B; alpha, when present, stays at byte 3.
void swapRedBlue(unsigned char* pixel) { std::swap(pixel[0], pixel[2]); }

// Whether the run-length packets from byte 18 give `pixels` pixels before the data ends:
// a walk over the packet headers that reads no pixel, so that nothing is allocated for
// pixels the file does not hold.
bool rlePacketsHold(const unsigned char* buffer, size_t bufSize, size_t pixelSize, size_t pixels) {
  size_t offset = kTGAHeaderSize;
  size_t held = 0;
  while (held < pixels) {
    if (offset >= bufSize) return false;
    const unsigned char header = buffer[offset++];
    // The low seven bits hold count - 1, so 0x00 is one pixel and 0x7F is 128, and the high bit
    // marks a repeat packet. With 3-byte pixels, 0x83 covers 4 pixels in 3 bytes and 0x02 covers 3
    // pixels in 9 bytes.
    const size_t count = size_t(header & 0x7F) + 1;
    const size_t bytes = (header & 0x80) ? pixelSize : count * pixelSize;
    // Subtracting first keeps offset + bytes from overflowing; offset ≤ bufSize holds here after
    // the check above.
    if (bufSize - offset < bytes) return false;
    offset += bytes;
    // A last packet may run past `pixels`; the surplus counts as held and is never read.
    held += count;
  }
  return true;
}

}  // namespace

bool tgaLoadHeader(const unsigned char* buffer, size_t bufSize, tImageTGA* info) {
  if (bufSize < kTGAHeaderSize) return false;
  info->type = buffer[2];
  info->width = int16_t(buffer[12] | (buffer[13] << 8));
  info->height = int16_t(buffer[14] | (buffer[15] << 8));
  info->pixelDepth = buffer[16];
  info->flipped = (buffer[17] & 0x20) ? 1 : 0;
  return true;
}

bool tgaLoadImageData(const unsigned char* buffer, size_t bufSize, tImageTGA* info) {
  const size_t pixelSize = bytesPerPixel(info);
  const size_t total = pixelCount(info) * pixelSize;
  // The first test keeps the subtraction from wrapping.
  if (bufSize < kTGAHeaderSize || bufSize - kTGAHeaderSize < total) return false;
  std::memcpy(info->imageData, buffer + kTGAHeaderSize, total);
  // 8-bit and 16-bit pixels keep their stored byte order.
  if (pixelSize >= 3) {
    for (size_t i = 0; i < total; i += pixelSize) swapRedBlue(info->imageData + i);
  }
  return true;
}

bool tgaLoadRLEImageData(const unsigned char* buffer, size_t bufSize, tImageTGA* info) {
  const size_t pixelSize = bytesPerPixel(info);
  const size_t pixels = pixelCount(info);
  size_t offset = kTGAHeaderSize;
  unsigned char* out = info->imageData;
  unsigned char pixel[4] = {};
  size_t runLeft = 0;
  bool repeat = false;
  // Packets run on across row ends; only the pixel count bounds them.
  for (size_t i = 0; i < pixels; ++i, out += pixelSize) {
    bool readPixel = true;
    if (runLeft > 0) {
      --runLeft;
      // A repeat packet reuses `pixel`, already swapped, for its remaining pixels, while a raw
      // packet reads each one.
      readPixel = !repeat;
    } else {
      if (offset >= bufSize) return false;
      const unsigned char header = buffer[offset++];
      repeat = header & 0x80;
      // runLeft counts the packet's pixels after this one, which this iteration takes itself: 0x83
      // gives this pixel and three more.
      runLeft = header & 0x7F;
    }
    if (readPixel) {
      // Checked even though tgaLoadBuffer proved the packets, so the function holds on its own.
      if (bufSize - offset < pixelSize) return false;
      std::memcpy(pixel, buffer + offset, pixelSize);
      offset += pixelSize;
      if (pixelSize >= 3) swapRedBlue(pixel);
    }
    std::memcpy(out, pixel, pixelSize);
  }
  return true;
}

void tgaFlipImage(tImageTGA* info) {
  const size_t rowSize = size_t(info->width) * bytesPerPixel(info);
  auto* row = static_cast<unsigned char*>(std::malloc(rowSize));
  if (!row) {
    // imageData stays unflipped and `flipped` stays set.
    info->status = TGA_ERROR_MEMORY;
    return;
  }
  // Row y swaps with row height - 1 - y: for height 5, rows 0↔4 and 1↔3 swap and row 2 stays.
  for (int y = 0; y < info->height / 2; ++y) {
    unsigned char* top = info->imageData + size_t(y) * rowSize;
    unsigned char* bottom = info->imageData + size_t(info->height - 1 - y) * rowSize;
    std::memcpy(row, top, rowSize);
    std::memcpy(top, bottom, rowSize);
    std::memcpy(bottom, row, rowSize);
  }
  std::free(row);
  info->flipped = 0;
}

tImageTGA* tgaLoadBuffer(const unsigned char* buffer, long size) {
  if (!buffer) return nullptr;
  auto* info = static_cast<tImageTGA*>(std::calloc(1, sizeof(tImageTGA)));
  if (!info) return nullptr;
  // A zero or negative size becomes 0, which the header check then refuses.
  const size_t bufSize = size > 0 ? size_t(size) : 0;

  if (!tgaLoadHeader(buffer, bufSize, info)) {
    // A buffer shorter than the 18-byte header is reported as TGA_ERROR_MEMORY.
    info->status = TGA_ERROR_MEMORY;
    return info;
  }
  if (info->type == 1) {
    info->status = TGA_ERROR_INDEXED_COLOR;
    return info;
  }
  const int depth = info->pixelDepth;
  if ((info->type != 2 && info->type != 3 && info->type != 10) ||
      (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
    // Unknown types and depths share TGA_ERROR_COMPRESSED_FILE.
    info->status = TGA_ERROR_COMPRESSED_FILE;
    return info;
  }
  if (!isImageSizeAllowed(info->width, info->height, depth)) {
    info->status = TGA_ERROR_MEMORY;
    return info;
  }
  // The pixels must be in the file before their buffer is made.
  const size_t pixelSize = bytesPerPixel(info);
  const bool held = info->type == 10 ? rlePacketsHold(buffer, bufSize, pixelSize, pixelCount(info))
                                     : bufSize - kTGAHeaderSize >= pixelCount(info) * pixelSize;
  if (!held) {
    info->status = TGA_ERROR_READING_FILE;
    return info;
  }
  // Depth 8 gives width × height bytes and depth 32 four times that, the amount the loaders write.
  info->imageData = static_cast<unsigned char*>(std::malloc(pixelCount(info) * depth / 8));
  if (!info->imageData) {
    info->status = TGA_ERROR_MEMORY;
    return info;
  }

  const bool loaded = info->type == 10 ? tgaLoadRLEImageData(buffer, bufSize, info)
                                       : tgaLoadImageData(buffer, bufSize, info);
  if (!loaded) {
    info->status = TGA_ERROR_READING_FILE;
    return info;
  }
  // Set before the flip, so a flip that gets no row buffer overwrites it with TGA_ERROR_MEMORY.
  info->status = TGA_OK;
  if (info->flipped) tgaFlipImage(info);
  return info;
}

tImageTGA* tgaLoad(const char* filename) {
  // tgaLoadBuffer copies the pixels into its own allocation, so `data` may go when this returns.
  const Data data = FileUtils::getInstance()->getDataFromFile(filename);
  if (data.isNull()) return nullptr;
  return tgaLoadBuffer(data.getBytes(), long(data.getSize()));
}

void tgaDestroy(tImageTGA* info) {
  if (!info) return;
  std::free(info->imageData);
  std::free(info);
}

}  // namespace kite
