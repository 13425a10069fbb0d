#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

#include "kite/platform/Image.h"

namespace kite {

// The decoders behind Image::initWithImageData, one per file format. Each reads a whole
// file from memory into a DecodedImage that the image then takes over. They refuse
// sizes above the limits of ImageLimits.h before allocating, never read past the data,
// and say in `error` why they refused it. Stateless; any thread.

// A decoded pixel buffer with its layout and mipmap levels, or the reason for a refusal.
struct DecodedImage {
  struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  struct Level {
    size_t offset = 0;  // into data
    int len = 0;
  };

  std::unique_ptr<unsigned char, FreeDeleter> data;  // malloc'd
  ssize_t dataLen = 0;
  int width = 0;
  int height = 0;
  Image::PixelFormat renderFormat = Image::PixelFormat::NONE;
  bool preMulti = false;
  bool hasPremultipliedAlpha = true;
  // Filled by the PVR, DDS and KTX readers only.
  Level levels[Image::MIPMAP_MAX];
  int numberOfMipmaps = 0;
  // Set when a reader answers false.
  std::string error;

  // Records why the data was refused and answers false, for `return refuse(...)`.
  bool refuse(std::string why) {
    error = std::move(why);
    return false;
  }
};

// Grey gives I8, grey + alpha AI88, colour RGB888 and colour + alpha (or a transparency
// chunk) RGBA8888; palettes are expanded, 16-bit samples cut to 8 bits. Not premultiplied.
bool readPNGData(const unsigned char* data, size_t length, DecodedImage& out);
// Grey gives I8, everything else RGB888. A size that the data is too short to code fails
// before decoding; data that ends early or that the library finds corrupt (it only warns)
// fails, and the pixel buffer grows with the rows decoded.
bool readJPEGData(const unsigned char* data, size_t length, DecodedImage& out);
// Always RGBA8888 with premultiplied alpha, top row first. Any read error fails.
bool readTIFFData(const unsigned char* data, size_t length, DecodedImage& out);
// RGBA8888, not premultiplied.
bool readWebPData(const unsigned char* data, size_t length, DecodedImage& out);
// Types 2 and 10 of depth 16, 24 and 32 give RGB5A1 (as stored), RGB888 and RGBA8888;
// type 3 of depth 8 gives I8. Rows as tgaLoadBuffer hands them out.
bool readTGAData(const unsigned char* data, size_t length, DecodedImage& out);

// The compressed formats and uploads the GPU accepts (Configuration's flags).
struct TextureSupport {
  bool npot = false;
  bool pvrtc = false;
  bool s3tc = false;
  bool atitc = false;
  bool bgra8888 = false;
};

// GPU texture containers. They keep the blocks, one level per mipmap, when the GPU
// samples the format, and otherwise expand them with the software decoders into RGBA8888
// levels. They refuse a wrong tag or version, an unknown pixel format, a format the GPU
// must sample but cannot, a size of zero or above the image limits, more than 16 levels,
// and a level that the data does not hold in full.
bool readPVRData(const unsigned char* data, size_t length, const TextureSupport& gpu,
                 DecodedImage& out);
// ETC1 is always expanded, to RGB888 (one level, not listed as a mipmap).
bool readPKMData(const unsigned char* data, size_t length, DecodedImage& out);
bool readDDSData(const unsigned char* data, size_t length, const TextureSupport& gpu,
                 DecodedImage& out);
bool readKTXData(const unsigned char* data, size_t length, const TextureSupport& gpu,
                 DecodedImage& out);

}  // namespace kite
