/*
 * Keeps one process-wide map from a name, built from the font file, glyph set, distance-field flag
 * and size, to the atlas made for it. Getters return a cached atlas with an added reference, or
 * have the font create one and store it; the map itself holds no reference. releaseFontAtlas
 * erases the entry when the caller's reference is the last, and the atlas destructor calls
 * forgetFontAtlas, so the map does not keep a freed atlas.
 */
#include "kite/2d/labels/FontAtlasCache.h"

#include <unordered_map>

#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/FontCharMap.h"
#include "kite/2d/labels/FontFNT.h"
#include "kite/2d/labels/FontFreeType.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Director.h"
#include "kite/base/StringUtils.h"
#include "kite/renderer/Texture2D.h"

namespace kite {

namespace {

std::unordered_map<std::string, FontAtlas*>& atlasMap() {
  static std::unordered_map<std::string, FontAtlas*> map;
  return map;
}

FontAtlas* hit(const std::string& key) {
  auto found = atlasMap().find(key);
  if (found == atlasMap().end()) return nullptr;
  // The caller gets its own reference.
  found->second->retain();
  return found->second;
}

FontAtlas* store(const std::string& key, Font* font) {
  if (!font) return nullptr;
  // The one reference from createFontAtlas goes to the caller. A null font or a failed atlas
  // stores nothing, so the next request tries again.
  FontAtlas* atlas = font->createFontAtlas();
  if (atlas) atlasMap()[key] = atlas;
  return atlas;
}

}  // namespace

std::string FontAtlasCache::generateFontName(const std::string& fontFileName, int size,
                                             GlyphCollection theGlyphs, bool useDistanceField) {
  // Example: ("a.ttf", 24, DYNAMIC, true) gives "a.ttf_DYNAMIC_df24".
  std::string name = fontFileName;
  switch (theGlyphs) {
    case GlyphCollection::DYNAMIC:
      name += "_DYNAMIC_";
      break;
    case GlyphCollection::NEHE:
      name += "_NEHE_";
      break;
    case GlyphCollection::ASCII:
      name += "_ASCII_";
      break;
    case GlyphCollection::CUSTOM:
      name += "_CUSTOM_";
      break;
  }
  if (useDistanceField) name += "df";
  return name + std::to_string(size);
}

std::string FontAtlasCache::keyForTTF(const TTFConfig& config) {
  const bool useDistanceField = config.distanceFieldEnabled && config.outlineSize < 1;
  int size = config.fontSize;
  if (useDistanceField)
    size = int(float(Label::DistanceFieldFontSize) / directorContentScaleFactor());
  return generateFontName(config.fontFilePath, size, GlyphCollection::DYNAMIC, useDistanceField) +
         "_outline_" + std::to_string(config.outlineSize);
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig& config) {
  const bool useDistanceField = config.distanceFieldEnabled && config.outlineSize < 1;
  const float scale = directorContentScaleFactor();
  int size = config.fontSize;
  if (useDistanceField) size = int(float(Label::DistanceFieldFontSize) / scale);
  const std::string key = keyForTTF(config);
  if (FontAtlas* atlas = hit(key)) return atlas;

  // The font is made at pixel size: at content scale 2, 12 points and outline 1 become 24 and 2.
  FontFreeType* font = FontFreeType::create(config.fontFilePath, int(float(size) * scale),
                                            config.glyphs, config.customGlyphs, useDistanceField,
                                            int(float(config.outlineSize) * scale));
  return store(key, font);
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName,
                                           const Point& imageOffset) {
  // Bitmap fonts are keyed by file alone, with size 0.
  const std::string key = generateFontName(fontFileName, 0, GlyphCollection::CUSTOM, false);
  if (FontAtlas* atlas = hit(key)) return atlas;
  return store(key, FontFNT::create(fontFileName, imageOffset));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& plistFile) {
  const std::string key = generateFontName(plistFile, 0, GlyphCollection::CUSTOM, false);
  if (FontAtlas* atlas = hit(key)) return atlas;
  return store(key, FontCharMap::create(plistFile));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight,
                                               int startCharMap) {
  if (!texture) return nullptr;
  // Keyed by the texture's name and the grid layout.
  const std::string name = StringUtils::format("name:%u_%d_%d_%d", texture->getName(), itemWidth,
                                               itemHeight, startCharMap);
  const std::string key = generateFontName(name, 0, GlyphCollection::CUSTOM, false);
  if (FontAtlas* atlas = hit(key)) return atlas;
  return store(key, FontCharMap::create(texture, itemWidth, itemHeight, startCharMap));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile, int itemWidth,
                                               int itemHeight, int startCharMap) {
  const std::string key = generateFontName(charMapFile, 0, GlyphCollection::CUSTOM, false);
  if (FontAtlas* atlas = hit(key)) return atlas;
  return store(key, FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap));
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
  if (!atlas) return false;
  for (auto it = atlasMap().begin(); it != atlasMap().end(); ++it) {
    if (it->second != atlas) continue;
    // When the caller's reference is the last, the entry is erased before the release frees the
    // atlas. An atlas not in the map is not released and gives false.
    if (atlas->getReferenceCount() == 1) atlasMap().erase(it);
    atlas->release();
    return true;
  }
  return false;
}

void FontAtlasCache::purgeCachedData() {
  // A purge may make listeners lay text out again, which asks the cache for atlases.
  std::vector<FontAtlas*> atlases;
  // The pointers are copied first, so entries changed during a purge do not disturb the loop. The
  // retain keeps each atlas alive through its own purge.
  for (auto& entry : atlasMap()) atlases.push_back(entry.second);
  for (FontAtlas* atlas : atlases) {
    atlas->retain();
    atlas->purgeTexturesAtlas();
    atlas->release();
  }
}

void FontAtlasCache::forgetFontAtlas(FontAtlas* atlas) {
  // store gives each atlas one key, so the first match is the only one.
  for (auto it = atlasMap().begin(); it != atlasMap().end(); ++it) {
    if (it->second == atlas) {
      atlasMap().erase(it);
      return;
    }
  }
}

FontAtlas* FontAtlasCache::findFontAtlas(const std::string& key) {
  // Unlike the getters, this takes no reference.
  auto found = atlasMap().find(key);
  return found == atlasMap().end() ? nullptr : found->second;
}

}  // namespace kite
