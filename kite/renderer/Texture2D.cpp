/*
 * Builds and manages one GL ES 2D texture. Every init path ends in initWithMipmaps, which checks
 * the pixel-format table, the GPU's compressed-format support and that each level's buffer is
 * large enough, then creates a GL name, sets filters and uploads level by level. initWithImage and
 * initWithString first pass uncompressed pixels through convertDataToFormat, which reads each
 * pixel as an Rgba with readPixel and packs it with writePixel. Two file-static settings, the
 * default alpha pixel format and the PVR premultiplied flag, are shared by every texture.
 */
#include "kite/renderer/Texture2D.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kite/base/Configuration.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/math/CheckedSize.h"
#include "kite/platform/Device.h"
#include "kite/platform/Image.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/ShaderCache.h"

namespace kite {

namespace {

using PixelFormat = Texture2D::PixelFormat;

// Target of conversions when the caller asks for NONE or AUTO; while it stays AUTO,
// convertDataToFormat leaves pixels in their source format.
PixelFormat s_defaultAlphaPixelFormat = PixelFormat::AUTO;
// Read by initWithImage only for PVR images that carry no premultiplied-alpha information of their
// own.
bool s_PVRHaveAlphaPremultiplied = false;

// Grey value of a colour, in integer arithmetic.
inline unsigned char grey(unsigned r, unsigned g, unsigned b) {
  // Weighted sum with weights totalling 1000; adding 500 rounds to nearest instead of down. White
  // (255, 255, 255) gives (1000 * 255 + 500) / 1000 = 255, and pure red 255 gives (299 * 255 +
  // 500) / 1000 = 76.
  return static_cast<unsigned char>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

inline uint16_t rgb565(unsigned r, unsigned g, unsigned b) {
  // Keeps the top 5, 6 and 5 bits of the channels. For (255, 128, 0): 31 << 11 | 32 << 5 | 0 =
  // 0xFC00.
  return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
inline uint16_t rgba4444(unsigned r, unsigned g, unsigned b, unsigned a) {
  // Keeps the top 4 bits of each channel, red in the highest nibble and alpha in the lowest.
  return uint16_t(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
}
inline uint16_t rgb5a1(unsigned r, unsigned g, unsigned b, unsigned a) {
  // Five bits per colour and one alpha bit, which is set only when alpha is 128 or more.
  return uint16_t(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
}

// Reads one source pixel as (r, g, b, a).
struct Rgba {
  unsigned r, g, b, a;
};

// The pointer must address a whole pixel of the source format: I8 reads 1 byte, AI88 2, RGB888 3,
// anything else 4. Missing alpha becomes opaque 255, and grey sources copy their intensity into
// all three colour channels.
Rgba readPixel(PixelFormat format, const unsigned char* p) {
  switch (format) {
    case PixelFormat::I8:
      return {p[0], p[0], p[0], 255};
    case PixelFormat::AI88:
      return {p[0], p[0], p[0], p[1]};
    case PixelFormat::RGB888:
      return {p[0], p[1], p[2], 255};
    default:
      return {p[0], p[1], p[2], p[3]};
  }
}

// Only these four formats can be read by readPixel; any other origin makes convertDataToFormat
// return the data untouched.
bool isConvertibleSource(PixelFormat format) {
  return format == PixelFormat::I8 || format == PixelFormat::AI88 ||
         format == PixelFormat::RGB888 || format == PixelFormat::RGBA8888;
}

// Which targets each source serves.
bool servesTarget(PixelFormat from, PixelFormat to) {
  // A false result makes convertDataToFormat return the source unchanged. Same-format pairs are
  // refused, A8 needs a source with an alpha channel, and I8 needs a source that is not already
  // I8.
  switch (to) {
    case PixelFormat::RGBA8888:
      return from != PixelFormat::RGBA8888;
    case PixelFormat::RGB888:
      return from != PixelFormat::RGB888;
    case PixelFormat::RGB565:
    case PixelFormat::RGBA4444:
    case PixelFormat::RGB5A1:
      return true;
    case PixelFormat::AI88:
      return from != PixelFormat::AI88;
    case PixelFormat::I8:
      return from == PixelFormat::AI88 || from == PixelFormat::RGB888 ||
             from == PixelFormat::RGBA8888;
    case PixelFormat::A8:
      return from == PixelFormat::AI88 || from == PixelFormat::RGBA8888;
    default:
      return false;
  }
}

// Writes one pixel of the target format. Grey sources keep their intensity as the grey
// value; colour sources are weighed.
unsigned char* writePixel(PixelFormat from, PixelFormat to, const Rgba& c, unsigned char* out) {
  // For grey sources c.r already holds the intensity, and grey(x, x, x) would give x back anyway,
  // so only colour sources are weighed.
  const bool greySource = from == PixelFormat::I8 || from == PixelFormat::AI88;
  switch (to) {
    case PixelFormat::RGBA8888:
      *out++ = static_cast<unsigned char>(c.r);
      *out++ = static_cast<unsigned char>(c.g);
      *out++ = static_cast<unsigned char>(c.b);
      *out++ = static_cast<unsigned char>(c.a);
      break;
    case PixelFormat::RGB888:
      *out++ = static_cast<unsigned char>(c.r);
      *out++ = static_cast<unsigned char>(c.g);
      *out++ = static_cast<unsigned char>(c.b);
      break;
    case PixelFormat::I8:
      *out++ = greySource ? static_cast<unsigned char>(c.r) : grey(c.r, c.g, c.b);
      break;
    case PixelFormat::AI88:
      *out++ = greySource ? static_cast<unsigned char>(c.r) : grey(c.r, c.g, c.b);
      *out++ = static_cast<unsigned char>(c.a);
      break;
    case PixelFormat::A8:
      *out++ = static_cast<unsigned char>(c.a);
      break;
    default: {
      // The 16-bit targets are built as one word and copied with memcpy in host byte order, so the
      // output need not be 2-byte aligned.
      uint16_t word = 0;
      if (to == PixelFormat::RGB565) word = rgb565(c.r, c.g, c.b);
      if (to == PixelFormat::RGBA4444) word = rgba4444(c.r, c.g, c.b, c.a);
      if (to == PixelFormat::RGB5A1) word = rgb5a1(c.r, c.g, c.b, c.a);
      std::memcpy(out, &word, sizeof word);
      out += sizeof word;
      break;
    }
  }
  // Returns the position after the bytes written, so the caller's loop advances by the target's
  // pixel size.
  return out;
}

// Drops GL errors left by earlier code, so the upload checks see only their own.
void clearGLErrors() {
  // Capped at 16 reads so a context that keeps reporting errors cannot hold the loop forever.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Combines the two alignment enums into one Device::TextAlign by OR-ing the row and column values.
// Any horizontal value other than LEFT and CENTER takes the third column value. An unknown
// vertical value clears *ok, and initWithString then fails.
Device::TextAlign textAlign(TextHAlignment h, TextVAlignment v, bool* ok) {
  *ok = true;
  const int column = h == TextHAlignment::LEFT ? 1 : (h == TextHAlignment::CENTER ? 3 : 2);
  int row = 0;
  switch (v) {
    case TextVAlignment::TOP:
      row = 0x10;
      break;
    case TextVAlignment::CENTER:
      row = 0x30;
      break;
    case TextVAlignment::BOTTOM:
      row = 0x20;
      break;
    default:
      *ok = false;
  }
  return static_cast<Device::TextAlign>(row | column);
}

}  // namespace

const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoMap() {
  return kite::getPixelFormatInfoMap();
}

const Texture2D::PixelFormatInfo* Texture2D::getPixelFormatInfo(PixelFormat format) {
  return kite::getPixelFormatInfo(format);
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) {
  s_defaultAlphaPixelFormat = format;
}

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return s_defaultAlphaPixelFormat; }

void Texture2D::PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
  s_PVRHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

bool Texture2D::getPVRImagesHavePremultipliedAlpha() { return s_PVRHaveAlphaPremultiplied; }

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() {
  if (_shaderProgram) _shaderProgram->release();
  deleteName();
}

void Texture2D::deleteName() {
  // Resetting to 0 marks the texture as having no GL name, which updateWithData and the filter
  // setters check.
  if (_name) GL::deleteTexture(_name);
  _name = 0;
}

std::string Texture2D::getDescription() const {
  return StringUtils::format(
      "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>", _name,
      long(_pixelsWide), long(_pixelsHigh), double(_maxS), double(_maxT));
}

bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat,
                             int pixelsWide, int pixelsHigh, const Size& /*contentSize*/) {
  // The length is narrowed to int below, so a negative one or one above INT32_MAX is refused
  // first.
  if (dataLen < 0 || dataLen > INT32_MAX) return false;
  MipmapInfo mipmap;
  // const is cast away only to fit MipmapInfo; initWithMipmaps reads the bytes and does not write
  // them.
  mipmap.address = static_cast<unsigned char*>(const_cast<void*>(data));
  mipmap.len = static_cast<int>(dataLen);
  return initWithMipmaps(&mipmap, 1, pixelFormat, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithMipmaps(MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat,
                                int pixelsWide, int pixelsHigh) {
  // Deleting first means any failure below leaves the texture without a GL name, even if it had a
  // working one before.
  deleteName();

  if (mipmapsNum <= 0 || !mipmaps) return false;
  const PixelFormatInfo* info = getPixelFormatInfo(pixelFormat);
  if (!info) return false;
  if (pixelsWide <= 0 || pixelsHigh <= 0) return false;

  const Configuration* configuration = Configuration::getInstance();
  // Compressed data is accepted only when the configuration reports at least one of the four
  // compressed families.
  if (info->compressed && !configuration->supportsPVRTC() && !configuration->supportsETC() &&
      !configuration->supportsS3TC() && !configuration->supportsATITC()) {
    return false;
  }

  if (mipmapsNum == 1 && !info->compressed) {
    // Unpack alignment is the largest of 8, 4, 2 and 1 that divides a row's byte length, so GL
    // expects no row padding. A 30-pixel RGB888 row is 30 * 24 / 8 = 90 bytes: not a multiple of 8
    // or 4 but of 2, giving alignment 2. Mipmapped and compressed uploads use 1, since one
    // alignment need not fit every level.
    const int64_t bytesPerRow = int64_t(pixelsWide) * info->bpp / 8;
    if (bytesPerRow % 8 == 0) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    } else if (bytesPerRow % 4 == 0) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    } else if (bytesPerRow % 2 == 0) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    } else {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
  } else {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }

  // GL reads a whole level from the buffer: a short one would be read past its end.
  {
    int width = pixelsWide;
    int height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i) {
      if (!mipmaps[i].address || mipmaps[i].len <= 0) return false;
      if (!info->compressed) {
        // Working in bits keeps sub-byte formats exact: the level must hold width * height * bpp
        // bits, formed in CheckedSize and compared with its length times 8. Compressed levels are
        // checked only for a pointer and a positive length. Sizes halve with a floor of 1, so 5 x
        // 3 is followed by 2 x 1 and then 1 x 1.
        const CheckedSize neededBits = CheckedSize(width) * height * info->bpp;
        if (!neededBits.fitsIn(int64_t(mipmaps[i].len) * 8)) {
          log("Texture2D: mipmap level %d holds %d bytes, too few for %d x %d", i, mipmaps[i].len,
              width, height);
          return false;
        }
      }
      width = std::max(width >> 1, 1);
      height = std::max(height >> 1, 1);
    }
  }

  // The name is generated only after every level passed the checks, so a refused buffer creates no
  // GL object.
  glGenTextures(1, &_name);
  GL::bindTexture2D(_name);

  // Only a mipmapped texture gets a mipmap minification filter; _antialiasEnabled, which
  // setAliasTexParameters may clear before init, picks linear or nearest.
  if (mipmapsNum == 1) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    _antialiasEnabled ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  // Errors left by earlier GL calls are dropped so the check after each level reports only that
  // level's upload.
  clearGLErrors();
  int width = pixelsWide;
  int height = pixelsHigh;
  for (int i = 0; i < mipmapsNum; ++i) {
    if (info->compressed) {
      glCompressedTexImage2D(GL_TEXTURE_2D, i, info->internalFormat, width, height, 0,
                             mipmaps[i].len, mipmaps[i].address);
    } else {
      glTexImage2D(GL_TEXTURE_2D, i, GLint(info->internalFormat), width, height, 0, info->format,
                   info->type, mipmaps[i].address);
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
      log("Texture2D: GL error 0x%04X uploading level %d (%d x %d, pixel format %d)", error, i,
          width, height, int(pixelFormat));
      // A failed level deletes the new name, so no half-uploaded texture remains.
      deleteName();
      return false;
    }
    width = std::max(width >> 1, 1);
    height = std::max(height >> 1, 1);
  }

  // State is written only after every level uploaded. _maxS and _maxT of 1 sample the whole
  // texture, and premultiplied alpha starts false for the callers to set.
  _contentSize = Size(float(pixelsWide), float(pixelsHigh));
  _pixelsWide = pixelsWide;
  _pixelsHigh = pixelsHigh;
  _pixelFormat = pixelFormat;
  _maxS = 1;
  _maxT = 1;
  _hasPremultipliedAlpha = false;
  _hasMipmaps = mipmapsNum > 1;
  // Each successful init assigns the position-texture program from the shader cache, which builds
  // the cache on first use.
  setShaderProgram(ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));
  return true;
}

bool Texture2D::initWithImage(Image* image) { return initWithImage(image, PixelFormat::NONE); }

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
  if (!image || !image->getData() || image->getWidth() <= 0 || image->getHeight() <= 0) {
    return false;
  }

