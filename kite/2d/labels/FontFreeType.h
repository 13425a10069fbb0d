#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kite/2d/labels/Font.h"
#include "kite/math/Geometry.h"
#include "kite/platform/FontFileCache.h"

struct FT_FaceRec_;
struct FT_StrokerRec_;

namespace kite {

// One glyph image as a FreeType font hands it to its atlas: rows top to bottom, `pitch`
// bytes apart, one coverage byte per pixel (two for outline fonts: outline, then body).
struct GlyphBitmap {
  std::vector<unsigned char> pixels;
  long width = 0;
  long height = 0;
  // Bytes from one row to the next.
  long pitch = 0;
  // Pixels: x the left bearing, y the negated top bearing (down from the baseline).
  Rect rect;
  int xAdvance = 0;

  bool hasImage() const { return !pixels.empty() && width > 0 && height > 0; }
};

// A TrueType or OpenType face read through the file layer, giving plain, outlined or
// distance-field glyph images for the dynamic atlases, kerning and the line metrics. The
// bytes of a font file are shared by every face made from it and by the system-font
// renderer (FontFileCache). Made only by the atlas cache; belongs to the atlas made from
// it. Main thread only.
//
// The FreeType library of these fonts starts with the first face or stroker and is
// released by `shutdownFreeType` (the director's reset) only once no face or stroker of
// it is alive; until then the release waits for the last one.
class FontFreeType : public Font {
 public:
  // Pixels of distance field added on each side of a glyph.
  static constexpr int DistanceMapSpread = 3;

  // Sizes in pixels. The result carries one reference (it is not autoreleased); null when
  // the file cannot be read, FreeType rejects it, it has no Unicode map or the size is
  // refused (one log line naming the file).
  static FontFreeType* create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                              const char* customGlyphs, bool distanceFieldEnabled, int outline);
  static void shutdownFreeType();
  // Whether the library is up (for tests).
  static bool isFreeTypeRunning();

  ~FontFreeType() override;

  FontAtlas* createFontAtlas() override;
  std::vector<int> getHorizontalKerningForTextUTF16(const std::u16string& text) const override;
  int getHorizontalKerningForChars(char16_t firstChar, char16_t secondChar) const;
  int getFontMaxHeight() const override;
  virtual int getFontAscender() const;
  bool hasKerning() const;

  // The image of one glyph; without an image (a blank or an invalid glyph) only the rect
  // and advance are set: an invalid glyph has size 0 and advance 0.
  GlyphBitmap getGlyphBitmap(char16_t theChar) const;
  // Writes a glyph image into a page buffer of 1024 × 1024 pixels of `bytesPerPixel`
  // bytes with its top-left corner at (posX, posY); what falls outside the page is clipped.
  // Distance-field fonts write the glyph's field, 6 pixels wider and higher.
  void renderCharAt(unsigned char* dest, int posX, int posY, const GlyphBitmap& bitmap) const;

  bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
  int getOutlineSize() const { return _outlineSize; }
  const std::string& getFontName() const { return _fontName; }

 private:
  FontFreeType(bool distanceFieldEnabled, int outline);
  bool createFontObject(const std::string& fontName, int fontSize);
  // The stroked outline's coverage, w × h bytes, and its grid-fitted box (26.6).
  bool getGlyphBitmapWithOutline(unsigned int glyphIndex, std::vector<unsigned char>& out, long& w,
                                 long& h, long& xMin, long& yMax) const;

  FT_FaceRec_* _fontRef = nullptr;
  FT_StrokerRec_* _stroker = nullptr;
  std::string _fontName;
  FontFileBytes _fontData;
  bool _distanceFieldEnabled = false;
  int _outlineSize = 0;
};

}  // namespace kite
