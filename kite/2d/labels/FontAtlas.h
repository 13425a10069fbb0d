#pragma once

#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "kite/2d/labels/Font.h"
#include "kite/base/Ref.h"

namespace kite {

class FontFreeType;
class Texture2D;

// The glyphs of one font on texture pages of 1024 × 1024 pixels, with one letter
// definition per UTF-16 unit. Bitmap-font and character-map atlases are complete when
// their font makes them; a FreeType atlas renders each glyph on first use into a CPU copy
// of its current page, uploads the rows it touched and opens a new page when the current
// one is full. Every blit and upload stays inside the page.
//
// Holds a reference on its font and on each page. Labels get atlases from FontAtlasCache
// and give them back there. Main thread only (GL).
class FontAtlas : public Ref {
 public:
  static constexpr int CacheTextureWidth = 1024;
  static constexpr int CacheTextureHeight = 1024;
  // Dispatched with the atlas as user data when a FreeType atlas drops its pages.
  static const char* const EVENT_PURGE_TEXTURES;

  explicit FontAtlas(Font& font);
  ~FontAtlas() override;

  // Stores the record under its unit, replacing one already there.
  void addLetterDefinition(const FontLetterDefinition& letterDefinition);
  // False, with `out.validDefinition` false, for a unit without a record.
  bool getLetterDefinitionForChar(char16_t letter, FontLetterDefinition& out) const;
  size_t getLetterDefinitionCount() const { return _fontLetterDefinitions.size(); }

  // Renders the glyphs of `text` that have no record yet. False when the font is not a
  // FreeType font.
  bool prepareLetterDefinitions(const std::u16string& text);

  // Takes a reference on the texture; a texture already in the slot is not released.
  void addTexture(Texture2D* texture, int slot);
  // Null for a page that does not exist.
  Texture2D* getTexture(int slot) const;
  const std::unordered_map<ssize_t, Texture2D*>& getTextures() const { return _atlasTextures; }

  float getCommonLineHeight() const { return _commonLineHeight; }
  void setCommonLineHeight(float newHeight) { _commonLineHeight = newHeight; }
  Font* getFont() const { return _font; }

  // FreeType atlases with more than one page: drop every page but page 0, forget every
  // record and announce it with EVENT_PURGE_TEXTURES.
  void purgeTexturesAtlas();

  // --- For tests and tools ---
  int getCurrentPage() const { return _currentPage; }
  float getCurrentPageOrigX() const { return _currentPageOrigX; }
  float getCurrentPageOrigY() const { return _currentPageOrigY; }
  // The CPU copy of the current page (FreeType atlases), or null.
  const unsigned char* getCurrentPageData() const {
    return _currentPageData.empty() ? nullptr : _currentPageData.data();
  }
  // Row uploads made so far (one per call that rendered something, one per page closed).
  int getUploadCount() const { return _uploadCount; }

 private:
  void uploadRows(int firstRow, int rowCount);
  void openNewPage();

  std::unordered_map<ssize_t, Texture2D*> _atlasTextures;
  std::unordered_map<char16_t, FontLetterDefinition> _fontLetterDefinitions;
  float _commonLineHeight = 0;
  Font* _font = nullptr;
  FontFreeType* _fontFreeType = nullptr;
  int _currentPage = 0;
  std::vector<unsigned char> _currentPageData;
  int _bytesPerPixel = 1;
  float _currentPageOrigX = 0;
  float _currentPageOrigY = 0;
  float _letterPadding = 0;
  int _fontAscender = 0;
  bool _antialiasEnabled = true;
  int _uploadCount = 0;
};

}  // namespace kite
