/*
 * Reads version 2 and version 3 PVR texture containers from memory and keeps each mipmap level's
 * bytes as stored. readPVRData picks the version from the tag at offset 44. Both readers take size
 * and format from the header, run acceptFormat for the checks they share, and walk the levels with
 * levelSize and addLevel. Finally they copy the data after the header (and any metadata) into one
 * buffer, which the recorded level offsets index. Formats the GPU cannot sample are refused, not
 * decoded.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "kite/base/ByteOrder.h"
#include "kite/platform/image/ImageLimits.h"
#include "kite/platform/image/ImageReaders.h"

namespace kite {

namespace {

using PixelFormat = Image::PixelFormat;

constexpr size_t kPVRHeaderSize = 52;
constexpr uint32_t kVersion3 = 0x03525650;  // bytes 50 56 52 03
constexpr uint32_t kPremultipliedFlag = 0x02;

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool isPVRTC(PixelFormat format) {
  return format == PixelFormat::PVRTC2 || format == PixelFormat::PVRTC2A ||
         format == PixelFormat::PVRTC4 || format == PixelFormat::PVRTC4A;
}

// Version 2 stores the pixel type in the low byte of the word at offset 16. An unlisted type gives
// NONE, which acceptFormat refuses.
PixelFormat version2Format(uint32_t pixelType) {
  switch (pixelType) {
    case 0x10:
      return PixelFormat::RGBA4444;
    case 0x11:
      return PixelFormat::RGB5A1;
    case 0x12:
      return PixelFormat::RGBA8888;
    case 0x13:
      return PixelFormat::RGB565;
    case 0x15:
      return PixelFormat::RGB888;
    case 0x16:
      return PixelFormat::I8;
    case 0x17:
      return PixelFormat::AI88;
    case 0x18:
      return PixelFormat::PVRTC2A;
    case 0x19:
      return PixelFormat::PVRTC4A;
    case 0x1A:
      return PixelFormat::BGRA8888;
    case 0x1B:
      return PixelFormat::A8;
    default:
      return PixelFormat::NONE;
  }
}

// Version 3 names uncompressed formats by their channels: the letters in bytes 0-3 and
// each channel's bits in bytes 4-7.
constexpr uint64_t channels(const char (&letters)[5], uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0,
                            uint8_t b3 = 0) {
  // For example, channels("rgb\0", 5, 6, 5) puts r, g, b and 0 in bytes 0 to 3 and 5, 6, 5, 0 in
  // bytes 4 to 7, matching the 64-bit format word read little-endian from offset 8.
  uint64_t id = 0;
  for (int i = 0; i < 4; ++i) id |= uint64_t(uint8_t(letters[i])) << (8 * i);
  return id | (uint64_t(b0) << 32) | (uint64_t(b1) << 40) | (uint64_t(b2) << 48) |
         (uint64_t(b3) << 56);
}

struct Version3Format {
  uint64_t id;
  PixelFormat format;
};

// The compressed formats are small numbers whose upper 32 bits are zero. They cannot equal any
// channel id here, since each of those has a nonzero bit count in byte 4.
constexpr Version3Format kVersion3Formats[] = {
    {0, PixelFormat::PVRTC2},
    {1, PixelFormat::PVRTC2A},
    {2, PixelFormat::PVRTC4},
    {3, PixelFormat::PVRTC4A},
    {channels("bgra", 8, 8, 8, 8), PixelFormat::BGRA8888},
    {channels("rgba", 8, 8, 8, 8), PixelFormat::RGBA8888},
    {channels("rgba", 4, 4, 4, 4), PixelFormat::RGBA4444},
    {channels("rgba", 5, 5, 5, 1), PixelFormat::RGB5A1},
    {channels("rgb\0", 5, 6, 5), PixelFormat::RGB565},
    {channels("rgb\0", 8, 8, 8), PixelFormat::RGB888},
    {channels("a\0\0\0", 8), PixelFormat::A8},
    {channels("l\0\0\0", 8), PixelFormat::I8},
    {channels("la\0\0", 8, 8), PixelFormat::AI88},
};

PixelFormat version3Format(uint64_t id) {
  for (const Version3Format& entry : kVersion3Formats) {
    if (entry.id == id) return entry.format;
  }
  return PixelFormat::NONE;
}

// Bytes of one level. PVRTC levels hold at least 2 x 2 blocks; other formats hold exactly
// their pixels.
size_t levelSize(PixelFormat format, int bitsPerPixel, uint32_t width, uint32_t height) {
  // acceptFormat has already checked the size against these bits, so the product cannot overflow.
  // For example, a 4 x 4 level at 16 bits per pixel holds 32 bytes.
  if (!isPVRTC(format)) return size_t(width) * height * bitsPerPixel / 8;
  const bool twoBits = format == PixelFormat::PVRTC2 || format == PixelFormat::PVRTC2A;
  const size_t blockPixels = twoBits ? 32 : 16;
  // A PVRTC2 block covers 8 x 4 pixels and a PVRTC4 block 4 x 4, and even small levels take 2 x 2
  // blocks. So at 4 bits per pixel an 8 x 8 and a 1 x 1 PVRTC4 level both take 4 blocks of 8
  // bytes, 32 bytes.
  const size_t across = std::max<size_t>(2, width / (twoBits ? 8 : 4));
  const size_t down = std::max<size_t>(2, height / 4);
  return across * down * (blockPixels * bitsPerPixel / 8);
}

// Checks what both versions share and finds the format's bits per pixel.
bool acceptFormat(PixelFormat format, uint32_t width, uint32_t height, const TextureSupport& gpu,
                  DecodedImage& out, int& bitsPerPixel) {
  if (format == PixelFormat::NONE) return out.refuse("unknown PVR pixel format");
  if (isPVRTC(format) && !gpu.pvrtc) return out.refuse("PVRTC data, which the GPU cannot sample");
  if (format == PixelFormat::BGRA8888 && !gpu.bgra8888) {
    return out.refuse("BGRA8888 data, which the GPU cannot take");
  }
  // A format with 0 bits would give every level a size of 0, so it is refused here.
  bitsPerPixel = Image::getBitsPerPixelForFormat(format);
  if (bitsPerPixel == 0) return out.refuse("PVR pixel format without a texture format");
  // The check uses the format's own bits, so a low-bit PVRTC image may have more pixels than an
  // RGBA8888 one of the same byte limit.
  if (!isImageSizeAllowed(width, height, bitsPerPixel)) {
    return out.refuse(refusedSizeText(width, height));
  }
  return true;
}

// Records the next level if `available` bytes from `offset` hold it in full.
bool addLevel(DecodedImage& out, size_t& offset, size_t available, size_t size) {
  // No sum here can overflow. With 100 bytes available, a 32-byte level at offset 80 fails because
  // 80 > 100 - 32.
  if (size == 0 || size > available || offset > available - size) {
    return out.refuse("a mipmap level is cut short");
  }
  // Offsets count from the start of the level data, which copyData places at the start of
  // out.data. Both callers keep the count within MIPMAP_MAX.
  out.levels[out.numberOfMipmaps++] = {offset, int(size)};
  offset += size;
  return true;
}

bool copyData(DecodedImage& out, const unsigned char* from, size_t length) {
  // The copy is owned by out and released with free through FreeDeleter.
  out.data.reset(static_cast<unsigned char*>(std::malloc(length)));
  if (!out.data) return out.refuse("out of memory");
  std::memcpy(out.data.get(), from, length);
  out.dataLen = ssize_t(length);
  return true;
}

bool readVersion2(const unsigned char* data, size_t length, const TextureSupport& gpu,
                  DecodedImage& out) {
  // This version carries no premultiplied flag here, so hasPremultipliedAlpha is cleared.
  out.hasPremultipliedAlpha = false;
  uint32_t height = readLittleEndian32(data + 4);
  uint32_t width = readLittleEndian32(data + 8);
  const uint32_t pixelType = readLittleEndian32(data + 16) & 0xFF;
  const size_t levelBytes = readLittleEndian32(data + 20);
  // Both axes must be powers of two unless the GPU takes other sizes; zero is not a power of two.
  if (!gpu.npot && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
    return out.refuse("a size that is not a power of two, which the GPU needs");
  }
  const PixelFormat format = version2Format(pixelType);
  int bitsPerPixel = 0;
  if (!acceptFormat(format, width, height, gpu, out, bitsPerPixel)) return false;
  out.renderFormat = format;
  out.width = int(width);
  out.height = int(height);

  // Levels may use only the bytes that the header declares at offset 20 and that the file really
  // holds after the 52-byte header.
  const size_t available = std::min(levelBytes, length - kPVRHeaderSize);
  size_t offset = 0;
  // Levels follow one another until the declared bytes are used up. A level running past them is
  // refused by addLevel, and at most MIPMAP_MAX levels are read.
  while (offset < levelBytes && out.numberOfMipmaps < Image::MIPMAP_MAX) {
    if (!addLevel(out, offset, available, levelSize(format, bitsPerPixel, width, height))) {
      return false;
    }
    // Each level halves both axes, never below 1: 5 x 3 gives 2 x 1, then 1 x 1.
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
  }
  // A declared data length of 0 leaves the loop without a level.
  if (out.numberOfMipmaps == 0) return out.refuse("no level data");
  // Copies everything after the header, including any bytes past the declared level data.
  return copyData(out, data + kPVRHeaderSize, length - kPVRHeaderSize);
}

bool readVersion3(const unsigned char* data, size_t length, const TextureSupport& gpu,
                  DecodedImage& out) {
  if (readLittleEndian32(data) != kVersion3)
    return out.refuse("neither a version 2 nor a version 3 PVR");
  // The version 3 header holds flags at 4, the 64-bit pixel format at 8, height at 24, width at
  // 28, mipmap count at 44 and metadata length at 48.
  const uint32_t flags = readLittleEndian32(data + 4);
  const PixelFormat format = version3Format(readLittleEndian64(data + 8));
  uint32_t height = readLittleEndian32(data + 24);
  uint32_t width = readLittleEndian32(data + 28);
  const uint32_t mipmapCount = readLittleEndian32(data + 44);
  const size_t metadataLength = readLittleEndian32(data + 48);
  int bitsPerPixel = 0;
  if (!acceptFormat(format, width, height, gpu, out, bitsPerPixel)) return false;
  // Here the level count comes from the header, and every one of its levels must be present in
  // full.
  if (mipmapCount == 0 || mipmapCount > uint32_t(Image::MIPMAP_MAX)) {
    return out.refuse("a mipmap count of 0 or above 16");
  }
  // The metadata must fit after the header; its bytes are skipped, not read.
  if (metadataLength > length - kPVRHeaderSize) return out.refuse("metadata past the end");
  out.renderFormat = format;
  // Premultiplied alpha comes from bit 0x02 of the flags.
  out.preMulti = flags & kPremultipliedFlag;
  out.width = int(width);
  out.height = int(height);

  const size_t dataStart = kPVRHeaderSize + metadataLength;
  size_t offset = 0;
  for (uint32_t level = 0; level < mipmapCount; ++level) {
    // Levels start after the metadata and may use the whole rest of the file.
    if (!addLevel(out, offset, length - dataStart,
                  levelSize(format, bitsPerPixel, width, height))) {
      return false;
    }
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
  }
  return copyData(out, data + dataStart, length - dataStart);
}

}  // namespace

bool readPVRData(const unsigned char* data, size_t length, const TextureSupport& gpu,
                 DecodedImage& out) {
  // Both versions need the 52 header bytes, and version 2's tag at offset 44 lies inside them.
  if (length < kPVRHeaderSize) return out.refuse("a PVR header cut short");
  if (std::memcmp(data + 44, "PVR!", 4) == 0) return readVersion2(data, length, gpu, out);
  // Anything without the version 2 tag is tried as version 3, which checks its own magic.
  return readVersion3(data, length, gpu, out);
}

}  // namespace kite
