#pragma once

#include <ft2build.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H

#include "game/dfont/RenderPass.h"
#include "kite/platform/FontFileCache.h"

namespace kite {
class Texture2D;
}

// The rich-text glyph renderer: fonts registered under aliases render characters once into
// slots of shared 256 × 256 RGBA pages, which every rich-text label showing the character
// shares by reference count. Everything here runs on the GL thread and is not locked;
// fonts, faces, pages and their textures live until the process ends.
namespace dfont {

class GlyphPage;

// The style argument of addFont: which passes a font draws, in drawing order.
enum RenderStyle : int {
  Plain = 0,    // the text colour
  Stroke = 1,   // the text colour, widened by the stroke
  Outline = 2,  // the outline colour widened by the stroke, then the text colour over it
  Shadow = 3,   // the outline colour moved right and down by the stroke, then the text
};

class FontFace;

// Adds the passes of a style to the face: a style outside 0 .. 3 draws as plain; a negative
// or non-numeric stroke width counts as 0 and one above 32 pixels as 32.
void addStylePasses(FontFace* face, int style, uint32_t color, float strokeWidth,
                    uint32_t outlineColor);

// One cell of a page; the rich-text glyph element reads these fields. A user holds one
// reference from GlyphFont::getGlyph and gives it back with release().
struct GlyphSlot {
  uint64_t code = 0;
  int64_t refCount = 0;
  // Top-left texel in the page texture.
  int x = 0;
  int y = 0;
  // The bitmap last copied into the slot, its transparent border included; the glyph's
  // texture rectangle is (x, y, width, height). Never larger than the slot.
  int width = 0;
  int height = 0;
  int bearingX = 0;
  int bearingY = 0;
  int contentWidth = 0;
  int contentHeight = 0;
  int advance = 0;
  int boxHeight = 0;
  GlyphPage* page = nullptr;
  IBitmap* pendingBitmap = nullptr;

  // One reference less; at 0 the slot becomes free but keeps its glyph until reused.
  void release();
};

// One font file opened at one pixel size, with its render passes.
class FontFace {
 public:
  // Where the bytes come from: a game font through the file layer (bundle, hot update,
  // scrambled files) as a memory face, or a system font by its absolute path.
  enum class Source { FileLayer, System };

  // Null when FreeType cannot open the face, the face index is outside 0 .. 0xFFFF, or a
  // scalable face is asked for a size outside 1 .. kMaxPixelSize.
  static std::unique_ptr<FontFace> open(FT_Library library, const std::string& path, Source source,
                                        int faceIndex, int width, int height);
  static constexpr int kMaxPixelSize = 254;

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // Adds the pass pair for the options and widens the pass margin.
  void addRenderPass(const RenderOptions& options);
  // Renders the character through the passes; false when the face lacks it or a pass fails.
  bool loadGlyph(uint64_t code, RenderedGlyph& result);

  const std::string& getPath() const { return _path; }
  bool isFixedSize() const { return _fixedSize; }
  int getPixelWidth() const { return _pixelWidth; }
  int getPixelHeight() const { return _pixelHeight; }
  unsigned getPassMargin() const { return _passMargin; }
  FT_Face getFTFace() const { return _face; }
  // Null before the first pass.
  RenderPassSet* getPassSet() const { return _passes.get(); }
  // The last createFont setting, kept with the face.
  int getReserved() const { return _reserved; }
  void setReserved(int value) { _reserved = value; }

 private:
  FontFace() = default;

  FT_Library _library = nullptr;
  std::string _path;
  kite::FontFileBytes _bytes;  // a memory face's bytes, held as long as the face
  bool _fixedSize = false;
  int _pixelWidth = 0;
  int _pixelHeight = 0;
  unsigned _passMargin = 0;
  FT_Face _face = nullptr;
  std::unique_ptr<RenderPassSet> _passes;
  int _reserved = 0;
};

// One texture of equal slots. Holds one reference on its texture.
class GlyphPage {
 public:
  // Creates the slots and the texture (transparent, filtered by the face's kind). Without a
  // GL context the page keeps its slots but has no texture.
  GlyphPage(FontFace* face, int width, int height, int slotWidth, int slotHeight);
  ~GlyphPage();
  GlyphPage(const GlyphPage&) = delete;
  GlyphPage& operator=(const GlyphPage&) = delete;

  // Renders the code into the lowest free slot (which stays free until taken); null when no
  // slot is free or the face cannot render it.
  GlyphSlot* loadGlyph(uint64_t code);
  // Copies the pending bitmaps into the texture, each clipped to its slot; no GL call when
  // nothing is pending.
  void upload();

