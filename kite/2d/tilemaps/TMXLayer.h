#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kite/2d/SpriteBatchNode.h"
#include "kite/2d/tilemaps/TMXXMLParser.h"
#include "kite/base/Value.h"

namespace kite {

class Sprite;

// One layer of a TMX map: a sprite batch node whose texture is the image of the layer's one
// tileset. Every drawn cell is one quad of the batch's atlas, made without a sprite of its
// own; a sprite is made for a cell only when `getTileAt` asks for it, and shares the cell's
// quad (it is the child with the cell number as tag). Cells are addressed (x, y), x from
// the left, y from the top row. Cells whose tile is not in the tileset keep their GID but
// are not drawn. The atlas grows past the 16,384 quads of one draw call (it is drawn in
// runs), so every tile of a large layer is drawn. A layer whose map data gave no tiles has
// no cells, whatever size it claims. Cell operations outside the layer, on a layer without
// cells, or after `releaseMap`, are logged and do nothing. Owns its cells; retains its
// tileset. Main thread only.
class TMXLayer : public SpriteBatchNode {
 public:
  // Autoreleased, or null. `tilesetInfo` may be null (a layer without tiles).
  static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo,
                          TMXMapInfo* mapInfo);

  // An empty layer; initWithTilesetInfo makes it usable.
  TMXLayer() = default;
  ~TMXLayer() override;

  // Copies the cells of `layerInfo`; the layer info keeps its own.
  bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo,
                           TMXMapInfo* mapInfo);

  // Reads the tileset's image size, applies the "cc_vertexz" and "cc_alpha_func" properties
  // and makes the quads of all cells. Once, after creation; later calls are refused.
  void setupTiles();
  // Drops the cells; afterwards the cell operations do nothing.
  void releaseMap();

  // The cell's sprite (made on first request, not flipped), or null for an empty cell or a
  // cell that is not drawn.
  Sprite* getTileAt(const Point& tileCoordinate);
  // The tile number; `flags`, when given, receives the flag bits.
  uint32_t getTileGIDAt(const Point& tileCoordinate, TMXTileFlags* flags = nullptr);
  // Gid 0 empties the cell. A tile the layer's tileset does not hold is refused.
  void setTileGID(uint32_t gid, const Point& tileCoordinate);
  void setTileGID(uint32_t gid, const Point& tileCoordinate, TMXTileFlags flags);
  void removeTileAt(const Point& tileCoordinate);
  // Bottom-left corner of the cell's quad, in points.
  Point getPositionAt(const Point& tileCoordinate);
  // A copy of the layer property, or a null Value.
  Value getProperty(const std::string& propertyName) const;

  // "<TMXLayer | tag = %d, size = %d,%d>" with the map's tile size.
  std::string getDescription() const override;

  // Cells change only through the cell operations: children cannot be added.
  using SpriteBatchNode::addChild;
  void addChild(Node* child, int zOrder, int tag) override;
  // Removing a cell's sprite empties the cell.
  void removeChild(Node* child, bool cleanup) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;

  const std::string& getLayerName() const { return _layerName; }
  void setLayerName(const std::string& layerName) { _layerName = layerName; }
  const Size& getLayerSize() const { return _layerSize; }
  // Refused (logged) unless the size has as many cells as the layer holds.
  void setLayerSize(const Size& layerSize);
  const Size& getMapTileSize() const { return _mapTileSize; }
  void setMapTileSize(const Size& size) { _mapTileSize = size; }
  // Width × height cells, row by row from the top; empty after `releaseMap`.
  const std::vector<uint32_t>& getTiles() const { return _tiles; }
  // Replaces size and cells (before `setupTiles`); refused when the counts differ.
  bool setTiles(const Size& layerSize, std::vector<uint32_t> tiles);
  TMXTilesetInfo* getTileSet() const { return _tileSet; }
  void setTileSet(TMXTilesetInfo* info);
  int getLayerOrientation() const { return _layerOrientation; }
  void setLayerOrientation(int orientation) { _layerOrientation = orientation; }
  ValueMap& getProperties() { return _properties; }
  const ValueMap& getProperties() const { return _properties; }
  void setProperties(const ValueMap& properties) { _properties = properties; }
  // Cell numbers of the atlas quads, in quad order (ascending).
  const std::vector<int>& getAtlasIndexArray() const { return _atlasIndexArray; }

 protected:
  Point calculateLayerOffset(const Point& offset) const;
  Point getPositionForIsoAt(const Point& pos) const;
  Point getPositionForOrthoAt(const Point& pos) const;
  Point getPositionForHexAt(const Point& pos) const;
  int getVertexZForPos(const Point& pos) const;
  void parseInternalProperties();
  void setupTileSprite(Sprite* sprite, const Point& pos, uint32_t gid);
  Sprite* reusedTileWithRect(const Rect& rect);
  // The tile's rectangle in the texture, in points of `scale`.
  Rect tileRect(uint32_t gid, float scale) const;
  // Whether gid is a tile this layer can draw.
  bool drawable(uint32_t gid) const;
  // The cell number, or -1 (logged, naming `caller`) outside the layer.
  int cellNumber(const Point& pos, const char* caller) const;
  // Grows the atlas (up to TextureAtlas::MAX_TOTAL_CAPACITY) until a quad fits at
  // `index`; false when it cannot grow.
  bool makeRoomForQuad(ssize_t index);
  // False when the atlas has no room for the quad.
  bool appendTileQuad(uint32_t gid, const Point& pos);
  void insertTileQuad(uint32_t gid, const Point& pos);
  void updateTileQuad(uint32_t gid, const Point& pos);
  // Position of cell z in the atlas index array, or -1 when the cell has no quad.
  ssize_t atlasIndexForExistantZ(int z) const;
  // Where a quad of cell z goes: after every cell number not above z.
  ssize_t atlasIndexForNewZ(int z) const;

  std::string _layerName;
  unsigned char _opacity = 0;
  int _vertexZvalue = 0;
  bool _useAutomaticVertexZ = false;
  Sprite* _reusedTile = nullptr;
  std::vector<int> _atlasIndexArray;
  float _contentScaleFactor = 1.0f;
  Size _layerSize;
  Size _mapTileSize;
  std::vector<uint32_t> _tiles;
  TMXTilesetInfo* _tileSet = nullptr;
  int _layerOrientation = TMXOrientationOrtho;
  ValueMap _properties;
};

}  // namespace kite