  const int imageWidth = image->getWidth();
  const int imageHeight = image->getHeight();
  const int maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
  // A maximum of 0 or less is treated as unknown and not enforced.
  if (maxTextureSize > 0 && (imageWidth > maxTextureSize || imageHeight > maxTextureSize)) {
    log("Texture2D: image \"%s\" (%d x %d) is larger than the GPU's %d x %d",
        loggedText(image->getFilePath()).c_str(), imageWidth, imageHeight, maxTextureSize,
        maxTextureSize);
    return false;
  }

  // The image's decoded format, used as the upload format for stored data and as the source of the
  // conversion below.
  const PixelFormat renderFormat = image->getRenderFormat();
  // Mipmapped and compressed data is uploaded as it is, and the texture does not take the
  // image's premultiplied alpha: stored containers are drawn as straight alpha.
  if (image->getNumberOfMipmaps() > 1) {
    return initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), renderFormat,
                           imageWidth, imageHeight);
  }
  if (image->isCompressed()) {
    return initWithData(image->getData(), image->getDataLen(), renderFormat, imageWidth,
                        imageHeight, Size(float(imageWidth), float(imageHeight)));
  }

  if (format == PixelFormat::NONE || format == PixelFormat::AUTO) {
    format = s_defaultAlphaPixelFormat;
  }
  // convertDataToFormat always sets both outputs, to the input itself when it converts nothing.
  unsigned char* outData = nullptr;
  ssize_t outDataLen = 0;
  const PixelFormat reached = convertDataToFormat(image->getData(), image->getDataLen(),
                                                  renderFormat, format, &outData, &outDataLen);
  const bool ok = initWithData(outData, outDataLen, reached, imageWidth, imageHeight,
                               Size(float(imageWidth), float(imageHeight)));
  // Only a newly allocated buffer is freed, never the image's own. This happens before the result
  // check, so the failure path frees it too.
  if (outData != image->getData()) std::free(outData);
  if (!ok) return false;

  // An image that states its premultiplied alpha decides; otherwise only PVR files use the global
  // flag, and every other file type is straight alpha.
  if (image->hasPremultipliedAlpha()) {
    _hasPremultipliedAlpha = image->isPremultipliedAlpha();
  } else {
    _hasPremultipliedAlpha =
        image->getFileType() == Image::Format::PVR ? s_PVRHaveAlphaPremultiplied : false;
  }
  return true;
}

