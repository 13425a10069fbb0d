#pragma once

#include <sys/types.h>

#include <string>

#include "kite/base/Ref.h"
#include "kite/platform/PixelFormat.h"

namespace kite {

struct DecodedImage;

// Decoded pixels that a texture can be made from: PNG, JPEG, TIFF, WebP and TGA files,
// and the GPU texture containers PVR, PKM, DDS and KTX (kept compressed, one entry per
// mipmap level, when the GPU samples their format; expanded in software otherwise).
// Also the writer of PNG and JPEG files. The pixel buffer is owned (malloc/free) and the
// mipmap entries point into it. Any thread (decoding touches no GL state); one thread
// per image.
class Image : public Ref {
 public:
  // File formats, detected from the data.
  enum class Format : int {
    JPG = 0,
    PNG = 1,
    TIFF = 2,
    WEBP = 3,
    PVR = 4,
    ETC = 5,
    S3TC = 6,
    ATITC = 7,
    TGA = 8,
    UNKNOWN = 10,
  };

  // Layouts of the pixel buffer: the texture's pixel formats.
  using PixelFormat = kite::PixelFormat;

  // One mipmap level: a pointer into the pixel buffer and its byte length.
  using MipmapInfo = kite::MipmapInfo;
  static constexpr int MIPMAP_MAX = 16;

  Image();
  ~Image() override;

  // Resolves the name through the file layer, reads the whole file (undoing its cipher and
  // scrambling) and decodes it. `getFilePath` answers the full path afterwards.
  bool initWithImageFile(const std::string& path);
  // The texture loader thread's form: the full path is used as it is, never resolved.
  bool initWithImageFileThreadSafe(const std::string& fullpath);
  // Decodes a whole file held in memory. CCZ and gzip wrappers are unpacked first, the
  // format is recognised from the first bytes, and data that matches no format is read as
  // TGA. A failure, corrupt, truncated or oversized data included, answers false with one
  // log line naming the file, and leaves the image without pixels.
  bool initWithImageData(const unsigned char* data, ssize_t dataLen);

  // Copies width × height × 4 bytes of RGBA pixels (the length and bits per component
  // are not used). Fails when width or height is 0.
  bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height,
                       int bitsPerComponent, bool preMulti = false);

  // Writes a PNG when the name contains ".png" (case-sensitive), otherwise a JPEG (best
  // quality). Alpha is kept only for a PNG of an image with alpha when `isToRGB` is false.
  // The name must lie inside the writable folder (a relative one is taken there; see
  // FileUtils::writablePathFor). The file is replaced atomically. Answers whether the file
  // was written; only RGBA8888 and RGB888 images can be saved. Main thread.
  bool saveToFile(const std::string& filename, bool isToRGB = true);
  // The writers behind saveToFile, which write wherever the path says: for the program's own
  // files (the screenshots its command line names), never for a name that a script, a
  // download or an archive chose. Any thread.
  bool saveImageToPNG(const std::string& filePath, bool isToRGB);
  bool saveImageToJPG(const std::string& filePath);

  unsigned char* getData() { return _data; }
  ssize_t getDataLen() const { return _dataLen; }
  Format getFileType() const { return _fileType; }
  PixelFormat getRenderFormat() const { return _renderFormat; }
  int getWidth() const { return _width; }
  int getHeight() const { return _height; }
  int getNumberOfMipmaps() const { return _numberOfMipmaps; }
  MipmapInfo* getMipmaps() { return _mipmaps; }
  bool isPremultipliedAlpha() const { return _preMulti; }
  bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
  const std::string& getFilePath() const { return _filePath; }

  // From the render format's row of the pixel-format table; false and 0 for formats
  // without a row.
  bool hasAlpha() const;
  int getBitPerPixel() const;
  bool isCompressed() const;
  // The bits per pixel of a format in the pixel-format table; 0 for formats without a row.
  static int getBitsPerPixelForFormat(PixelFormat format);

 protected:
  // Format detection from the first bytes; none reads past dataLen.
  static Format detectFormat(const unsigned char* data, ssize_t dataLen);
  static bool isPng(const unsigned char* data, ssize_t dataLen);
  static bool isJpg(const unsigned char* data, ssize_t dataLen);
  static bool isTiff(const unsigned char* data, ssize_t dataLen);
  static bool isWebp(const unsigned char* data, ssize_t dataLen);
  static bool isPvr(const unsigned char* data, ssize_t dataLen);
  static bool isEtc(const unsigned char* data, ssize_t dataLen);
  static bool isS3TC(const unsigned char* data, ssize_t dataLen);
  static bool isATITC(const unsigned char* data, ssize_t dataLen);

  // One reader each; the containers read Configuration's GPU flags.
  bool initWithPngData(const unsigned char* data, ssize_t dataLen);
  bool initWithJpgData(const unsigned char* data, ssize_t dataLen);
  bool initWithTiffData(const unsigned char* data, ssize_t dataLen);
  bool initWithWebpData(const unsigned char* data, ssize_t dataLen);
  bool initWithTGAData(const unsigned char* data, ssize_t dataLen);
  bool initWithPVRData(const unsigned char* data, ssize_t dataLen);
  bool initWithETCData(const unsigned char* data, ssize_t dataLen);
  bool initWithS3TCData(const unsigned char* data, ssize_t dataLen);
  bool initWithATITCData(const unsigned char* data, ssize_t dataLen);

  // Takes over what a reader decoded, or logs why it refused the data; answers `ok`.
  bool finishDecoding(bool ok, DecodedImage& decoded);
  bool refuse(const std::string& why);

  unsigned char* _data = nullptr;
  ssize_t _dataLen = 0;
  int _width = 0;
  int _height = 0;
  Format _fileType = Format::UNKNOWN;
  PixelFormat _renderFormat = PixelFormat::NONE;
  bool _preMulti = false;
  MipmapInfo _mipmaps[MIPMAP_MAX];
  int _numberOfMipmaps = 0;
  bool _hasPremultipliedAlpha = true;
  std::string _filePath;
};

}  // namespace kite
