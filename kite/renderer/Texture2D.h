#pragma once

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <map>
#include <string>

#include "kite/base/FontDefinition.h"
#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"
#include "kite/platform/PixelFormat.h"

namespace kite {

class GLProgram;
class Image;

// One OpenGL ES 2D texture, made from a decoded Image, raw pixels, a list of mipmap levels
// or system-font text. Uncompressed pixels are converted to the wanted pixel format on the
// way; PVRTC data is uploaded compressed. Its pixel formats and their table are the image
// readers' (kite/platform/PixelFormat.h). Owns its GL name and retains its shader program.
// Main thread only (the GL context is current there), except the static pixel-format
// table, which any thread may read.
class Texture2D : public Ref {
 public:
  using PixelFormat = kite::PixelFormat;
  using PixelFormatInfo = kite::PixelFormatInfo;
  using PixelFormatInfoMap = kite::PixelFormatInfoMap;

  // Texture parameters as glTexParameteri takes them.
  struct TexParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
  };

  // The pixel-format table (kite::getPixelFormatInfoMap); any thread.
  static const PixelFormatInfoMap& getPixelFormatInfoMap();
  // The table row of a format, or null.
  static const PixelFormatInfo* getPixelFormatInfo(PixelFormat format);

  // The format uncompressed images are converted to when no format is asked for. The
  // director sets it from the configuration at start-up; AUTO until then.
  static void setDefaultAlphaPixelFormat(PixelFormat format);
  static PixelFormat getDefaultAlphaPixelFormat();
  // Whether PVR files that do not say so carry premultiplied alpha.
  static void PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
  static bool getPVRImagesHavePremultipliedAlpha();

  Texture2D();
  ~Texture2D() override;

  virtual std::string getDescription() const;

  // Uploads the levels (level 0 first, each half the size of the one before) in the given
  // format. Fails on no levels, a format without a table row, compressed data the GPU
  // cannot sample, or a GL error. Any previous GL name is deleted first.
  bool initWithMipmaps(MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                       int pixelsHigh);
  // One level of dataLen bytes; contentSize is not used.
  bool initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                    int pixelsHigh, const Size& contentSize);
  // Converts to the default alpha pixel format (or uploads compressed/mipmapped data as it
  // is). Premultiplied alpha follows the image for converted data; compressed and mipmapped
  // uploads never have it. Fails on a null image, one above the GPU's maximum texture size,
  // or an upload that the GL refuses.
  bool initWithImage(Image* image);
  // As above with a wanted format; NONE and AUTO mean the default alpha pixel format.
  bool initWithImage(Image* image, PixelFormat format);
  // Text in a system font, white, through the platform's text renderer; premultiplied.
  bool initWithString(const char* text, const std::string& fontName, float fontSize,
                      const Size& dimensions = Size(0, 0),
                      TextHAlignment hAlignment = TextHAlignment::CENTER,
                      TextVAlignment vAlignment = TextVAlignment::TOP);
  bool initWithString(const char* text, const FontDefinition& textDefinition);

  // Replaces a sub-rectangle of level 0 with pixels in the texture's own format. False
  // without a GL name, with a format without a table row, or outside the texture.
  bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

  // Immediate drawing with the texture's program (client-side arrays), for debugging and
  // custom commands.
  void drawAtPoint(const Point& point);
  void drawInRect(const Rect& rect);

  void setTexParameters(const TexParams& texParams);
  void setTexParameters(GLuint minFilter, GLuint magFilter, GLuint wrapS, GLuint wrapT) {
    setTexParameters(TexParams{minFilter, magFilter, wrapS, wrapT});
  }
  // Linear filtering (mipmapped when there are mipmaps), the default.
  void setAntiAliasTexParameters();
  // Nearest filtering.
  void setAliasTexParameters();
  void generateMipmap();

  // The name of the texture's format for the formats that have one, else null.
  const char* getStringForFormat() const;
  // 0 for NONE and for formats without a table row.
  unsigned int getBitsPerPixelForFormat() const;
  static unsigned int getBitsPerPixelForFormat(PixelFormat format);

  PixelFormat getPixelFormat() const { return _pixelFormat; }
  int getPixelsWide() const { return _pixelsWide; }
  int getPixelsHigh() const { return _pixelsHigh; }
  GLuint getName() const { return _name; }
  const Size& getContentSizeInPixels() const { return _contentSize; }
  // In points: pixels divided by the director's content scale factor.
  Size getContentSize() const;
  GLfloat getMaxS() const { return _maxS; }
  void setMaxS(GLfloat maxS) { _maxS = maxS; }
  GLfloat getMaxT() const { return _maxT; }
  void setMaxT(GLfloat maxT) { _maxT = maxT; }
  GLProgram* getShaderProgram() const { return _shaderProgram; }
  // Retains the new program, releases the old one.
  void setShaderProgram(GLProgram* program);
  bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
  bool hasMipmaps() const { return _hasMipmaps; }

  // Converts pixels between formats (see the .cpp for the pairs served). Returns the format
  // reached; `outData` is `data` itself when nothing was converted, otherwise a new
  // malloc'ed buffer of `outDataLen` bytes that the caller frees.
  static PixelFormat convertDataToFormat(const unsigned char* data, ssize_t dataLen,
                                         PixelFormat originFormat, PixelFormat format,
                                         unsigned char** outData, ssize_t* outDataLen);

 protected:
  void deleteName();

  PixelFormat _pixelFormat = PixelFormat::AUTO;
  int _pixelsWide = 0;
  int _pixelsHigh = 0;
  GLuint _name = 0;
  GLfloat _maxS = 0;
  GLfloat _maxT = 0;
  Size _contentSize;
  bool _hasPremultipliedAlpha = false;
  bool _hasMipmaps = false;
  GLProgram* _shaderProgram = nullptr;
  bool _antialiasEnabled = true;
};

}  // namespace kite
