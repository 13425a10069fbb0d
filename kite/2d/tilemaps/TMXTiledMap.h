#pragma once

#include <string>

#include "kite/2d/Node.h"
#include "kite/2d/tilemaps/TMXObjectGroup.h"
#include "kite/2d/tilemaps/TMXXMLParser.h"
#include "kite/base/Value.h"
#include "kite/base/Vector.h"

namespace kite {

class TMXLayer;

// A TMX map as a node: one TMXLayer child per visible layer (local z order and tag = its
// index among the visible layers), plus the map's object groups and properties for the
// game to query. Retains its object groups. Main thread only.
class TMXTiledMap : public Node {
 public:
  // Autoreleased, or null when the map cannot be read or parsed.
  static TMXTiledMap* create(const std::string& tmxFile);
  // `resourcePath` is the folder that relative image and tileset names are read from.
  static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);

  ~TMXTiledMap() override;

  bool initWithTMXFile(const std::string& tmxFile);
  bool initWithXML(const std::string& tmxString, const std::string& resourcePath);

  // The first layer child of that name, or null.
  TMXLayer* getLayer(const std::string& layerName) const;
  // The first object group of that name, in file order, or null.
  TMXObjectGroup* getObjectGroup(const std::string& groupName) const;
  // Copies, or a null Value.
  Value getProperty(const std::string& propertyName) const;
  // The properties of a tile by its plain tile number (flag bits set find nothing).
  Value getPropertiesForGID(int GID) const;

  // "<TMXTiledMap | Tag = %d, Layers = %d" (the number of children).
  std::string getDescription() const override;

  const Size& getMapSize() const { return _mapSize; }
  void setMapSize(const Size& mapSize) { _mapSize = mapSize; }
  const Size& getTileSize() const { return _tileSize; }
  void setTileSize(const Size& tileSize) { _tileSize = tileSize; }
  int getMapOrientation() const { return _mapOrientation; }
  void setMapOrientation(int orientation) { _mapOrientation = orientation; }
  const Vector<TMXObjectGroup*>& getObjectGroups() const { return _objectGroups; }
  Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
  void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }
  ValueMap& getProperties() { return _properties; }
  const ValueMap& getProperties() const { return _properties; }
  void setProperties(const ValueMap& properties) { _properties = properties; }

 protected:
  TMXTiledMap() = default;

  TMXLayer* parseLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
  // The last tileset whose first GID is at or below a tile of the layer; null without tiles.
  TMXTilesetInfo* tilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) const;
  void buildWithMapInfo(TMXMapInfo* mapInfo);

  Size _mapSize;
  Size _tileSize;
  int _mapOrientation = TMXOrientationOrtho;
  Vector<TMXObjectGroup*> _objectGroups;
  ValueMap _properties;
  ValueMapIntKey _tileProperties;
};

}  // namespace kite
