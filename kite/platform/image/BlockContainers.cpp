// The containers of 4 x 4 block formats: PKM (ETC1), DDS (S3TC) and KTX (ATITC).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "kite/base/ByteOrder.h"
#include "kite/platform/image/ATITC.h"
#include "kite/platform/image/ETC1.h"
#include "kite/platform/image/ImageLimits.h"
#include "kite/platform/image/ImageReaders.h"
#include "kite/platform/image/S3TC.h"

namespace kite {

namespace {

using PixelFormat = Image::PixelFormat;

// The 4-byte "DDS " magic plus the fixed header come before the first level.
constexpr size_t kDDSHeaderSize = 128;
constexpr size_t kKTXHeaderSize = 64;
// In KTX each level is preceded by a 4-byte image size.
constexpr size_t kKTXLevelSizeField = 4;

// Replaces any buffer `out` already held. dataLen is set even when allocation fails, so callers
// must check the returned pointer.
unsigned char* allocate(DecodedImage& out, size_t length, bool zeroed) {
  out.data.reset(
      static_cast<unsigned char*>(zeroed ? std::calloc(1, length) : std::malloc(length)));
  out.dataLen = ssize_t(length);
  return out.data.get();
}

// This wrapper and decodeATITC give both decoders one signature for BlockFormat::decode, turning
// the int flag back into each decoder's enum.
void decodeS3TC(const unsigned char* blocks, unsigned char* rgba, int width, int height, int flag) {
  s3tc_decode(blocks, rgba, width, height, S3TCDecodeFlag(flag));
}

void decodeATITC(const unsigned char* blocks, unsigned char* rgba, int width, int height,
                 int flag) {
  atitc_decode(blocks, rgba, width, height, ATITCDecodeFlag(flag));
}

// A block format as a container names it.
struct BlockFormat {
  size_t blockSize;  // bytes per 4 x 4 block
  PixelFormat compressedFormat;
  void (*decode)(const unsigned char*, unsigned char*, int, int, int);
  int decodeFlag;
};

// The level chain of a DDS or KTX file.
struct BlockLevels {
  const unsigned char* blocks;  // the first level's blocks
  size_t available;             // bytes from there to the end of the file
  // 0 for DDS, whose levels are packed back to back. For KTX it is the size field in front of each
  // later level.
  size_t gap;                   // bytes between one level and the next
  uint32_t width;
  uint32_t height;
  uint32_t count;
};

// Walks the levels from the full size down (a level of w x h has w and h raised to at
// least 1), keeping the blocks when the GPU samples them and decoding them to RGBA8888
// otherwise.
bool readBlockLevels(const BlockLevels& in, const BlockFormat& format, bool keepCompressed,
                     DecodedImage& out) {
  // A 4 × 4 block has 16 pixels, so 8-byte blocks are 4 bits per pixel and 16-byte blocks are 8.
  // Decoded output is RGBA8888, or 32 bits.
  const int bitsPerPixel = keepCompressed ? int(format.blockSize / 2) : 32;
  if (!isImageSizeAllowed(in.width, in.height, bitsPerPixel)) {
    return out.refuse(refusedSizeText(in.width, in.height));
  }
  // A count of 0 is read as one level.
  const uint32_t count = std::max(in.count, 1u);
  // Also keeps the walk within `walked`, which has MIPMAP_MAX entries.
  if (count > uint32_t(Image::MIPMAP_MAX)) return out.refuse("a mipmap count above 16");

  struct Walked {
    size_t encodedOffset, encodedSize, decodedOffset;
    int width, height;
  } walked[Image::MIPMAP_MAX];
  int levels = 0;
  size_t encodedOffset = 0, decodedOffset = 0;
  uint32_t width = in.width, height = in.height;
  // Stops early once both dimensions halve to 0. For example, 8 × 2 with count 5 gives 8 × 2, 4 ×
  // 1, 2 × 1, 1 × 1: four levels.
  for (; levels < int(count) && (width || height); ++levels) {
    const uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
    // Levels are padded to whole blocks, e.g. 5 × 3 with 8-byte blocks gives 2 × 1 × 8 = 16 bytes.
    const size_t encodedSize = size_t((w + 3) / 4) * ((h + 3) / 4) * format.blockSize;
    // The offset is compared first so that the subtraction cannot wrap.
    if (encodedOffset > in.available || in.available - encodedOffset < encodedSize) {
      return out.refuse("a mipmap level is cut short");
    }
    walked[levels] = {encodedOffset, encodedSize, decodedOffset, int(w), int(h)};
    encodedOffset += encodedSize + in.gap;
    // Decoded levels are not block-padded: w × h × 4 bytes each.
    decodedOffset += size_t(w) * h * 4;
    width /= 2;
    height /= 2;
  }

  out.width = int(in.width);
  out.height = int(in.height);
  out.numberOfMipmaps = levels;
  if (keepCompressed) {
    // Copies everything from the first level to the end of the file, including KTX size fields.
    // The level entries give offsets into this copy.
    unsigned char* data = allocate(out, in.available, false);
    if (!data) return out.refuse("out of memory");
    std::memcpy(data, in.blocks, in.available);
    out.renderFormat = format.compressedFormat;
    for (int i = 0; i < levels; ++i) {
      out.levels[i] = {walked[i].encodedOffset, int(walked[i].encodedSize)};
    }
    return true;
  }

  // The limit applies to all decoded levels together, not just the first.
  if (decodedOffset > size_t(kMaxImageBytes)) return out.refuse("levels above the image limits");
  // Zeroed allocation, so any byte the decoder does not write is 0.
  unsigned char* data = allocate(out, decodedOffset, true);
  if (!data) return out.refuse("out of memory");
  out.renderFormat = PixelFormat::RGBA8888;
  for (int i = 0; i < levels; ++i) {
    const Walked& level = walked[i];
    format.decode(in.blocks + level.encodedOffset, data + level.decodedOffset, level.width,
                  level.height, format.decodeFlag);
    out.levels[i] = {level.decodedOffset, level.width * level.height * 4};
  }
  return true;
}

}  // namespace

bool readPKMData(const unsigned char* data, size_t length, DecodedImage& out) {
  // The header check must come first, because the width and height are read from it.
  if (length < ETC_PKM_HEADER_SIZE || !etc1_pkm_is_valid(data)) {
    return out.refuse("not an ETC1 PKM file");
  }
  const uint32_t width = etc1_pkm_get_width(data);
  const uint32_t height = etc1_pkm_get_height(data);
  // Checked at 24 bits per pixel because PKM data is decoded to RGB888.
  if (!isImageSizeAllowed(width, height, 24)) return out.refuse(refusedSizeText(width, height));
  // length is at least the header size here, so the subtraction cannot wrap.
  if (length - ETC_PKM_HEADER_SIZE < etc1_get_encoded_data_size(width, height)) {
    return out.refuse("ETC1 blocks cut short");
  }
  const size_t stride = size_t(width) * 3;
  unsigned char* pixels = allocate(out, stride * height, false);
  if (!pixels) return out.refuse("out of memory");
  // Three bytes per pixel with rows packed back to back. PKM yields no mipmaps.
  etc1_decode_image(data + ETC_PKM_HEADER_SIZE, pixels, width, height, 3, uint32_t(stride));
  out.width = int(width);
  out.height = int(height);
  out.renderFormat = PixelFormat::RGB888;
  return true;
}

bool readDDSData(const unsigned char* data, size_t length, const TextureSupport& gpu,
                 DecodedImage& out) {
  if (length < kDDSHeaderSize || std::memcmp(data, "DDS ", 4) != 0) {
    return out.refuse("a DDS header cut short");
  }
  BlockFormat format;
  // The DDS pixel format's FourCC sits at offset 84.
  const unsigned char* fourCC = data + 84;
  if (std::memcmp(fourCC, "DXT1", 4) == 0) {
    format = {8, PixelFormat::S3TC_DXT1, decodeS3TC, int(S3TCDecodeFlag::DXT1)};
  } else if (std::memcmp(fourCC, "DXT3", 4) == 0) {
    format = {16, PixelFormat::S3TC_DXT3, decodeS3TC, int(S3TCDecodeFlag::DXT3)};
  } else if (std::memcmp(fourCC, "DXT5", 4) == 0) {
    format = {16, PixelFormat::S3TC_DXT5, decodeS3TC, int(S3TCDecodeFlag::DXT5)};
  } else {
    return out.refuse("a DDS format other than DXT1, DXT3 and DXT5");
  }
  // Width is read from offset 16, height from 12 and the mipmap count from 28. The gap is 0
  // because DDS levels are adjacent.
  const BlockLevels levels{
      data + kDDSHeaderSize,         length - kDDSHeaderSize,       0,
      readLittleEndian32(data + 16), readLittleEndian32(data + 12), readLittleEndian32(data + 28)};
  return readBlockLevels(levels, format, gpu.s3tc, out);
}

bool readKTXData(const unsigned char* data, size_t length, const TextureSupport& gpu,
                 DecodedImage& out) {
  if (length < kKTXHeaderSize) return out.refuse("a KTX header cut short");
  BlockFormat format;
  // The value at offset 28 picks the format: only the three cases below are decoded.
  switch (readLittleEndian32(data + 28)) {
    case 0x8C92:
      format = {8, PixelFormat::ATC_RGB, decodeATITC, int(ATITCDecodeFlag::ATC_RGB)};
      break;
    case 0x8C93:
      format = {16, PixelFormat::ATC_EXPLICIT_ALPHA, decodeATITC,
                int(ATITCDecodeFlag::ATC_EXPLICIT_ALPHA)};
      break;
    case 0x87EE:
      format = {16, PixelFormat::ATC_INTERPOLATED_ALPHA, decodeATITC,
                int(ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA)};
      break;
    default:
      return out.refuse("a KTX format other than the three ATC formats");
  }
  // The length of the key/value data, read from offset 60.
  const size_t keyValueBytes = readLittleEndian32(data + 60);
  // length is at least 64 here, so the right-hand side cannot wrap.
  if (keyValueBytes + kKTXLevelSizeField > length - kKTXHeaderSize) {
    return out.refuse("KTX key/value data past the end");
  }
  // The first level starts after the key/value data and its own 4-byte size field.
  const size_t start = kKTXHeaderSize + keyValueBytes + kKTXLevelSizeField;
  // Width is read from offset 36, height from 40 and the mipmap count from 56.
  const BlockLevels levels{data + start,
                           length - start,
                           kKTXLevelSizeField,
                           readLittleEndian32(data + 36),
                           readLittleEndian32(data + 40),
                           readLittleEndian32(data + 56)};
  // The blocks are kept compressed only when the GPU reports ATITC support; otherwise they are
  // decoded to RGBA8888.
  return readBlockLevels(levels, format, gpu.atitc, out);
}

}  // namespace kite
