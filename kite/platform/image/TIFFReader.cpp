#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kite/base/ByteOrder.h"
#include "kite/platform/image/ImageLimits.h"
#include "kite/platform/image/ImageReaders.h"

namespace kite {

namespace {

// The file in memory, read through libtiff's client stream.
struct TiffSource {
  const unsigned char* data;
  toff_t size;
  toff_t offset;
  char error[256];
};

tmsize_t readStream(thandle_t handle, void* out, tmsize_t length) {
  auto* source = static_cast<TiffSource*>(handle);
  if (length <= 0 || source->offset >= source->size) return 0;
  const toff_t count = std::min<toff_t>(toff_t(length), source->size - source->offset);
  std::memcpy(out, source->data + source->offset, count);
  source->offset += count;
  return tmsize_t(count);
}

tmsize_t writeStream(thandle_t, void*, tmsize_t) { return 0; }

// Any position from the start to the end of the data; anything else fails with -1.
toff_t seekStream(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  const auto distance = static_cast<int64_t>(offset);
  int64_t target = 0;
  switch (whence) {
    case SEEK_SET:
      target = distance;
      break;
    case SEEK_CUR:
      target = int64_t(source->offset) + distance;
      break;
    case SEEK_END:
      target = int64_t(source->size) + distance;
      break;
    default:
      return toff_t(-1);
  }
  if (target < 0 || toff_t(target) > source->size) return toff_t(-1);
  source->offset = toff_t(target);
  return source->offset;
}

int closeStream(thandle_t) { return 0; }

toff_t streamSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

int mapStream(thandle_t, void**, toff_t*) { return 0; }

void unmapStream(thandle_t, void*, toff_t) {}

// Keeps the first error for the log line; warnings are dropped.
int onError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  auto* source = static_cast<TiffSource*>(userData);
  if (source->error[0] == '\0') {
    const int used =
        std::snprintf(source->error, sizeof source->error, "%s: ", module ? module : "libtiff");
    if (used > 0 && size_t(used) < sizeof source->error) {
      std::vsnprintf(source->error + used, sizeof source->error - used, format, args);
    }
  }
  return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The width and height the first directory of a classic TIFF file claims, read before
// libtiff sizes its strip tables from them; false when the file does not state both inline.
bool claimedTiffSize(const unsigned char* data, size_t length, uint32_t* width, uint32_t* height) {
  if (length < 8) return false;
  const bool little = data[0] == 'I';
  auto read16 = [&](size_t at) {
    return little ? uint16_t(data[at] | data[at + 1] << 8) : readBigEndian16(data + at);
  };
  auto read32 = [&](size_t at) {
    return little ? readLittleEndian32(data + at) : readBigEndian32(data + at);
  };
  if (read16(2) != 42) return false;
  const size_t directory = read32(4);
  if (directory > length - 2) return false;
  const size_t entries = read16(directory);
  bool haveWidth = false, haveHeight = false;
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + i * 12;
    if (entry + 12 > length) break;
    const uint16_t tag = read16(entry);
    const uint16_t type = read16(entry + 2);
    if ((tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) || read32(entry + 4) != 1) {
      continue;
    }
    uint32_t value;
    if (type == TIFF_SHORT) {
      value = read16(entry + 8);
    } else if (type == TIFF_LONG) {
      value = read32(entry + 8);
    } else {
      continue;
    }
    if (tag == TIFFTAG_IMAGEWIDTH) {
      *width = value;
      haveWidth = true;
    } else {
      *height = value;
      haveHeight = true;
    }
  }
  return haveWidth && haveHeight;
}

// How many times its stored size a strip or tile of this compression can decode to at the
// most, or 0 when no bound is known (the data must then only hold every strip it declares).
uint64_t maxExpansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;  // two bytes for a run of 128
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;  // a 258-byte match in two one-bit codes
    case COMPRESSION_LZW:
      return 2731;  // a 12-bit code for a string of up to 4096 bytes
    default:
      return 0;
  }
}

// Before the raster is allocated: every strip (or tile) the directory declares lies in the
// data, and together they can decode to the samples the image claims. Null when they can,
// else the reason.
const char* unprovenRaster(TIFF* tiff, toff_t length, uint32_t width, uint32_t height) {
  const bool tiled = TIFFIsTiled(tiff);
  const uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t* offsets = nullptr;
  uint64_t* sizes = nullptr;
  if (count == 0 ||
      !TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) ||
      !offsets || !sizes) {
    return "no strips or tiles";
  }
  uint64_t stored = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (offsets[i] > length || sizes[i] > length - offsets[i]) {
      return "a strip or tile beyond the end of the data";
    }
    stored += sizes[i];
  }
  uint16_t compression = COMPRESSION_NONE, bitsPerSample = 1, samplesPerPixel = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  const uint64_t rowBits = uint64_t(width) * samplesPerPixel * bitsPerSample;
  // Rows are whole bytes; separate planes only add to this.
  const uint64_t needed = uint64_t(height) * ((rowBits + 7) / 8);
  const uint64_t ratio = maxExpansion(compression);
  if (ratio != 0 && needed > ratio * stored) return "less image data than its size needs";
  return nullptr;
}

}  // namespace

bool readTIFFData(const unsigned char* data, size_t length, DecodedImage& out) {
  uint32_t claimedWidth = 0, claimedHeight = 0;
  if (claimedTiffSize(data, length, &claimedWidth, &claimedHeight) &&
      !isImageSizeAllowed(claimedWidth, claimedHeight, 32)) {
    out.error = refusedSizeText(claimedWidth, claimedHeight);
    return false;
  }
  TiffSource source{data, toff_t(length), 0, {}};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) {
    out.error = "out of memory";
    return false;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImageBytes));
  TIFF* tiff = TIFFClientOpenExt("file.tif", "r", &source, readStream, writeStream, seekStream,
                                 closeStream, streamSize, mapStream, unmapStream, options);
  TIFFOpenOptionsFree(options);
  if (!tiff) {
    out.error = source.error[0] ? source.error : "not a readable TIFF stream";
    return false;
  }

  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  bool ok = false;
  const char* unproven = nullptr;
  if (!isImageSizeAllowed(width, height, 32)) {
    out.error = refusedSizeText(width, height);
  } else if ((unproven = unprovenRaster(tiff, toff_t(length), width, height))) {
    out.error = unproven;
  } else {
    const size_t bytes = size_t(width) * height * 4;
    out.data.reset(static_cast<unsigned char*>(std::malloc(bytes)));
    if (!out.data) {
      out.error = "out of memory";
    } else if (!TIFFReadRGBAImageOriented(tiff, width, height,
                                          reinterpret_cast<uint32_t*>(out.data.get()),
                                          ORIENTATION_TOPLEFT, 1)) {
      out.error = source.error[0] ? source.error : "the raster could not be read";
      out.data.reset();
    } else {
      out.dataLen = ssize_t(bytes);
      out.width = int(width);
      out.height = int(height);
      out.renderFormat = Image::PixelFormat::RGBA8888;
      out.preMulti = true;  // the library's RGBA output is premultiplied
      ok = true;
    }
  }
  TIFFClose(tiff);
  return ok;
}

}  // namespace kite
