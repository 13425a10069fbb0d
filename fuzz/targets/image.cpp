// Image::initWithImageData over every format (PNG, JPEG, TIFF, WebP, TGA, PVR, PKM, DDS,
// KTX, and CCZ or gzip around any of them). A decoded image must have a size within the
// limits and a pixel buffer that holds exactly its levels. The GPU containers are also read
// as a GPU that samples every compressed format would read them (levels kept compressed).
#include "kite/platform/Image.h"

#include <webp/decode.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kite/platform/image/ImageLimits.h"
#include "kite/platform/image/ImageReaders.h"
#include "kite/renderer/Texture2D.h"
#include "support/FuzzSupport.h"

namespace {

using PixelFormat = kite::Texture2D::PixelFormat;

void touch(const unsigned char* bytes, ssize_t length) {
  volatile unsigned char sum = 0;
  for (ssize_t i = 0; i < length; ++i) sum = sum + bytes[i];
}

// The checks shared by an Image and a reader's DecodedImage.
struct Decoded {
  const unsigned char* data;
  ssize_t dataLen;
  int width;
  int height;
  PixelFormat format;
  int levels;
  const unsigned char* levelAddress[kite::Image::MIPMAP_MAX];
  int levelLength[kite::Image::MIPMAP_MAX];
};

void checkDecoded(const Decoded& image) {
  FUZZ_CHECK(image.data != nullptr && image.dataLen > 0);
  FUZZ_CHECK(image.width > 0 && image.height > 0 && image.width <= kite::kMaxImageSide &&
             image.height <= kite::kMaxImageSide);
  FUZZ_CHECK(image.dataLen <= kite::kMaxImageBytes);
  touch(image.data, image.dataLen);
  // The table of pixel formats lists the uncompressed ones and PVRTC; the other block
  // formats a reader may keep for the GPU are compressed too.
  const kite::Texture2D::PixelFormatInfo* info = kite::Texture2D::getPixelFormatInfo(image.format);
  const bool blocks =
      image.format >= PixelFormat::ETC && image.format <= PixelFormat::ATC_INTERPOLATED_ALPHA;
  FUZZ_CHECK(info != nullptr || blocks);
  const bool compressed = blocks || info->compressed;
  const int64_t bits = compressed ? 0 : info->bpp;
  FUZZ_CHECK(image.levels >= 0 && image.levels <= kite::Image::MIPMAP_MAX);
  if (image.levels == 0) {
    FUZZ_CHECK(!compressed);
    FUZZ_CHECK(image.dataLen == int64_t(image.width) * image.height * bits / 8);
    return;
  }
  for (int i = 0; i < image.levels; ++i) {
    const unsigned char* at = image.levelAddress[i];
    const int length = image.levelLength[i];
    FUZZ_CHECK(at >= image.data && length > 0 && at + length <= image.data + image.dataLen);
    if (!compressed) {
      const int64_t w = std::max(1, image.width >> i);
      const int64_t h = std::max(1, image.height >> i);
      FUZZ_CHECK(length == w * h * bits / 8);
    }
  }
}

// The first frame marker of a JPEG stream (0xC0..0xCF but DHT, JPG and DAC), or 0.
int jpegFrameMarker(const unsigned char* data, size_t size) {
  size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF) {
    const int marker = data[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return marker;
    }
    at += 2 + size_t(data[at + 2] << 8 | data[at + 3]);
  }
  return 0;
}

// The most pixels the stored data can describe, for the formats that bound it; -1 when the
// format sets no bound (WebP lossless can code a plain picture in almost no bits, TIFF and
// the containers are checked by their levels).
int64_t mostPixelsFor(kite::Image::Format format, const unsigned char* data, size_t size) {
  switch (format) {
    case kite::Image::Format::JPG: {
      // Huffman-coded frames spend at least one bit (a DC difference) on every 8 x 8 block
      // of the component sampled most, which covers the picture; arithmetic coding sets no
      // such bound.
      const int marker = jpegFrameMarker(data, size);
      if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) return -1;
      return int64_t(size) * 8 * 64;
    }
    case kite::Image::Format::PNG:
      // Deflate expands at most 1032 times, and a row holds at least one bit per pixel.
      return int64_t(size) * 1033 * 8;
    case kite::Image::Format::TGA:
      // A run-length packet of at least 2 bytes describes at most 128 pixels.
      return int64_t(size) * 64;
    default:
      return -1;
  }
}

