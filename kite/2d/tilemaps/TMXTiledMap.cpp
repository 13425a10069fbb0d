/*
 * Builds a map node from TMX text or a file. TMXMapInfo parses it, then buildWithMapInfo copies
 * the map-wide data and turns each visible layer into a TMXLayer child. For each layer,
 * tilesetForLayer picks one tileset, TMXLayer::create makes the layer and setupTiles makes its
 * quads; a layer that cannot be built is logged and skipped. The node's content size grows to
 * cover the largest layer. Later lookups search the children, the copied object groups and the
 * copied properties.
 */
#include "kite/2d/tilemaps/TMXTiledMap.h"

#include <algorithm>

#include "kite/2d/tilemaps/TMXLayer.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"

namespace kite {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile) {
  auto* map = new TMXTiledMap();
  if (map->initWithTMXFile(tmxFile)) {
    map->autorelease();
    return map;
  }
  map->release();
  return nullptr;
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& tmxString,
                                        const std::string& resourcePath) {
  auto* map = new TMXTiledMap();
  if (map->initWithXML(tmxString, resourcePath)) {
    map->autorelease();
    return map;
  }
  map->release();
  return nullptr;
}

TMXTiledMap::~TMXTiledMap() = default;

bool TMXTiledMap::initWithTMXFile(const std::string& tmxFile) {
  if (tmxFile.empty()) {
    log("TMXTiledMap: no map file named");
    return false;
  }
  // Starts from zero so the running maximum in buildWithMapInfo measures only this map's layers.
  setContentSize(Size::ZERO);
  TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
  if (!mapInfo) {
    log("TMXTiledMap: cannot build a map from %s", loggedText(tmxFile).c_str());
    return false;
  }
  buildWithMapInfo(mapInfo);
  return true;
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
  setContentSize(Size::ZERO);
  TMXMapInfo* mapInfo = TMXMapInfo::createWithXML(tmxString, resourcePath);
  if (!mapInfo) {
    log("TMXTiledMap: cannot build a map from TMX text (resources \"%s\")",
        loggedText(resourcePath).c_str());
    return false;
  }
  buildWithMapInfo(mapInfo);
  return true;
}

TMXTilesetInfo* TMXTiledMap::tilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) const {
  const int64_t cells = layerInfo->getCellCount();
  // A layer without tile data or without cells gets no tileset; TMXLayer::create accepts a null
  // tileset for that case.
  if (!layerInfo->_tiles || cells == 0) return nullptr;
  const Vector<TMXTilesetInfo*>& tilesets = mapInfo->getTilesets();
  // Tilesets are scanned from the last one, and the first whose first GID is at or below some
  // non-empty cell wins. E.g. tilesets with first GIDs 1 and 65 and cells {0, 3}: 65 matches no
  // cell, 1 matches 3, so the first tileset is chosen.
  for (auto tileset = tilesets.rbegin(); tileset != tilesets.rend(); ++tileset) {
    // A negative first GID counts as 0, so such a tileset matches any non-empty cell.
    const auto firstGid = uint32_t(std::max(0, (*tileset)->_firstGid));
    for (int64_t z = 0; z < cells; ++z) {
      // Flag bits are masked off so flipped tiles compare by tile number.
      const uint32_t gid = layerInfo->_tiles[z] & kTMXTileNumberMask;
      if (gid != 0 && gid >= firstGid) return *tileset;
    }
  }
  return nullptr;
}

TMXLayer* TMXTiledMap::parseLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
  TMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
  TMXLayer* layer = TMXLayer::create(tileset, layerInfo, mapInfo);
  if (!layer) {
    log("TMXTiledMap: layer \"%s\" cannot be built", loggedText(layerInfo->_name).c_str());
    return nullptr;
  }
  layer->setupTiles();
  return layer;
}

void TMXTiledMap::buildWithMapInfo(TMXMapInfo* mapInfo) {
  _mapSize = mapInfo->getMapSize();
  _tileSize = mapInfo->getTileSize();
  _mapOrientation = mapInfo->getOrientation();
  _objectGroups = mapInfo->getObjectGroups();
  _properties = mapInfo->getProperties();
  _tileProperties = mapInfo->getTileProperties();

  // index counts only layers that became children, so z order and tag run 0, 1, 2… in file order,
  // skipping hidden and failed layers.
  int index = 0;
  for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
    if (!layerInfo->_visible) continue;
    TMXLayer* child = parseLayer(layerInfo, mapInfo);
    if (!child) continue;
    addChild(child, index, index);
    const Size& childSize = child->getContentSize();
    // Each dimension keeps the larger value seen so far; layer sizes are not summed.
    setContentSize(Size(std::max(_contentSize.width, childSize.width),
                        std::max(_contentSize.height, childSize.height)));
    ++index;
  }
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const {
  for (Node* child : _children) {
    auto* layer = dynamic_cast<TMXLayer*>(child);
    if (layer && layer->getLayerName() == layerName) return layer;
  }
  return nullptr;
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& groupName) const {
  for (TMXObjectGroup* group : _objectGroups) {
    if (group && group->getGroupName() == groupName) return group;
  }
  return nullptr;
}

Value TMXTiledMap::getProperty(const std::string& propertyName) const {
  auto found = _properties.find(propertyName);
  return found != _properties.end() ? found->second : Value();
}

Value TMXTiledMap::getPropertiesForGID(int GID) const {
  auto found = _tileProperties.find(GID);
  return found != _tileProperties.end() ? found->second : Value();
}

std::string TMXTiledMap::getDescription() const {
  return StringUtils::format("<TMXTiledMap | Tag = %d, Layers = %d", _tag,
                             static_cast<int>(_children.size()));
}

}  // namespace kite
