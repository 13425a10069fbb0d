#pragma once

#include <string>

#include "kite/2d/labels/Font.h"
#include "kite/math/Geometry.h"

namespace kite {

class FontAtlas;
class Texture2D;

// Process-wide table of glyph atlases under text keys made from the font request, so
// that labels with the same font share one atlas. The cache holds no reference of its
// own: every atlas it returns carries one reference for the caller, who gives it back
// with `releaseFontAtlas`; the entry goes with the last of them, or when the atlas is
// destroyed by whoever else kept it. Failures give null with a log line. Main thread only.
class FontAtlasCache {
 public:
  static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
  static FontAtlas* getFontAtlasFNT(const std::string& fontFileName,
                                    const Point& imageOffset = Point::ZERO);
  static FontAtlas* getFontAtlasCharMap(const std::string& plistFile);
  static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight,
                                        int startCharMap);
  static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile, int itemWidth,
                                        int itemHeight, int startCharMap);

  // False for null or an atlas the cache does not hold.
  static bool releaseFontAtlas(FontAtlas* atlas);
  // Drops all pages but page 0 of every FreeType atlas that has more.
  static void purgeCachedData();

  // "<file>_DYNAMIC_" (or _NEHE_, _ASCII_, _CUSTOM_), "df" for a distance field, the size.
  static std::string generateFontName(const std::string& fontFileName, int size,
                                      GlyphCollection theGlyphs, bool useDistanceField);
  // The key a TTF request is stored under.
  static std::string keyForTTF(const TTFConfig& config);

  // Called by the atlas's destructor.
  static void forgetFontAtlas(FontAtlas* atlas);
  // The atlas under a key, or null (for tests).
  static FontAtlas* findFontAtlas(const std::string& key);
};

}  // namespace kite
