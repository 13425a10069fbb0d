/*
 * Wraps a FreeType face for labels: it opens a font file from memory at a pixel size, reports
 * metrics and kerning, and renders single glyphs into coverage bitmaps that renderCharAt copies
 * onto an atlas page. One shared FreeType library starts on demand; each face and stroker counts
 * as live, and shutdownFreeType ends the library only when none remain, otherwise leaving the
 * shutdown to the last release. getGlyphBitmap renders a glyph's body and, with an outline size,
 * also strokes its border and interleaves outline and body as two-byte pixels. renderCharAt clips
 * that image to the page, first turning it into a distance map when distance fields are on.
 */
#include "kite/2d/labels/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_STROKER_H

#include <algorithm>
#include <cstring>

#include "kite/2d/labels/DistanceField.h"
#include "kite/2d/labels/FontAtlas.h"
#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"

namespace kite {

namespace {

// Pages are square at this size: renderCharAt clips both axes to it, and outline boxes wider or
// taller than four pages are refused.
constexpr int kPageSize = FontAtlas::CacheTextureWidth;

// The library of the label fonts (the system-font renderer keeps its own). `live` counts
// the faces and strokers made from it; a shutdown asked for while some live waits for the
// last of them.
struct Library {
  FT_Library handle = nullptr;
  int live = 0;
  bool shutdownPending = false;
};

Library& library() {
  static Library lib;
  return lib;
}

FT_Library startLibrary() {
  Library& lib = library();
  // A new start cancels any pending shutdown, so the library outlives the object about to be made
  // from it.
  lib.shutdownPending = false;
  if (!lib.handle && FT_Init_FreeType(&lib.handle) != 0) {
    lib.handle = nullptr;
    log("FontFreeType: FreeType cannot start");
  }
  return lib.handle;
}

void releaseLibraryObject() {
  Library& lib = library();
  // The guard keeps the count from going below zero on an unmatched release.
  if (lib.live > 0) --lib.live;
  // The library ends here only when the last live object goes after a shutdown was asked for.
  if (lib.live == 0 && lib.shutdownPending && lib.handle) {
    FT_Done_FreeType(lib.handle);
    lib.handle = nullptr;
    lib.shutdownPending = false;
  }
}

// 26.6 to whole pixels, rounding down.
long floor26(long value) { return value >> 6; }

}  // namespace

void FontFreeType::shutdownFreeType() {
  Library& lib = library();
  if (!lib.handle) return;
  // Faces or strokers still use the library, so ending it is left to releaseLibraryObject.
  if (lib.live > 0) {
    lib.shutdownPending = true;
    return;
  }
  FT_Done_FreeType(lib.handle);
  lib.handle = nullptr;
}

bool FontFreeType::isFreeTypeRunning() { return library().handle != nullptr; }

FontFreeType* FontFreeType::create(const std::string& fontName, int fontSize,
                                   GlyphCollection glyphs, const char* customGlyphs,
                                   bool distanceFieldEnabled, int outline) {
  auto* font = new FontFreeType(distanceFieldEnabled, outline);
  font->setCurrentGlyphCollection(glyphs, customGlyphs);
  if (!font->createFontObject(fontName, fontSize)) {
    font->release();
    return nullptr;
  }
  return font;
}

FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline)
    : _distanceFieldEnabled(distanceFieldEnabled), _outlineSize(outline) {
  // The stroker exists only for an outline size above 0; if it cannot be made, _stroker stays null
  // and outlined glyphs come back without an image.
  if (outline > 0) {
    FT_Library lib = startLibrary();
    FT_Stroker stroker = nullptr;
    if (lib && FT_Stroker_New(lib, &stroker) == 0) {
      ++library().live;
      _stroker = stroker;
      // The radius is in 26.6 units: an outline of 2 gives 128.
      FT_Stroker_Set(_stroker, FT_Fixed(outline) * 64, FT_STROKER_LINECAP_ROUND,
                     FT_STROKER_LINEJOIN_ROUND, 0);
    }
  }
}

FontFreeType::~FontFreeType() {
  // Each stroker and face added one to the live count, so each release here matches one increment.
  if (_stroker) {
    FT_Stroker_Done(_stroker);
    releaseLibraryObject();
  }
  if (_fontRef) {
    FT_Done_Face(_fontRef);
    releaseLibraryObject();
  }
}

