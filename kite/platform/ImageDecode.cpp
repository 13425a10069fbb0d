// Image loading: unpacking, format detection and the hand-over to the format readers.
#include <cstring>
#include <memory>

#include "kite/base/Configuration.h"
#include "kite/base/Data.h"
#include "kite/base/Log.h"
#include "kite/base/ZipUtils.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/Image.h"
#include "kite/platform/image/ETC1.h"
#include "kite/platform/image/ImageReaders.h"

namespace kite {

namespace {

// Snapshots Configuration's texture flags so the container readers can choose between keeping
// compressed data and expanding it in software.
TextureSupport gpuSupport() {
  const Configuration* configuration = Configuration::getInstance();
  TextureSupport gpu;
  gpu.npot = configuration->supportsNPOT();
  gpu.pvrtc = configuration->supportsPVRTC();
  gpu.s3tc = configuration->supportsS3TC();
  gpu.atitc = configuration->supportsATITC();
  gpu.bgra8888 = configuration->supportsBGRA8888();
  return gpu;
}

bool startsWith(const unsigned char* data, ssize_t dataLen, ssize_t offset, const char* text,
                size_t length) {
  // The length test runs first, so memcmp never reads past dataLen; an offset plus length exactly
  // equal to dataLen still matches.
  return dataLen >= offset + ssize_t(length) && std::memcmp(data + offset, text, length) == 0;
}

}  // namespace

bool Image::initWithImageFile(const std::string& path) {
  // The resolved path is stored before reading, so refuse can name the file even when it is
  // missing.
  _filePath = FileUtils::getInstance()->fullPathForFilename(path);
  const Data data = FileUtils::getInstance()->getDataFromFile(_filePath);
  if (data.isNull()) return refuse("the file is missing or empty");
  return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageFileThreadSafe(const std::string& fullpath) {
  _filePath = fullpath;
  const Data data = FileUtils::getInstance()->getDataFromFile(_filePath);
  if (data.isNull()) return refuse("the file is missing or empty");
  return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen) {
  if (!data || dataLen <= 0) return refuse("no data");
  // Owns any unpacked buffer, so it stays alive while a reader decodes from it and is freed by its
  // deleter on every return path.
  std::unique_ptr<unsigned char, DecodedImage::FreeDeleter> unpacked;
  if (ZipUtils::isCCZBuffer(data, dataLen)) {
    unsigned char* out = nullptr;
    dataLen = ZipUtils::inflateCCZBuffer(data, dataLen, &out);
    // Ownership is taken before the length test, so a buffer handed back by a failed unpack is
    // still freed.
    unpacked.reset(out);
    if (dataLen <= 0) return refuse("a CCZ container that does not unpack");
    // From here on the readers see the unpacked bytes, never the wrapper.
    data = out;
  } else if (ZipUtils::isGZipBuffer(data, dataLen)) {
    unsigned char* out = nullptr;
    dataLen = ZipUtils::inflateMemory(data, dataLen, &out);
    unpacked.reset(out);
    if (dataLen <= 0) return refuse("gzip data that does not inflate");
    data = out;
  }

  // The first test that matches wins, in the order written in detectFormat.
  _fileType = detectFormat(data, dataLen);
  switch (_fileType) {
    case Format::PNG:
      return initWithPngData(data, dataLen);
    case Format::JPG:
      return initWithJpgData(data, dataLen);
    case Format::TIFF:
      return initWithTiffData(data, dataLen);
    case Format::WEBP:
      return initWithWebpData(data, dataLen);
    case Format::PVR:
      return initWithPVRData(data, dataLen);
    case Format::ETC:
      return initWithETCData(data, dataLen);
    case Format::S3TC:
      return initWithS3TCData(data, dataLen);
    case Format::ATITC:
      return initWithATITCData(data, dataLen);
    default:
      // TGA has no leading signature, so anything unrecognised is tried as TGA; _fileType stays
      // UNKNOWN unless that read succeeds.
      return initWithTGAData(data, dataLen);
  }
}

Image::Format Image::detectFormat(const unsigned char* data, ssize_t dataLen) {
  if (isPng(data, dataLen)) return Format::PNG;
  if (isJpg(data, dataLen)) return Format::JPG;
  if (isTiff(data, dataLen)) return Format::TIFF;
  if (isWebp(data, dataLen)) return Format::WEBP;
  if (isPvr(data, dataLen)) return Format::PVR;
  if (isEtc(data, dataLen)) return Format::ETC;
  if (isS3TC(data, dataLen)) return Format::S3TC;
  if (isATITC(data, dataLen)) return Format::ATITC;
  return Format::UNKNOWN;
}

bool Image::isPng(const unsigned char* data, ssize_t dataLen) {
  // Checks for the eight-byte PNG signature; a ninth byte is also required, so a file of exactly
  // eight bytes is not taken as PNG.
  return dataLen >= 9 && startsWith(data, dataLen, 0, "\x89PNG\r\n\x1a\n", 8);
}

bool Image::isJpg(const unsigned char* data, ssize_t dataLen) {
  // Checks for the JPEG start-of-image marker in the first two bytes.
  return dataLen >= 5 && data[0] == 0xFF && data[1] == 0xD8;
}

bool Image::isTiff(const unsigned char* data, ssize_t dataLen) {
  // Checks for the little-endian ("II") and big-endian ("MM") TIFF byte-order marks.
  return dataLen >= 5 && (startsWith(data, dataLen, 0, "II\x2A\x00", 4) ||
                          startsWith(data, dataLen, 0, "MM\x00\x2A", 4));
}

bool Image::isWebp(const unsigned char* data, ssize_t dataLen) {
  // Matches a RIFF container whose form type at byte 8 is WEBP.
  return dataLen >= 13 && startsWith(data, dataLen, 0, "RIFF", 4) &&
         startsWith(data, dataLen, 8, "WEBP", 4);
}

bool Image::isPvr(const unsigned char* data, ssize_t dataLen) {
  // Matches either the tag at byte 44 or the one at byte 0; 52 bytes are required in both cases.
  return dataLen >= 52 &&
         (startsWith(data, dataLen, 44, "PVR!", 4) || startsWith(data, dataLen, 0, "PVR\x03", 4));
}

bool Image::isEtc(const unsigned char* data, ssize_t dataLen) {
  // The length test runs first, so the validator only sees data at least one full PKM header long.
  return dataLen >= ssize_t(ETC_PKM_HEADER_SIZE) && etc1_pkm_is_valid(data);
}

bool Image::isS3TC(const unsigned char* data, ssize_t dataLen) {
  return startsWith(data, dataLen, 0, "DDS", 3);
}

bool Image::isATITC(const unsigned char* data, ssize_t dataLen) {
  // The match starts at byte 1, so the first byte may hold anything.
  return startsWith(data, dataLen, 1, "KTX", 3);
}

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  // Each reader fills a local DecodedImage; finishDecoding then adopts it or logs its error.
  return finishDecoding(readPNGData(data, size_t(dataLen), decoded), decoded);
}

bool Image::initWithJpgData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  return finishDecoding(readJPEGData(data, size_t(dataLen), decoded), decoded);
}

