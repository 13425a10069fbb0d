#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kite/base/Ref.h"

namespace kite {

class FontAtlas;

// The glyphs a FreeType atlas renders when it is made; DYNAMIC renders only what the
// text needs, as it is shown.
enum class GlyphCollection : int { DYNAMIC = 0, NEHE = 1, ASCII = 2, CUSTOM = 3 };

// A request for a FreeType atlas (read by the atlas cache; labels and scripts fill it).
struct TTFConfig {
  std::string fontFilePath;
  // In points.
  int fontSize = 12;
  GlyphCollection glyphs = GlyphCollection::DYNAMIC;
  // UTF-8 text of the CUSTOM set; not owned, may be null.
  const char* customGlyphs = nullptr;
  bool distanceFieldEnabled = false;
  // Outline width in points; 0 means none.
  int outlineSize = 0;

  TTFConfig() = default;
  TTFConfig(const char* filePath, int size = 12,
            GlyphCollection glyphCollection = GlyphCollection::DYNAMIC,
            const char* customGlyphCollection = nullptr, bool useDistanceField = false,
            int outline = 0)
      : fontFilePath(filePath ? filePath : ""),
        fontSize(size),
        glyphs(glyphCollection),
        customGlyphs(customGlyphCollection),
        distanceFieldEnabled(useDistanceField),
        outlineSize(outline) {}
};

// Where one glyph lies on an atlas page and how it is placed against the pen.
// U, V, width and height are in points; offsets, advance and clipBottom in pixels.
struct FontLetterDefinition {
  unsigned short letterCharUTF16 = 0;
  float U = 0;
  float V = 0;
  float width = 0;
  float height = 0;
  // Left edge of the image from the pen position.
  float offsetX = 0;
  // Top edge of the image, downward from the top of the line.
  float offsetY = 0;
  int textureID = 0;
  bool validDefinition = false;
  int xAdvance = 0;
  // FreeType glyphs: from the image's bottom edge to the bottom of the line.
  int clipBottom = 0;
};

// The source a glyph atlas is made from: FreeType fonts, bitmap fonts and character maps.
// Reference counted; main thread only.
class Font : public Ref {
 public:
  // The 95 characters of the NEHE set and the 189 of the ASCII set (UTF-8).
  static const char* const kGlyphNEHE;
  static const char* const kGlyphASCII;

  // A new atlas filled as the kind of font requires, with one reference for the caller;
  // null when none can be made.
  virtual FontAtlas* createFontAtlas() = 0;
  // One entry per unit of `text`: the adjustment in pixels in front of that unit (entry 0
  // is 0). Empty for an empty text.
  virtual std::vector<int> getHorizontalKerningForTextUTF16(const std::u16string& text) const = 0;
  // The custom text when one is held, else the preset text of the set; null for DYNAMIC
  // and CUSTOM without text.
  virtual const char* getCurrentGlyphCollection() const;
  virtual int getFontMaxHeight() const { return 0; }

  // The units of a whole UTF-8 text; malformed characters become 0xFFFF.
  static std::u16string getUTF16Text(const char* text);
  // Units newBegin through newEnd, both included; nothing when the range is empty,
  // negative or reaches the text's last unit.
  static std::optional<std::u16string> trimUTF16Text(const std::u16string& text, int newBegin,
                                                     int newEnd);

  // For NEHE and ASCII the held text is dropped; for DYNAMIC and CUSTOM a given text is
  // copied.
  void setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs = nullptr);
  GlyphCollection getUsedGlyphs() const { return _usedGlyphs; }

 protected:
  Font() = default;

  GlyphCollection _usedGlyphs = GlyphCollection::ASCII;
  std::optional<std::string> _customGlyphs;
};

}  // namespace kite