uint32_t littleEndian32(const unsigned char* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Block-compressed pictures (DXT in DDS, ATC in KTX) whose width is not a multiple of 4:
// blocks cover 4 x 4 pixels, so the same blocks read as a picture of the width rounded up
// must give the same pixels in the columns both pictures have.
void checkBlockColumns(const unsigned char* data, size_t size, kite::Image& image) {
  size_t widthAt = 0;
  if (image.getFileType() == kite::Image::Format::S3TC && size >= 128) {
    widthAt = 16;
  } else if (image.getFileType() == kite::Image::Format::ATITC && size >= 64 &&
             littleEndian32(data + 12) == 0x04030201) {
    widthAt = 36;
  } else {
    return;
  }
  const uint32_t width = littleEndian32(data + widthAt);
  if (width % 4 == 0 || image.getRenderFormat() != PixelFormat::RGBA8888 ||
      int64_t(width) != image.getWidth()) {
    return;
  }
  const uint32_t rounded = (width + 3) / 4 * 4;
  std::vector<unsigned char> patched(data, data + size);
  for (int i = 0; i < 4; ++i) patched[widthAt + size_t(i)] = uint8_t(rounded >> (8 * i));
  auto* wider = new kite::Image();
  // Mipmapped files may not hold the levels of the wider picture; only level 0 is compared.
  if (wider->initWithImageData(patched.data(), ssize_t(size)) &&
      wider->getRenderFormat() == PixelFormat::RGBA8888 &&
      wider->getHeight() == image.getHeight()) {
    const unsigned char* narrowPixels =
        image.getNumberOfMipmaps() > 0 ? image.getMipmaps()[0].address : image.getData();
    const unsigned char* widePixels =
        wider->getNumberOfMipmaps() > 0 ? wider->getMipmaps()[0].address : wider->getData();
    for (int y = 0; y < image.getHeight(); ++y) {
      FUZZ_CHECK(std::memcmp(narrowPixels + size_t(y) * width * 4,
                             widePixels + size_t(y) * rounded * 4, size_t(width) * 4) == 0);
    }
  }
  wider->release();
}

void checkImage(kite::Image& image) {
  Decoded decoded{image.getData(),
                  image.getDataLen(),
                  image.getWidth(),
                  image.getHeight(),
                  image.getRenderFormat(),
                  image.getNumberOfMipmaps(),
                  {},
                  {}};
  for (int i = 0; i < decoded.levels && i < kite::Image::MIPMAP_MAX; ++i) {
    decoded.levelAddress[i] = image.getMipmaps()[i].address;
    decoded.levelLength[i] = image.getMipmaps()[i].len;
  }
  checkDecoded(decoded);
}

void checkReader(const kite::DecodedImage& out) {
  Decoded decoded{out.data.get(),   out.dataLen,         out.width, out.height,
                  out.renderFormat, out.numberOfMipmaps, {},        {}};
  for (int i = 0; i < decoded.levels && i < kite::Image::MIPMAP_MAX; ++i) {
    FUZZ_CHECK(out.levels[i].offset <= size_t(out.dataLen));
    decoded.levelAddress[i] = out.data.get() + out.levels[i].offset;
    decoded.levelLength[i] = out.levels[i].len;
  }
  checkDecoded(decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  {
    fuzz::AllocationBudget budget(size, 2 * 1024 * 1024);
    // The TIFF library sizes its strip tables from what the directory claims, within the
    // single-allocation cap the reader gives it: a small file can make them a few MiB.
    const bool tiff =
        size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
    if (tiff) budget.allow(4 * 1024 * 1024);
    // A WebP decoder needs the whole picture the header claims before the stream can prove
    // itself, and a few bytes of lossless data can fill any picture: the reader's caps bound it.
    // Lossless pictures are decoded into the decoder's own copy of the picture first.
    WebPBitstreamFeatures webp;
    if (WebPGetFeatures(data, size, &webp) == VP8_STATUS_OK &&
        kite::isImageSizeAllowed(webp.width, webp.height, 32)) {
      budget.allow(2 * size_t(webp.width) * size_t(webp.height) * 4);
    }
    auto* image = new kite::Image();
    if (image->initWithImageData(data, ssize_t(size))) {
      checkImage(*image);
      // Plain files only: a CCZ or gzip wrapper has its own expansion.
      const bool wrapped =
          size >= 2 && ((data[0] == 0x1F && data[1] == 0x8B) || (data[0] == 'C' && data[1] == 'C'));
      const int64_t most = wrapped ? -1 : mostPixelsFor(image->getFileType(), data, size);
      if (most >= 0) {
        // Images whose stored data cannot describe their size were filled in, not decoded.
        FUZZ_CHECK(int64_t(image->getWidth()) * image->getHeight() <= most);
      }
      checkBlockColumns(data, size, *image);
      budget.backedBy(size_t(image->getDataLen()));
    } else {
      FUZZ_CHECK(image->getData() == nullptr && image->getDataLen() == 0);
    }
    image->release();
  }
  // The GPU containers as read for a GPU that samples every compressed format.
  const kite::TextureSupport everything{true, true, true, true, true};
  using Reader =
      bool (*)(const unsigned char*, size_t, const kite::TextureSupport&, kite::DecodedImage&);
  for (Reader reader :
       {Reader(kite::readPVRData), Reader(kite::readDDSData), Reader(kite::readKTXData)}) {
    fuzz::AllocationBudget budget(size, 2 * 1024 * 1024);
    kite::DecodedImage out;
    if (reader(data, size, everything, out)) {
      checkReader(out);
      budget.backedBy(size_t(out.dataLen));
    } else {
      FUZZ_CHECK(!out.error.empty());
    }
  }
  return 0;
}
