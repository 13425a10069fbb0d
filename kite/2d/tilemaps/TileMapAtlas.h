#pragma once

#include <string>

#include "kite/2d/AtlasNode.h"
#include "kite/base/Value.h"
#include "kite/math/Color.h"

namespace kite {

struct tImageTGA;

// A simple tile map whose map is a 24-bit TGA image: every pixel is a cell (row 0, the
// first row of the decoded data, at the bottom), the pixel's red value picks a tile of the
// tile texture (0 = empty), and all non-empty cells are quads of the atlas node's atlas,
// numbered column by column. Owns the map image. Main thread only.
class TileMapAtlas : public AtlasNode {
 public:
  // Autoreleased, or null when the tile texture or the map image cannot be used.
  static TileMapAtlas* create(const std::string& tile, const std::string& mapFile, int tileWidth,
                              int tileHeight);

  TileMapAtlas() = default;
  ~TileMapAtlas() override;

  bool initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth,
                        int tileHeight);

  // The cell's colour; black (logged) outside the map or after `releaseMap`.
  Color3B getTileAt(const Point& position) const;
  // Gives a non-empty cell another tile (red 0 keeps the quad, drawing tile 0); an empty
  // cell cannot be given a tile.
  void setTile(const Color3B& tile, const Point& position);
  // Frees the map image; afterwards the cell operations do nothing.
  void releaseMap();

  void updateAtlasValues() override;

  tImageTGA* getTGAInfo() const { return _TGAInfo; }
  // Takes ownership of a loaded 24-bit image, freeing the one held.
  void setTGAInfo(tImageTGA* TGAInfo);

 protected:
  void loadTGAfile(const std::string& file);
  void calculateItemsToRender();
  void updateAtlasValueAt(const Point& pos, const Color3B& value, int index);
  // The cell's first byte in the map image, or null (logged, naming `caller`) outside it.
  unsigned char* cellBytes(const Point& position, const char* caller) const;

  ValueMap _posToAtlasIndex;
  int _itemsToRender = 0;
  tImageTGA* _TGAInfo = nullptr;
};

}  // namespace kite
