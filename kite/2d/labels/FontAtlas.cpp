/*
 * Keeps one font's letter definitions and numbered page textures. For a FreeType font it also
 * keeps a CPU copy of the current page, packs each missing glyph into it left to right in bands of
 * the common line height, and uploads only the rows touched. prepareLetterDefinitions drives this
 * through uploadRows and openNewPage, and purgeTexturesAtlas returns to an empty page 0. Each page
 * in _atlasTextures holds one reference, released by the purge or the destructor.
 */
#include "kite/2d/labels/FontAtlas.h"

#include <algorithm>

#include "kite/2d/labels/FontAtlasCache.h"
#include "kite/2d/labels/FontFreeType.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/renderer/Texture2D.h"

namespace kite {

const char* const FontAtlas::EVENT_PURGE_TEXTURES = "__cc_FontAtlasPurgeTextures";

FontAtlas::FontAtlas(Font& font) : _font(&font) {
  _font->retain();
  _fontFreeType = dynamic_cast<FontFreeType*>(&font);
  if (!_fontFreeType) return;

  _commonLineHeight = float(_fontFreeType->getFontMaxHeight());
  _fontAscender = _fontFreeType->getFontAscender();
  // A distance field needs the spread on every side of the glyph. Outlines use two bytes per pixel
  // (AI88), so the page copy is 1048576 or 2097152 bytes.
  _letterPadding =
      _fontFreeType->isDistanceFieldEnabled() ? 2 * FontFreeType::DistanceMapSpread : 0;
  _bytesPerPixel = _fontFreeType->getOutlineSize() > 0 ? 2 : 1;
  _currentPageData.assign(size_t(CacheTextureWidth) * CacheTextureHeight * _bytesPerPixel, 0);

  auto* texture = new Texture2D();
  texture->initWithData(
      _currentPageData.data(), ssize_t(_currentPageData.size()),
      _bytesPerPixel == 2 ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8,
      CacheTextureWidth, CacheTextureHeight, Size(CacheTextureWidth, CacheTextureHeight));
  addTexture(texture, 0);
  // Drops the creation reference, leaving the one addTexture took.
  texture->release();
}

FontAtlas::~FontAtlas() {
  // An atlas retained outside the cache may outlive its last cache user: the cache must
  // not hand it out once it is gone.
  FontAtlasCache::forgetFontAtlas(this);
  _font->release();
  for (auto& page : _atlasTextures) page.second->release();
}

void FontAtlas::addLetterDefinition(const FontLetterDefinition& letterDefinition) {
  _fontLetterDefinitions[char16_t(letterDefinition.letterCharUTF16)] = letterDefinition;
}

bool FontAtlas::getLetterDefinitionForChar(char16_t letter, FontLetterDefinition& out) const {
  auto found = _fontLetterDefinitions.find(letter);
  if (found == _fontLetterDefinitions.end()) {
    out.validDefinition = false;
    return false;
  }
  out = found->second;
  return true;
}

void FontAtlas::addTexture(Texture2D* texture, int slot) {
  if (!texture) return;
  texture->retain();
  _atlasTextures[slot] = texture;
}

Texture2D* FontAtlas::getTexture(int slot) const {
  auto found = _atlasTextures.find(slot);
  return found == _atlasTextures.end() ? nullptr : found->second;
}

void FontAtlas::uploadRows(int firstRow, int rowCount) {
  // Clamps the range to the page, so firstRow 1000 with 50 rows uploads 24. Each row is a whole
  // page-width strip of the CPU copy.
  firstRow = std::clamp(firstRow, 0, CacheTextureHeight);
  rowCount = std::min(rowCount, CacheTextureHeight - firstRow);
  if (rowCount <= 0) return;
  Texture2D* page = getTexture(_currentPage);
  if (!page) return;
  page->updateWithData(
      _currentPageData.data() + size_t(firstRow) * CacheTextureWidth * _bytesPerPixel, 0, firstRow,
      CacheTextureWidth, rowCount);
  ++_uploadCount;
}

void FontAtlas::openNewPage() {
  // The CPU copy is cleared, so the new page's texture is made from zeros.
  std::fill(_currentPageData.begin(), _currentPageData.end(), 0);
  ++_currentPage;
  auto* texture = new Texture2D();
  if (_antialiasEnabled) {
    texture->setAntiAliasTexParameters();
  } else {
    texture->setAliasTexParameters();
  }
  texture->initWithData(
      _currentPageData.data(), ssize_t(_currentPageData.size()),
      _bytesPerPixel == 2 ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8,
      CacheTextureWidth, CacheTextureHeight, Size(CacheTextureWidth, CacheTextureHeight));
  addTexture(texture, _currentPage);
  texture->release();
}

bool FontAtlas::prepareLetterDefinitions(const std::u16string& text) {
  if (!_fontFreeType) return false;
  if (text.empty()) return true;

  const float halfPadding = _letterPadding / 2;
  // Rendering works in pixels; U, V, width and height become points by dividing by this scale,
  // only after the cursor has moved. bottomHeight is the band below the ascender.
  const float scale = directorContentScaleFactor();
  // startY is where this call began writing, and its uploads start there.
  int startY = int(_currentPageOrigY);
  const int bottomHeight = int(_commonLineHeight - float(_fontAscender));
  // A line height that leaves no band on the page still moves the pen down a row.
  const float bandHeight = std::max(_commonLineHeight, 1.0f);
  bool anyNew = false;
  // The row below the lowest glyph image written by this call.
  int lowestRow = startY;

  for (char16_t c : text) {
    if (_fontLetterDefinitions.count(c)) continue;
    GlyphBitmap glyph = _fontFreeType->getGlyphBitmap(c);
    FontLetterDefinition def;
    def.letterCharUTF16 = c;
    def.xAdvance = glyph.xAdvance;
    if (glyph.hasImage()) {
      def.validDefinition = true;
      def.width = glyph.rect.size.width + _letterPadding;
      def.height = glyph.rect.size.height + _letterPadding;
      def.offsetX = glyph.rect.origin.x + halfPadding;
      def.offsetY = glyph.rect.origin.y + float(_fontAscender) - halfPadding;
      // Uses the pixel height, before the division below.
      def.clipBottom = int(float(bottomHeight) - (def.height + glyph.rect.origin.y + halfPadding));

      // The image written into the page: the bitmap, plus the field's margin.
      const float imageHeight = float(glyph.height) + _letterPadding;
      bool pageFull = false;
      // A glyph that overruns the width wraps to the next band, and the page is full when that
      // band would not fit. Example: line height 40 and Y 980 wraps to 1020, and 1020 + 40 ≥ 1024
      // opens a new page.
      if (_currentPageOrigX + def.width > CacheTextureWidth) {
        _currentPageOrigY += bandHeight;
        _currentPageOrigX = 0;
        pageFull = _currentPageOrigY + _commonLineHeight >= CacheTextureHeight;
      }
      // A glyph taller than the rows left opens a new page rather than being cut.
      pageFull = pageFull ||
                 (_currentPageOrigY > 0 && _currentPageOrigY + imageHeight > CacheTextureHeight);
      if (pageFull) {
        // The old page's rows from startY to its bottom are uploaded before its CPU copy is
        // cleared.
        uploadRows(startY, CacheTextureHeight - startY);
        _currentPageOrigY = 0;
        _currentPageOrigX = 0;
        openNewPage();
        startY = 0;
        lowestRow = 0;
      }
      lowestRow = std::max(lowestRow, int(_currentPageOrigY + imageHeight));
      _fontFreeType->renderCharAt(_currentPageData.data(), int(_currentPageOrigX),
                                  int(_currentPageOrigY), glyph);
      def.textureID = _currentPage;
      def.U = _currentPageOrigX / scale;
      def.V = _currentPageOrigY / scale;
      // Leaves one pixel of gap between images, advanced in pixels before the scaling.
      _currentPageOrigX += def.width + 1;
      def.width /= scale;
      def.height /= scale;
    } else {
      // A glyph without an image is valid only when it advances the pen; the cursor still moves
      // one pixel.
      def.validDefinition = glyph.xAdvance != 0;
      _currentPageOrigX += 1;
    }
    addLetterDefinition(def);
    anyNew = true;
  }
  // The band of rows touched, also covering images taller than the line height.
  if (anyNew) {
    // Example: starting at row 0 and ending on the band at 40, with line height 40, uploads
    // max(80, lowest image row) rows.
    uploadRows(startY, std::max(int(_currentPageOrigY) - startY + int(_commonLineHeight),
                                lowestRow - startY));
  }
  return true;
}

void FontAtlas::purgeTexturesAtlas() {
  if (!_fontFreeType || _atlasTextures.size() <= 1) return;
  for (auto it = _atlasTextures.begin(); it != _atlasTextures.end();) {
    if (it->first != 0) {
      it->second->release();
      it = _atlasTextures.erase(it);
    } else {
      ++it;
    }
  }
  // Every glyph is rendered again from the top of page 0. Page 0's texture keeps its old pixels
  // until uploads rewrite those rows from the zeroed copy.
  _fontLetterDefinitions.clear();
  std::fill(_currentPageData.begin(), _currentPageData.end(), 0);
  _currentPage = 0;
  _currentPageOrigX = 0;
  _currentPageOrigY = 0;
  if (Director* director = Director::getInstance()) {
    // Listeners learn that the definitions from this atlas are gone.
    director->getEventDispatcher()->dispatchCustomEvent(EVENT_PURGE_TEXTURES, this);
  }
}

}  // namespace kite