bool Image::initWithTiffData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  return finishDecoding(readTIFFData(data, size_t(dataLen), decoded), decoded);
}

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  return finishDecoding(readWebPData(data, size_t(dataLen), decoded), decoded);
}

bool Image::initWithTGAData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  if (!finishDecoding(readTGAData(data, size_t(dataLen), decoded), decoded)) return false;
  // Set only after success, since the detected type was UNKNOWN.
  _fileType = Format::TGA;
  return true;
}

bool Image::initWithPVRData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  // The PVR, DDS and KTX readers get the GPU flags; the PKM reader does not.
  return finishDecoding(readPVRData(data, size_t(dataLen), gpuSupport(), decoded), decoded);
}

bool Image::initWithETCData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  return finishDecoding(readPKMData(data, size_t(dataLen), decoded), decoded);
}

bool Image::initWithS3TCData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  return finishDecoding(readDDSData(data, size_t(dataLen), gpuSupport(), decoded), decoded);
}

bool Image::initWithATITCData(const unsigned char* data, ssize_t dataLen) {
  DecodedImage decoded;
  return finishDecoding(readKTXData(data, size_t(dataLen), gpuSupport(), decoded), decoded);
}

bool Image::finishDecoding(bool ok, DecodedImage& decoded) {
  // On failure the reader's error text is logged and the old pixels are dropped.
  if (!ok) return refuse(decoded.error);
  std::free(_data);
  // The image takes ownership of the decoded buffer; release keeps DecodedImage from freeing it as
  // well.
  _data = decoded.data.release();
  _dataLen = decoded.dataLen;
  _width = decoded.width;
  _height = decoded.height;
  _renderFormat = decoded.renderFormat;
  _preMulti = decoded.preMulti;
  _hasPremultipliedAlpha = decoded.hasPremultipliedAlpha;
  _numberOfMipmaps = decoded.numberOfMipmaps;
  for (int i = 0; i < MIPMAP_MAX; ++i) {
    // Each level's pointer is rebuilt from its byte offset into the adopted buffer: a level at
    // offset 4096 of length 1024 points at _data + 4096. Entries past the level count are cleared.
    _mipmaps[i] = i < _numberOfMipmaps
                      ? MipmapInfo{_data + decoded.levels[i].offset, decoded.levels[i].len}
                      : MipmapInfo{};
  }
  return true;
}

bool Image::refuse(const std::string& why) {
  // Leaves no pixels, size or mipmaps behind, so a failed init never keeps stale data from an
  // earlier success; an empty path is logged as "from data".
  std::free(_data);
  _data = nullptr;
  _dataLen = 0;
  _width = _height = 0;
  _numberOfMipmaps = 0;
  for (MipmapInfo& level : _mipmaps) level = MipmapInfo{};
  log("cannot load image %s: %s", _filePath.empty() ? "from data" : loggedText(_filePath).c_str(),
      why.c_str());
  return false;
}

}  // namespace kite