bool FontFreeType::createFontObject(const std::string& fontName, int fontSize) {
  _fontName = fontName;
  FileUtils* files = FileUtils::getInstance();
  const std::string fullPath = files ? files->fullPathForFilename(fontName) : fontName;
  // The bytes stay in _fontData for the face's lifetime because FT_New_Memory_Face reads from that
  // memory rather than copying it.
  _fontData = loadFontFile(fullPath);
  if (!_fontData) {
    log("FontFreeType: cannot read the font file \"%s\"", loggedText(fontName).c_str());
    return false;
  }
  // Sizes outside 1 to 4096 are refused before any FreeType call.
  if (fontSize <= 0 || fontSize > 4096) {
    log("FontFreeType: size %d refused for \"%s\"", fontSize, loggedText(fontName).c_str());
    return false;
  }
  FT_Library lib = startLibrary();
  if (!lib) return false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, _fontData->data(), FT_Long(_fontData->size()), 0, &face) != 0) {
    log("FontFreeType: \"%s\" is not a font FreeType can open", loggedText(fontName).c_str());
    return false;
  }
  // The face counts as live as soon as it exists, so the failures below leave it for the
  // destructor to close and uncount.
  ++library().live;
  _fontRef = face;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    log("FontFreeType: \"%s\" has no Unicode character map", loggedText(fontName).c_str());
    return false;
  }
  // The char size is in 26.6 at 72 dpi, so points equal pixels: size 24 gives 24 * 64 = 1536.
  if (FT_Set_Char_Size(face, FT_F26Dot6(fontSize) * 64, FT_F26Dot6(fontSize) * 64, 72, 72) != 0) {
    log("FontFreeType: size %d refused for \"%s\"", fontSize, loggedText(fontName).c_str());
    return false;
  }
  return true;
}

FontAtlas* FontFreeType::createFontAtlas() {
  auto* atlas = new FontAtlas(*this);
  // A fixed collection has all its characters rendered into the atlas now; a dynamic one leaves
  // rendering until text needs them.
  if (_usedGlyphs != GlyphCollection::DYNAMIC) {
    if (const char* glyphs = getCurrentGlyphCollection()) {
      atlas->prepareLetterDefinitions(getUTF16Text(glyphs));
    }
  }
  // The atlas keeps the only reference on this font.
  release();
  return atlas;
}

int FontFreeType::getFontMaxHeight() const {
  // The metrics are in 26.6 units: 1600 floors to 25 pixels.
  return _fontRef ? int(floor26(_fontRef->size->metrics.height)) : 0;
}

int FontFreeType::getFontAscender() const {
  return _fontRef ? int(floor26(_fontRef->size->metrics.ascender)) : 0;
}

bool FontFreeType::hasKerning() const { return _fontRef && FT_HAS_KERNING(_fontRef); }

