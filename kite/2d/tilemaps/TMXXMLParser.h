#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kite/2d/tilemaps/TMXObjectGroup.h"
#include "kite/base/Ref.h"
#include "kite/base/SAXParser.h"
#include "kite/base/Value.h"
#include "kite/base/Vector.h"
#include "kite/math/Geometry.h"

namespace kite {

// Map orientations.
enum TMXOrientation {
  TMXOrientationOrtho = 0,
  TMXOrientationHex = 1,
  TMXOrientationIso = 2,
};

// Encodings of a "data" element, as bits.
enum {
  TMXLayerAttribNone = 1 << 0,  // plain "tile" elements
  TMXLayerAttribBase64 = 1 << 1,
  TMXLayerAttribGzip = 1 << 2,
  TMXLayerAttribZlib = 1 << 3,
  TMXLayerAttribCSV = 1 << 4,  // comma-separated GIDs
};

// The element that receives the next "property".
enum {
  TMXPropertyNone = 0,
  TMXPropertyMap = 1,
  TMXPropertyLayer = 2,
  TMXPropertyObjectGroup = 3,
  TMXPropertyObject = 4,
  TMXPropertyTile = 5,
};

// Flag bits of a cell's GID; the tile number is gid & kTMXTileNumberMask.
enum TMXTileFlags : uint32_t {
  kTMXTileHorizontalFlag = 0x80000000u,
  kTMXTileVerticalFlag = 0x40000000u,
  kTMXTileDiagonalFlag = 0x20000000u,
  kTMXFlipedAll = kTMXTileHorizontalFlag | kTMXTileVerticalFlag | kTMXTileDiagonalFlag,
  kTMXFlippedMask = ~kTMXFlipedAll,
};
constexpr uint32_t kTMXTileNumberMask = 0x1FFFFFFFu;

// A float as int, saturated (NaN gives 0): numbers read from maps may be absurd.
int tmxSaturatedInt(float value);
// The director's content scale factor; 1 without a director or for a factor that is not
// positive.
float tmxContentScale();

// Largest layer accepted, in cells; bigger ones get no tiles.
constexpr int64_t kTMXMaxLayerCells = int64_t(16) * 1024 * 1024;

// One layer of a map as read: its cells are width × height GIDs, row by row from the top.
// Owns its cell array (malloc) while `_ownTiles` is true; layer nodes copy the cells.
// Main thread only.
class TMXLayerInfo : public Ref {
 public:
  TMXLayerInfo() = default;
  ~TMXLayerInfo() override;

  ValueMap& getProperties() { return _properties; }
  const ValueMap& getProperties() const { return _properties; }
  void setProperties(const ValueMap& properties) { _properties = properties; }

  // Cells of the layer, or 0 when the layer size is not a usable grid.
  int64_t getCellCount() const;

  std::string _name;
  Size _layerSize;
  // Exactly getCellCount() cells, or null when the layer has no tile data.
  uint32_t* _tiles = nullptr;
  bool _visible = true;
  unsigned char _opacity = 255;
  bool _ownTiles = true;
  Point _offset;

 private:
  ValueMap _properties;
};

// One tileset: an image cut into equal tiles, numbered from the first GID. Main thread only.
class TMXTilesetInfo : public Ref {
 public:
  TMXTilesetInfo() = default;

  // The tile's rectangle in the image (pixels, origin top-left); the flag bits are ignored.
  // A zero rectangle when the image holds no whole tile.
  Rect getRectForGID(uint32_t gid) const;
  // Whole tiles across and down the image; 0 until the image size is known.
  int getColumns() const;
  int getRows() const;
  // Whether the tile number (flags ignored) is one of this tileset's tiles, by the image size.
  bool holdsGID(uint32_t gid) const;

  std::string _name;
  int _firstGid = 0;
  Size _tileSize;
  int _spacing = 0;
  int _margin = 0;
  std::string _sourceImage;
  // Pixels; 0 × 0 until a layer sets it from the loaded texture.
  Size _imageSize;
};

// Reads a TMX document, and the external tileset files it names, into layer, tileset and
// object-group records plus map and tile properties. Malformed parts are logged with the
// file's name and left out; they never make the reader read outside its data. Main thread
// only.
class TMXMapInfo : public Ref, public SAXDelegator {
 public:
  // Autoreleased, or null when the file cannot be read or parsed.
  static TMXMapInfo* create(const std::string& tmxFile);
  // `resourcePath` is the folder that relative image and tileset names are read from.
  // Autoreleased, or null for an empty text or malformed XML.
  static TMXMapInfo* createWithXML(const std::string& tmxString, const std::string& resourcePath);

  TMXMapInfo() = default;
  ~TMXMapInfo() override;