  bool hasFreeSlot() const { return !_freeSlots.empty(); }
  size_t getFreeSlotCount() const { return _freeSlots.size(); }
  size_t getPendingCount() const { return _pending.size(); }
  int getSlotCount() const { return int(_slots.size()); }
  GlyphSlot* getSlot(int index) { return &_slots[size_t(index)]; }
  int getColumns() const { return _columns; }
  int getRows() const { return _rows; }
  int getWidth() const { return _width; }
  int getHeight() const { return _height; }
  int getSlotWidth() const { return _slotWidth; }
  int getSlotHeight() const { return _slotHeight; }
  // Null without a GL context.
  kite::Texture2D* getTexture() const { return _texture; }

 private:
  friend struct GlyphSlot;
  friend class GlyphFont;
  void markFree(GlyphSlot* slot);
  void markUsed(GlyphSlot* slot);

  FontFace* _face;
  std::vector<GlyphSlot> _slots;
  int _width;
  int _height;
  int _slotWidth;
  int _slotHeight;
  int _columns;
  int _rows;
  kite::Texture2D* _texture = nullptr;
  std::vector<GlyphSlot*> _pending;
  std::set<size_t> _freeSlots;  // indices into _slots, lowest first
};

// One registered alias: its face and up to maxPages pages of cached glyphs.
class GlyphFont {
 public:
  static constexpr int maxPages = 8;
  static constexpr int pageWidth = 256;
  static constexpr int pageHeight = 256;
  // The code drawn for characters the face lacks.
  static constexpr uint64_t kReplacementCode = 42;

  explicit GlyphFont(std::unique_ptr<FontFace> face);
  ~GlyphFont();
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  // The slot of the character with one more reference (the caller gives it back with
  // GlyphSlot::release); a character the face lacks shares the one slot of '*'. Null when
  // every slot of all pages is in use, or not even '*' renders.
  GlyphSlot* getGlyph(uint64_t code);
  // Uploads the pending bitmaps of every page, pages in order.
  void flush();
  int getPixelHeight() const { return _face->getPixelHeight(); }

  FontFace* getFace() const { return _face.get(); }
  int getCellWidth() const { return _cellWidth; }
  int getCellHeight() const { return _cellHeight; }
  size_t getPageCount() const { return _pages.size(); }
  GlyphPage* getPage(size_t index) const { return _pages[index].get(); }

 private:
  GlyphSlot* loadIntoPages(uint64_t code, bool& full);
  void registerSlot(GlyphSlot* slot);
  static GlyphSlot* take(GlyphSlot* slot);

  std::unique_ptr<FontFace> _face;
  std::vector<std::unique_ptr<GlyphPage>> _pages;
  std::unordered_map<uint64_t, GlyphSlot*> _codeMap;
  std::unordered_map<GlyphSlot*, uint64_t> _slotMap;
  int _cellWidth;
  int _cellHeight;
};

// The fonts by alias, and the FreeType library of the glyph renderer (its own, apart from
// the engine's label fonts and the system-font renderer). One per process, never destroyed.
class FontCatalog {
 public:
  // The default alias and the device font files the default font is looked up under; on
  // this platform the device names stand for the face fontconfig answers for
  // kDeviceFontPattern.
  static constexpr const char* kDefaultAlias = "default";
  static constexpr const char* kDeviceFontFile = "STHeiti-Light.ttc";
  static constexpr const char* kDeviceFontFileAlt = "STHeiti Light.ttc";
  static constexpr const char* kDeviceFontPattern = "sans-serif:lang=zh-cn";

  // Creates the catalog on the first call and registers the default font: 18 px, white,
  // plain, from the device font.
  static FontCatalog* getInstance();

  // A null alias means "default". A registered alias yields its font (perhaps null); an
  // unknown one null, or with useDefault the "default" entry (inserted as null if absent).
  GlyphFont* findFont(const char* alias, bool useDefault);
  // Registers a font once per alias; later calls for the alias return the first font
  // unchanged. A file that cannot be opened falls back to the two device font names; if
  // all fail the alias stays unregistered and the result is the default font. The style's
  // passes as addStylePasses adds them; a font whose slot would not fit a page is refused.
  GlyphFont* addFont(const char* alias, const char* fontFile, uint32_t color, int size, int style,
                     float strokeWidth, uint32_t outlineColor, int faceIndex, int reserved);

  // Where a font file's bytes are: a file the file layer finds, or, for the device font
  // names, the system face fontconfig answers. False when neither.
  bool resolveFontFile(const std::string& fontFile, std::string& path,
                       FontFace::Source& source) const;

  FT_Library getLibrary() const { return _library; }
  static constexpr float kMaxStrokeWidth = 32.0f;

 private:
  FontCatalog();
  std::unique_ptr<FontFace> openFace(const std::string& fontFile, int faceIndex, int size);

  FT_Library _library = nullptr;
  std::map<std::string, GlyphFont*> _fonts;
  std::vector<std::unique_ptr<GlyphFont>> _owned;
};

}  // namespace dfont