std::vector<int> FontFreeType::getHorizontalKerningForTextUTF16(const std::u16string& text) const {
  if (!_fontRef || text.empty()) return {};
  std::vector<int> kernings(text.size(), 0);
  if (hasKerning()) {
    for (size_t i = 1; i < text.size(); ++i) {
      kernings[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
    }
  }
  return kernings;
}

int FontFreeType::getHorizontalKerningForChars(char16_t firstChar, char16_t secondChar) const {
  if (!_fontRef) return 0;
  // A character missing from the face has index 0, and the pair then has no kerning.
  const FT_UInt first = FT_Get_Char_Index(_fontRef, firstChar);
  if (!first) return 0;
  const FT_UInt second = FT_Get_Char_Index(_fontRef, secondChar);
  if (!second) return 0;
  FT_Vector kerning;
  if (FT_Get_Kerning(_fontRef, first, second, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
  // The shift floors toward negative infinity: -130 in 26.6 gives -3.
  return int(floor26(kerning.x));
}

GlyphBitmap FontFreeType::getGlyphBitmap(char16_t theChar) const {
  GlyphBitmap glyph;
  const FT_UInt index = _fontRef ? FT_Get_Char_Index(_fontRef, theChar) : 0;
  // With distance fields the glyph is loaded without hinting or autohinting.
  const FT_Int32 flags = _distanceFieldEnabled
                             ? (FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT)
                             : FT_LOAD_RENDER;
  // A missing character or a failed load gives an empty GlyphBitmap.
  if (!index || FT_Load_Glyph(_fontRef, index, flags) != 0) return glyph;

  FT_GlyphSlot slot = _fontRef->glyph;
  glyph.rect.origin.x = float(floor26(slot->metrics.horiBearingX));
  // The bearing counts upward from the baseline and the rectangle counts downward: a bearing of 18
  // pixels gives an origin y of -18.
  glyph.rect.origin.y = float(-floor26(slot->metrics.horiBearingY));
  glyph.rect.size.width = float(floor26(slot->metrics.width));
  glyph.rect.size.height = float(floor26(slot->metrics.height));
  glyph.xAdvance = int(floor26(slot->metrics.horiAdvance));

  // Coverage bytes, one per pixel, rows packed: FreeType's rows are `pitch` bytes apart
  // (negative for bottom-up) and mono rows hold one bit per pixel.
  const FT_Bitmap& bitmap = slot->bitmap;
  const long width = long(bitmap.width);
  const long rows = long(bitmap.rows);
  std::vector<unsigned char> body;
  if (bitmap.buffer && width > 0 && rows > 0 &&
      (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO)) {
    body.resize(size_t(width * rows));
    const long pitch = bitmap.pitch;
    // With a negative pitch the top row is taken |pitch| * (rows - 1) bytes past buffer, and each
    // step of pitch then moves up one row in memory.
    const unsigned char* first = pitch >= 0 ? bitmap.buffer : bitmap.buffer - pitch * (rows - 1);
    for (long y = 0; y < rows; ++y) {
      const unsigned char* row = first + y * pitch;
      unsigned char* out = body.data() + y * width;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        std::memcpy(out, row, size_t(width));
      } else {
        // Mono rows keep pixel 0 in the top bit of byte 0: x = 10 reads byte 1 with mask 0x20, and
        // a set bit becomes 255.
        for (long x = 0; x < width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
    }
  }

  if (_outlineSize <= 0) {
    if (!body.empty()) {
      glyph.pixels = std::move(body);
      glyph.width = width;
      glyph.height = rows;
      glyph.pitch = width;
    }
    return glyph;
  }

  std::vector<unsigned char> outline;
  long w = 0, h = 0, xMin = 0, yMax = 0;
  // Without a stroker or a usable outline the result keeps only the body's origin, with no size,
  // advance or image.
  if (!_stroker || !getGlyphBitmapWithOutline(index, outline, w, h, xMin, yMax)) {
    GlyphBitmap invalid;
    invalid.rect.origin = glyph.rect.origin;
    return invalid;
  }
  // Two bytes a pixel: the outline, then the body placed `_outlineSize` pixels right of
  // and below the outline box's corner; body pixels outside the box are dropped.
  std::vector<unsigned char> image(size_t(w * h * 2), 0);
  for (long y = 0; y < h; ++y) {
    // Outline coverage fills the even bytes, leaving the odd bytes for the body.
    for (long x = 0; x < w; ++x) image[size_t((y * w + x) * 2)] = outline[size_t(y * w + x)];
  }
  if (!body.empty()) {
    for (long y = 0; y < rows; ++y) {
      // With an outline of 2, body pixel (0, 0) lands at (2, 2) of the outline box.
      const long ty = y + _outlineSize;
      if (ty < 0 || ty >= h) continue;
      for (long x = 0; x < width; ++x) {
        const long tx = x + _outlineSize;
        if (tx < 0 || tx >= w) continue;
        image[size_t((ty * w + tx) * 2 + 1)] = body[size_t(y * width + x)];
      }
    }
  }
  glyph.rect.origin.x = float(floor26(xMin));
  glyph.rect.origin.y = float(-floor26(yMax));
  // The advance grows by how much wider the box is than the body: advance 10, body 8 and box 12
  // give 14.
  glyph.xAdvance = int(float(glyph.xAdvance) + float(w) - glyph.rect.size.width);
  glyph.rect.size.width = float(w);
  glyph.rect.size.height = float(h);
  // A blank stroked glyph keeps its metrics but gets no pixels.
  if (w > 0 && h > 0) {
    glyph.pixels = std::move(image);
    glyph.width = w;
    glyph.height = h;
    glyph.pitch = w * 2;
  }
  return glyph;
}

bool FontFreeType::getGlyphBitmapWithOutline(unsigned int glyphIndex,
                                             std::vector<unsigned char>& out, long& w, long& h,
                                             long& xMin, long& yMax) const {
  // Reloaded without embedded bitmaps so that it can be stroked; a glyph that is not an outline
  // gives false.
  if (FT_Load_Glyph(_fontRef, glyphIndex, FT_LOAD_NO_BITMAP) != 0) return false;
  if (_fontRef->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(_fontRef->glyph, &glyph) != 0) return false;
  // Replaces the glyph with the outer border only (inside false) and frees the original (destroy
  // true).
  FT_Glyph_StrokeBorder(&glyph, _stroker, false, true);
  if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    FT_Done_Glyph(glyph);
    return false;
  }
  FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
  FT_BBox bbox;
  // The box is grid-fitted, so its extents are whole pixels: xMin -128 and xMax 896 give w = 16.
  FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
  w = floor26(bbox.xMax - bbox.xMin);
  h = floor26(bbox.yMax - bbox.yMin);
  // xMin and yMax stay in 26.6 units; getGlyphBitmap floors them.
  xMin = bbox.xMin;
  yMax = bbox.yMax;
  // Oversized boxes are refused before w * h bytes are allocated.
  if (w > 4 * kPageSize || h > 4 * kPageSize) {
    FT_Done_Glyph(glyph);
    return false;
  }
  out.clear();
  if (w <= 0 || h <= 0) {
    // A blank glyph (the space): no image, but the advance stands.
    w = h = 0;
    FT_Done_Glyph(glyph);
    return true;
  }
  out.assign(size_t(w * h), 0);

  FT_Bitmap target;
  FT_Bitmap_Init(&target);
  target.rows = unsigned(h);
  target.width = unsigned(w);
  // The renderer draws straight into out, rows w bytes apart.
  target.pitch = int(w);
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  target.buffer = out.data();

  FT_Raster_Params params;
  std::memset(&params, 0, sizeof(params));
  params.source = outline;
  params.target = &target;
  params.flags = FT_RASTER_FLAG_AA;
  // Moving the box's lower-left corner to the origin makes the outline fill the target exactly.
  FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
  // Uses the shared library handle, which the stroker's live count keeps running.
  FT_Outline_Render(library().handle, outline, &params);
  FT_Done_Glyph(glyph);
  return true;
}

void FontFreeType::renderCharAt(unsigned char* dest, int posX, int posY,
                                const GlyphBitmap& bitmap) const {
  if (!dest || !bitmap.hasImage()) return;
  const unsigned char* source = bitmap.pixels.data();
  long width = bitmap.width;
  long height = bitmap.height;
  long pitch = bitmap.pitch;
  int bytesPerPixel = 1;
  std::vector<unsigned char> field;
  if (_distanceFieldEnabled) {
    // The distance map adds DistanceMapSpread on each side, so width, height and pitch grow to
    // match.
    field = makeDistanceMap(source, width, height);
    width += 2 * DistanceMapSpread;
    height += 2 * DistanceMapSpread;
    pitch = width;
    source = field.data();
  } else if (_outlineSize > 0) {
    // Outlined images carry two bytes a pixel, so the copy offsets and lengths double.
    bytesPerPixel = 2;
  }
  // Clip to the page: the image may reach past its right or bottom edge.
  const long x0 = std::max(0, posX);
  const long y0 = std::max(0, posY);
  const long x1 = std::min<long>(kPageSize, posX + width);
  const long y1 = std::min<long>(kPageSize, posY + height);
  if (x0 >= x1 || y0 >= y1) return;
  for (long y = y0; y < y1; ++y) {
    // Source rows step by the image's pitch, and the start skips the columns clipped on the left.
    const unsigned char* row = source + (y - posY) * pitch + (x0 - posX) * bytesPerPixel;
    unsigned char* out = dest + (y * kPageSize + x0) * bytesPerPixel;
    std::memcpy(out, row, size_t((x1 - x0) * bytesPerPixel));
  }
}

}  // namespace kite