  bool initWithTMXFile(const std::string& tmxFile);
  bool initWithXML(const std::string& tmxString, const std::string& resourcePath);
  bool parseXMLFile(const std::string& xmlFilename);
  bool parseXMLString(const std::string& xmlString);

  void startElement(void* ctx, const char* name, const char** atts) override;
  void endElement(void* ctx, const char* name) override;
  void textHandler(void* ctx, const char* ch, int len) override;

  ValueMapIntKey& getTileProperties() { return _tileProperties; }
  void setTileProperties(const ValueMapIntKey& tileProperties) { _tileProperties = tileProperties; }

  int getOrientation() const { return _orientation; }
  void setOrientation(int orientation) { _orientation = orientation; }
  const Size& getMapSize() const { return _mapSize; }
  void setMapSize(const Size& mapSize) { _mapSize = mapSize; }
  const Size& getTileSize() const { return _tileSize; }
  void setTileSize(const Size& tileSize) { _tileSize = tileSize; }
  const Vector<TMXLayerInfo*>& getLayers() const { return _layers; }
  Vector<TMXLayerInfo*>& getLayers() { return _layers; }
  void setLayers(const Vector<TMXLayerInfo*>& layers) { _layers = layers; }
  const Vector<TMXTilesetInfo*>& getTilesets() const { return _tilesets; }
  Vector<TMXTilesetInfo*>& getTilesets() { return _tilesets; }
  void setTilesets(const Vector<TMXTilesetInfo*>& tilesets) { _tilesets = tilesets; }
  const Vector<TMXObjectGroup*>& getObjectGroups() const { return _objectGroups; }
  Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
  void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }
  int getParentElement() const { return _parentElement; }
  void setParentElement(int element) { _parentElement = element; }
  int getParentGID() const { return _parentGID; }
  void setParentGID(int gid) { _parentGID = gid; }
  // The encoding bits of the "data" element being read (of the last one after it).
  int getLayerAttribs() const { return _layerAttribs; }
  void setLayerAttribs(int attribs) { _layerAttribs = attribs; }
  bool isStoringCharacters() const { return _storingCharacters; }
  void setStoringCharacters(bool storing) { _storingCharacters = storing; }
  ValueMap& getProperties() { return _properties; }
  const ValueMap& getProperties() const { return _properties; }
  void setProperties(const ValueMap& properties) { _properties = properties; }
  const std::string& getCurrentString() const { return _currentString; }
  void setCurrentString(const std::string& currentString) { _currentString = currentString; }
  const std::string& getTMXFileName() const { return _TMXFileName; }
  void setTMXFileName(const std::string& fileName) { _TMXFileName = fileName; }

 protected:
  void internalInit(const std::string& tmxFileName, const std::string& resourcePath);

 private:
  // The name used in log lines: the map file as loggedText shows it, or "TMX text".
  std::string sourceName() const;
  // Path of a file named by the map: beside the map file, else in the resource folder.
  std::string pathBesideMap(const std::string& name, bool slashWithoutResources) const;
  void startTileset(const ValueMap& attributes);
  void startTile(const ValueMap& attributes);
  void startLayer(const ValueMap& attributes);
  void startData(const ValueMap& attributes);
  void startObject(const ValueMap& attributes);
  void startProperty(const ValueMap& attributes);
  void startPoints(const ValueMap& attributes, const char* key);
  void endData();
  // Moves a decoded cell block of `length` bytes into the last layer when it is exactly
  // one GID per cell; frees it otherwise.
  void takeTileBytes(unsigned char* bytes, ssize_t length, const char* what);
  // Gives the last layer the tile elements of its plain data when they fill it (extra ones
  // are dropped); a shorter list gives it no tiles.
  void takeXMLTiles();
  void readCSV();
  // Replaces the layer's cells with a copy of `gids`.
  void setLayerTiles(TMXLayerInfo* layer, const std::vector<uint32_t>& gids);

  int _orientation = TMXOrientationOrtho;
  Size _mapSize;
  Size _tileSize;
  Vector<TMXLayerInfo*> _layers;
  Vector<TMXTilesetInfo*> _tilesets;
  Vector<TMXObjectGroup*> _objectGroups;
  int _parentElement = TMXPropertyNone;
  int _parentGID = 0;
  int _layerAttribs = TMXLayerAttribNone;
  bool _storingCharacters = false;
  ValueMap _properties;
  int64_t _xmlTileIndex = 0;
  // The GIDs of plain layer data read so far (at most one per cell).
  std::vector<uint32_t> _xmlTiles;
  std::string _TMXFileName;
  std::string _resources;
  std::string _currentString;
  ValueMapIntKey _tileProperties;
  int _currentFirstGID = -1;
  bool _recordFirstGID = true;
  // External tileset files being read inside one another.
  int _externalDepth = 0;
};

}  // namespace kite
