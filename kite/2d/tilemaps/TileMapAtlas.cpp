/*
 * Draws a tile grid from a TGA map image in which each pixel is one cell: its red byte picks a
 * tile from the texture, and a zero red byte marks an empty cell. Loading keeps the map only if it
 * is a usable 24- or 32-bit image. It then counts the non-empty cells, sizes the atlas to that
 * count and fills one quad per filled cell. Each filled cell's atlas index is stored under its
 * "x,y" key, so setTile can rewrite that cell's quad in place. The node owns the map bytes until
 * releaseMap or destruction.
 */
#include "kite/2d/tilemaps/TileMapAtlas.h"

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/image/TGA.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"

namespace kite {

namespace {

// Map images hold red, green and blue first in each pixel: 24 or 32 bits.
bool usableMapImage(const tImageTGA* info) {
  // Other depths and zero sizes are refused, so every later read of imageData can rely on at least
  // three bytes per pixel.
  return info && info->status == TGA_OK && info->imageData && info->width > 0 && info->height > 0 &&
         (info->pixelDepth == 24 || info->pixelDepth == 32);
}

std::string cellKey(int x, int y) { return StringUtils::format("%d,%d", x, y); }

}  // namespace

TileMapAtlas* TileMapAtlas::create(const std::string& tile, const std::string& mapFile,
                                   int tileWidth, int tileHeight) {
  auto* atlas = new TileMapAtlas();
  if (atlas->initWithTileFile(tile, mapFile, tileWidth, tileHeight)) {
    atlas->autorelease();
    return atlas;
  }
  atlas->release();
  return nullptr;
}

TileMapAtlas::~TileMapAtlas() { tgaDestroy(_TGAInfo); }

bool TileMapAtlas::initWithTileFile(const std::string& tile, const std::string& mapFile,
                                    int tileWidth, int tileHeight) {
  // The order matters here. The cell count from the map sets the atlas capacity passed to the base
  // init, and quads are filled only after that init.
  loadTGAfile(mapFile);
  if (!_TGAInfo) return false;
  calculateItemsToRender();
  if (!AtlasNode::initWithTileFile(tile, tileWidth, tileHeight, _itemsToRender)) return false;
  if (_itemsPerRow <= 0) {
    log("TileMapAtlas: tile texture \"%s\" is narrower than one %d-point tile",
        loggedText(tile).c_str(), tileWidth);
    return false;
  }
  updateAtlasValues();
  setContentSize(Size(float(_TGAInfo->width) * float(_itemWidth),
                      float(_TGAInfo->height) * float(_itemHeight)));
  return true;
}

void TileMapAtlas::loadTGAfile(const std::string& file) {
  const std::string path = FileUtils::getInstance()->fullPathForFilename(file);
  tImageTGA* info = tgaLoad(path.c_str());
  if (!usableMapImage(info)) {
    log("TileMapAtlas: cannot use map image %s (TGA status %d, %d bits per pixel)",
        loggedText(path).c_str(), info ? info->status : TGA_ERROR_FILE_OPEN,
        info ? info->pixelDepth : 0);
    tgaDestroy(info);
    info = nullptr;
  }
  setTGAInfo(info);
}

void TileMapAtlas::setTGAInfo(tImageTGA* TGAInfo) {
  // Passing in the current map must not destroy it. A refused map is still destroyed, so the
  // caller gives up the pointer either way.
  if (TGAInfo == _TGAInfo) return;
  if (TGAInfo && !usableMapImage(TGAInfo)) {
    log("TileMapAtlas: a map image must be a loaded 24- or 32-bit TGA; refused");
    tgaDestroy(TGAInfo);
    return;
  }
  tgaDestroy(_TGAInfo);
  _TGAInfo = TGAInfo;
}

void TileMapAtlas::releaseMap() {
  tgaDestroy(_TGAInfo);
  _TGAInfo = nullptr;
}

void TileMapAtlas::calculateItemsToRender() {
  _itemsToRender = 0;
  if (!_TGAInfo) return;
  const int bytesPerPixel = _TGAInfo->pixelDepth / 8;
  const int cells = _TGAInfo->width * _TGAInfo->height;
  for (int i = 0; i < cells; ++i) {
    // The first byte of each pixel is red. For example, a 3 × 2 map with four non-zero red bytes
    // gives 4 items.
    if (_TGAInfo->imageData[size_t(i) * bytesPerPixel] != 0) ++_itemsToRender;
  }
}

unsigned char* TileMapAtlas::cellBytes(const Point& position, const char* caller) const {
  if (!_TGAInfo) {
    log("TileMapAtlas::%s: the map has been released", caller);
    return nullptr;
  }
  // The test is written negated so that a NaN coordinate is refused too. Fractional positions are
  // then truncated, so (2.7, 1.2) reads cell (2, 1).
  if (!(position.x >= 0 && position.y >= 0 && position.x < _TGAInfo->width &&
        position.y < _TGAInfo->height)) {
    log("TileMapAtlas::%s: cell (%g, %g) is outside the %d x %d map", caller, position.x,
        position.y, _TGAInfo->width, _TGAInfo->height);
    return nullptr;
  }
  const size_t cell = size_t(position.x) + size_t(position.y) * size_t(_TGAInfo->width);
  // For a 32-bit map 10 cells wide, cell (3, 2) is index 23 and starts at byte 92.
  return _TGAInfo->imageData + cell * size_t(_TGAInfo->pixelDepth / 8);
}

Color3B TileMapAtlas::getTileAt(const Point& position) const {
  const unsigned char* bytes = cellBytes(position, "getTileAt");
  return bytes ? Color3B(bytes[0], bytes[1], bytes[2]) : Color3B(0, 0, 0);
}

void TileMapAtlas::setTile(const Color3B& tile, const Point& position) {
  unsigned char* bytes = cellBytes(position, "setTile");
  // Only cells that already hold a tile change. Empty cells have no quad or atlas index, and the
  // number of filled cells must keep matching the atlas capacity.
  if (!bytes || bytes[0] == 0) return;
  bytes[0] = tile.r;
  bytes[1] = tile.g;
  bytes[2] = tile.b;
  const int x = static_cast<int>(position.x), y = static_cast<int>(position.y);
  const int index = _posToAtlasIndex[cellKey(x, y)].asInt();
  updateAtlasValueAt(Point(float(x), float(y)), tile, index);
}

void TileMapAtlas::updateAtlasValues() {
  if (!_TGAInfo || !_textureAtlas) return;
  int total = 0;
  for (int x = 0; x < _TGAInfo->width; ++x) {
    // Indices are handed out column by column and stop at _itemsToRender, so they stay below the
    // capacity counted from the same map.
    for (int y = 0; y < _TGAInfo->height && total < _itemsToRender; ++y) {
      const Color3B value = getTileAt(Point(float(x), float(y)));
      if (value.r == 0) continue;
      updateAtlasValueAt(Point(float(x), float(y)), value, total);
      _posToAtlasIndex[cellKey(x, y)] = Value(total);
      ++total;
    }
  }
}

void TileMapAtlas::updateAtlasValueAt(const Point& pos, const Color3B& value, int index) {
  Texture2D* texture = _textureAtlas ? _textureAtlas->getTexture() : nullptr;
  if (!texture || index < 0 || index >= _textureAtlas->getCapacity() || _itemsPerRow <= 0) {
    return;
  }
  // Red picks the tile in row-major order across the texture. With 8 tiles per row, red 10 is
  // column 2, row 1.
  const int column = value.r % _itemsPerRow;
  const int row = value.r / _itemsPerRow;
  const float textureWide = float(texture->getPixelsWide());
  const float textureHigh = float(texture->getPixelsHigh());
  const float scale = Director::getInstance()->getContentScaleFactor();
  const float itemWidthInPixels = float(_itemWidth) * scale;
  const float itemHeightInPixels = float(_itemHeight) * scale;

  // Texture coordinates use pixel sizes. For example, 16-point tiles at scale 2 are 32 pixels
  // wide, so column 2 of a 256-pixel texture spans 0.25 to 0.375.
  const float left = float(column) * itemWidthInPixels / textureWide;
  const float right = left + itemWidthInPixels / textureWide;
  const float top = float(row) * itemHeightInPixels / textureHigh;
  const float bottom = top + itemHeightInPixels / textureHigh;

  V3F_C4B_T2F_Quad quad{};
  quad.tl.texCoords = {left, top};
  quad.tr.texCoords = {right, top};
  quad.bl.texCoords = {left, bottom};
  quad.br.texCoords = {right, bottom};

  // Vertices stay in points with y growing upward, so map row y sits y tiles above the bottom,
  // while texture rows count down from the top.
  const float x = float(static_cast<int>(pos.x)) * float(_itemWidth);
  const float y = float(static_cast<int>(pos.y)) * float(_itemHeight);
  const float w = float(_itemWidth), h = float(_itemHeight);
  quad.bl.vertices = {x, y, 0};
  quad.br.vertices = {x + w, y, 0};
  quad.tl.vertices = {x, y + h, 0};
  quad.tr.vertices = {x + w, y + h, 0};

  const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
  quad.tl.colors = quad.tr.colors = quad.bl.colors = quad.br.colors = color;
  _textureAtlas->updateQuad(&quad, index);
}

}  // namespace kite