Texture2D::PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, ssize_t dataLen,
                                                      PixelFormat originFormat, PixelFormat format,
                                                      unsigned char** outData,
                                                      ssize_t* outDataLen) {
  *outData = const_cast<unsigned char*>(data);
  *outDataLen = dataLen;
  // Returns originFormat with outData pointing at the input whenever there is nothing to convert:
  // same format, AUTO, no data, an unreadable source or an unserved pair. For example, RGB888 to
  // A8 is refused because the source has no alpha.
  if (format == originFormat || format == PixelFormat::AUTO || !data || dataLen <= 0 ||
      !isConvertibleSource(originFormat) || !servesTarget(originFormat, format)) {
    return originFormat;
  }

  const ssize_t inBytes = ssize_t(getBitsPerPixelForFormat(originFormat) / 8);
  const ssize_t outBytes = ssize_t(getBitsPerPixelForFormat(format) / 8);
  // Trailing bytes that do not fill a whole pixel are dropped. RGB888 to RGBA4444 with 300 bytes
  // gives 300 / 3 = 100 pixels and a 100 * 2 = 200-byte buffer.
  const ssize_t pixels = dataLen / inBytes;
  auto* converted = static_cast<unsigned char*>(std::malloc(size_t(pixels * outBytes)));
  // When the buffer cannot be allocated, the data is handed back unconverted, with outData still
  // pointing at the input.
  if (!converted) {
    log("Texture2D: no memory to convert %zd pixels", pixels);
    return originFormat;
  }
  unsigned char* out = converted;
  for (ssize_t i = 0; i < pixels; ++i) {
    out = writePixel(originFormat, format, readPixel(originFormat, data + i * inBytes), out);
  }
  *outData = converted;
  *outDataLen = pixels * outBytes;
  // The caller uploads with this returned format, so it must describe the bytes in outData.
  return format;
}

bool Texture2D::initWithString(const char* text, const std::string& fontName, float fontSize,
                               const Size& dimensions, TextHAlignment hAlignment,
                               TextVAlignment vAlignment) {
  FontDefinition definition;
  definition.fontName = fontName;
  // The size is truncated to whole points here; the other overload scales it again by the content
  // scale factor.
  definition.fontSize = static_cast<int>(fontSize);
  definition.dimensions = dimensions;
  definition.alignment = hAlignment;
  definition.vertAlignment = vAlignment;
  definition.fontFillColor = Color3B::WHITE;
  definition.shadowEnabled = false;
  definition.strokeEnabled = false;
  return initWithString(text, definition);
}

bool Texture2D::initWithString(const char* text, const FontDefinition& textDefinition) {
  // Null or empty text makes no texture.
  if (!text || !*text) return false;

  bool alignOk = false;
  const Device::TextAlign align =
      textAlign(textDefinition.alignment, textDefinition.vertAlignment, &alignOk);
  if (!alignOk) return false;

  // Font size, box size and stroke width are scaled to pixels, so at scale 2 a 20-point font is
  // rendered at 40 pixels. Shadows are turned off whatever the definition says.
  const float scale = Director::getInstance()->getContentScaleFactor();
  FontDefinition scaled = textDefinition;
  scaled.fontSize = static_cast<int>(float(scaled.fontSize) * scale);
  scaled.dimensions = Size(scaled.dimensions.width * scale, scaled.dimensions.height * scale);
  scaled.strokeSize *= scale;
  scaled.shadowEnabled = false;

  const int maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
  int width = 0;
  int height = 0;
  // The platform renderer hands back the bitmap's size in width and height, which become the
  // texture size. Its cap is the GPU's maximum texture size, or the device default when that is
  // unknown.
  const Data pixels = Device::getTextureDataForText(
      text, scaled, align, width, height,
      maxTextureSize > 0 ? maxTextureSize : Device::kDefaultMaxTextureSize);
  if (pixels.isNull()) return false;

  unsigned char* outData = nullptr;
  ssize_t outDataLen = 0;
  // The platform bitmap is taken as RGBA8888 and converted to the default alpha pixel format.
  const PixelFormat reached =
      convertDataToFormat(pixels.getBytes(), pixels.getSize(), PixelFormat::RGBA8888,
                          s_defaultAlphaPixelFormat, &outData, &outDataLen);
  const bool ok =
      initWithData(outData, outDataLen, reached, width, height, Size(float(width), float(height)));
  if (outData != pixels.getBytes()) std::free(outData);
  _hasPremultipliedAlpha = true;
  return ok;
}

bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height) {
  // Compressed textures refuse sub-updates, and the rectangle must lie inside level 0.
  if (!_name || !data) return false;
  const PixelFormatInfo* info = getPixelFormatInfo(_pixelFormat);
  if (!info || info->compressed) return false;
  // The sums are formed in int64_t so an offset near INT_MAX cannot wrap. On a 100 x 100 texture,
  // offsetX 90 with width 10 passes and width 11 fails.
  if (offsetX < 0 || offsetY < 0 || width <= 0 || height <= 0 ||
      int64_t(offsetX) + width > _pixelsWide || int64_t(offsetY) + height > _pixelsHigh) {
    return false;
  }
  GL::bindTexture2D(_name);
  // Rows of data are read as tightly packed, whatever alignment the first upload chose.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, info->format, info->type,
                  data);
  return true;
}

void Texture2D::drawAtPoint(const Point& point) {
  // At the default _maxS and _maxT of 1, this is the texture's size in pixels.
  const float width = float(_pixelsWide) * _maxS;
  const float height = float(_pixelsHigh) * _maxT;
  drawInRect(Rect(point.x, point.y, width, height));
}

void Texture2D::drawInRect(const Rect& rect) {
  if (!_shaderProgram) return;
  // Triangle-strip order is bottom-left, bottom-right, top-left, top-right. t runs from _maxT at
  // the bottom to 0 at the top, so the first row of texture data shows at the top of the
  // rectangle.
  const GLfloat coordinates[] = {0.0f, _maxT, _maxS, _maxT, 0.0f, 0.0f, _maxS, 0.0f};
  const GLfloat left = rect.origin.x;
  const GLfloat bottom = rect.origin.y;
  const GLfloat right = rect.origin.x + rect.size.width;
  const GLfloat top = rect.origin.y + rect.size.height;
  const GLfloat vertices[] = {left, bottom, right, bottom, left, top, right, top};

  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_TEX_COORDS);
  _shaderProgram->use();
  _shaderProgram->setUniformsForBuiltins();
  GL::bindTexture2D(_name);

  // With no array buffer bound, the attribute pointers below are addresses of the local arrays,
  // which live until glDrawArrays returns.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORDS, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void Texture2D::setTexParameters(const TexParams& texParams) {
  // Binds first because glTexParameteri acts on the bound texture; the values are passed on
  // unchecked.
  GL::bindTexture2D(_name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(texParams.minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(texParams.magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(texParams.wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(texParams.wrapT));
}

void Texture2D::setAliasTexParameters() {
  // The flag is recorded even without a GL name, so a later initWithMipmaps picks nearest
  // filtering.
  if (!_antialiasEnabled) return;
  _antialiasEnabled = false;
  if (!_name) return;
  GL::bindTexture2D(_name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  _hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void Texture2D::setAntiAliasTexParameters() {
  if (_antialiasEnabled) return;
  _antialiasEnabled = true;
  if (!_name) return;
  GL::bindTexture2D(_name);
  // The mipmap filter is chosen only when levels exist, whether they were uploaded or made by
  // generateMipmap.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  _hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void Texture2D::generateMipmap() {
  GL::bindTexture2D(_name);
  glGenerateMipmap(GL_TEXTURE_2D);
  _hasMipmaps = true;
}

const char* Texture2D::getStringForFormat() const {
  switch (_pixelFormat) {
    case PixelFormat::RGBA8888:
      return "RGBA8888";
    case PixelFormat::RGB888:
      return "RGB888";
    case PixelFormat::RGB565:
      return "RGB565";
    case PixelFormat::A8:
      return "A8";
    case PixelFormat::I8:
      return "I8";
    case PixelFormat::AI88:
      return "AI88";
    case PixelFormat::RGBA4444:
      return "RGBA4444";
    case PixelFormat::RGB5A1:
      return "RGB5A1";
    case PixelFormat::PVRTC4:
      return "PVRTC4";
    case PixelFormat::PVRTC2:
      return "PVRTC2";
    default:
      return nullptr;
  }
}

unsigned int Texture2D::getBitsPerPixelForFormat(PixelFormat format) {
  const PixelFormatInfo* info = getPixelFormatInfo(format);
  return info ? unsigned(info->bpp) : 0;
}

unsigned int Texture2D::getBitsPerPixelForFormat() const {
  return getBitsPerPixelForFormat(_pixelFormat);
}

Size Texture2D::getContentSize() const {
  const float scale = Director::getInstance()->getContentScaleFactor();
  // Pixels are divided by the scale factor, so 200 pixels at scale 2 are 100 points.
  return Size(_contentSize.width / scale, _contentSize.height / scale);
}

void Texture2D::setShaderProgram(GLProgram* program) {
  // The same program returns early so its count is untouched; otherwise the new one is retained
  // before the old one is released.
  if (program == _shaderProgram) return;
  if (program) program->retain();
  if (_shaderProgram) _shaderProgram->release();
  _shaderProgram = program;
}

}  // namespace kite
