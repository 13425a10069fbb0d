/*
 * Turns a map layer's cell array of tile GIDs into quads in its own sprite batch atlas, and keeps
 * the two in step as cells change. _tiles holds one GID, with flip flags, per cell, row by row.
 * _atlasIndexArray holds, in ascending order, the cell number of each drawn quad, so a quad's
 * atlas index is its position in that array and is found by binary search. One reused batched
 * sprite builds every quad. Sprites handed out by getTileAt become children tagged by cell number.
 * Setting, removing and child removal update both arrays, the atlas and the children's atlas
 * indices together. setupTiles builds the first quads once, after init.
 */
#include "kite/2d/tilemaps/TMXLayer.h"

#include <algorithm>
#include <cmath>

#include "kite/2d/Sprite.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo,
                           TMXMapInfo* mapInfo) {
  auto* layer = new TMXLayer();
  if (layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo)) {
    layer->autorelease();
    return layer;
  }
  layer->release();
  return nullptr;
}

// The layer holds one reference each to its tileset info and to the reused sprite.
TMXLayer::~TMXLayer() {
  if (_tileSet) _tileSet->release();
  if (_reusedTile) _reusedTile->release();
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo,
                                   TMXMapInfo* mapInfo) {
  if (!layerInfo || !mapInfo) return false;
  const Size size = layerInfo->_layerSize;
  const int64_t cells = layerInfo->getCellCount();
  // Cells are made only for tiles the map's data delivered: a layer without them has none,
  // whatever size it claims.
  const bool hasTiles = layerInfo->_tiles && cells > 0;
  // The starting atlas capacity assumes about 35% of cells hold tiles: 1000 cells give 351 quads.
  // setupTiles grows it to the real count.
  const auto capacity = hasTiles ? static_cast<ssize_t>(double(cells) * 0.35 + 1) : 1;
  Texture2D* texture = nullptr;
  if (tilesetInfo) {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    // A missing cache or image is logged but is not fatal. The batch starts with a null texture,
    // and setupTiles later draws nothing.
    texture = cache ? cache->addImage(tilesetInfo->_sourceImage) : nullptr;
    if (!texture) {
      log("TMXLayer: layer \"%s\" has no texture for its tileset image \"%s\"",
          loggedText(layerInfo->_name).c_str(), loggedText(tilesetInfo->_sourceImage).c_str());
    }
  }
  // Capacity is clamped to 1..MAX_CAPACITY, so a huge layer does not request an oversized atlas at
  // init.
  if (!SpriteBatchNode::initWithTexture(
          texture, std::clamp<ssize_t>(capacity, 1, TextureAtlas::MAX_CAPACITY))) {
    return false;
  }

  _layerName = layerInfo->_name;
  // A layer with no cells gets a zero size and therefore a zero content size.
  _layerSize = cells > 0 ? size : Size::ZERO;
  // The cells are copied into the layer's own vector.
  if (hasTiles) _tiles.assign(layerInfo->_tiles, layerInfo->_tiles + cells);
  _opacity = layerInfo->_opacity;
  _properties = layerInfo->getProperties();
  _contentScaleFactor = tmxContentScale();
  setTileSet(tilesetInfo);
  _mapTileSize = mapInfo->getTileSize();
  _layerOrientation = mapInfo->getOrientation();

  // The layer offset is scaled by the map's tile size according to orientation, then divided by
  // the content scale to give points.
  setPosition(calculateLayerOffset(layerInfo->_offset) / _contentScaleFactor);
  _atlasIndexArray.clear();
  if (hasTiles) {
    // This only reserves space; entries are added as setupTiles appends quads.
    _atlasIndexArray.reserve(size_t(std::min<int64_t>(cells, TextureAtlas::MAX_CAPACITY)));
  }
  setContentSize(Size(_layerSize.width * _mapTileSize.width / _contentScaleFactor,
                      _layerSize.height * _mapTileSize.height / _contentScaleFactor));
  // Vertex z stays 0 unless setupTiles finds the cc_vertexz property.
  _useAutomaticVertexZ = false;
  _vertexZvalue = 0;
  return true;
}

bool TMXLayer::setTiles(const Size& layerSize, std::vector<uint32_t> tiles) {
  // The comparison is done in doubles, so products too large for int still compare. For example, a
  // 3 x 4 layer needs exactly 12 cells.
  if (double(layerSize.width) * double(layerSize.height) != double(tiles.size())) {
    log("TMXLayer: %zu cells do not fill a %g x %g layer", tiles.size(), layerSize.width,
        layerSize.height);
    return false;
  }
  _layerSize = layerSize;
  _tiles = std::move(tiles);
  return true;
}

void TMXLayer::setLayerSize(const Size& layerSize) {
  // The size may change only to another whole, non-negative shape with the same cell count, for
  // example 4 x 6 to 8 x 3. NaN fails the first test.
  if (!(layerSize.width >= 0 && layerSize.height >= 0) ||
      layerSize.width != std::floor(layerSize.width) ||
      layerSize.height != std::floor(layerSize.height) ||
      double(layerSize.width) * double(layerSize.height) != double(_tiles.size())) {
    log("TMXLayer: a %g x %g size does not fit the layer's %zu cells", layerSize.width,
        layerSize.height, _tiles.size());
    return;
  }
  _layerSize = layerSize;
}

void TMXLayer::setTileSet(TMXTilesetInfo* info) {
  if (info == _tileSet) return;
  if (info) info->retain();
  if (_tileSet) _tileSet->release();
  _tileSet = info;
}

std::string TMXLayer::getDescription() const {
  return StringUtils::format("<TMXLayer | tag = %d, size = %d,%d>", _tag,
                             tmxSaturatedInt(_mapTileSize.width),
                             tmxSaturatedInt(_mapTileSize.height));
}

Value TMXLayer::getProperty(const std::string& propertyName) const {
  auto found = _properties.find(propertyName);
  return found != _properties.end() ? found->second : Value();
}

// --- Set-up ---

void TMXLayer::setupTiles() {
  // A non-empty index array means the quads already exist, and running again would append
  // duplicates.
  if (!_atlasIndexArray.empty()) {
    log("TMXLayer::setupTiles: layer \"%s\" is set up already", loggedText(_layerName).c_str());
    return;
  }
  Texture2D* texture = getTexture();
  const bool hasCells = std::any_of(_tiles.begin(), _tiles.end(),
                                    [](uint32_t gid) { return (gid & kTMXTileNumberMask) != 0; });
  if (!_tileSet || !texture) {
    if (hasCells)
      log("TMXLayer: layer \"%s\" has no tileset image to draw", loggedText(_layerName).c_str());
    return;
  }
  // The tileset's image size is replaced with the texture's pixel size before its column and row
  // counts are checked.
  _tileSet->_imageSize = texture->getContentSizeInPixels();
  // Nearest filtering keeps tile edges from blending with neighbouring tiles in the sheet.
  texture->setAliasTexParameters();
  // Reads cc_vertexz here, so getVertexZForPos already applies it when the quads below are built.
  parseInternalProperties();

  if (_tileSet->getColumns() <= 0 || _tileSet->getRows() <= 0) {
    log("TMXLayer: tileset \"%s\" (%g x %g pixels) holds no whole %g x %g tile; layer \"%s\" "
        "is not drawn",
        loggedText(_tileSet->_name).c_str(), _tileSet->_imageSize.width,
        _tileSet->_imageSize.height, _tileSet->_tileSize.width, _tileSet->_tileSize.height,
        loggedText(_layerName).c_str());
    return;
  }

  if (_tiles.empty()) return;
  // The atlas is made big enough for every drawable tile at once.
  const auto drawn = static_cast<ssize_t>(
      std::count_if(_tiles.begin(), _tiles.end(), [this](uint32_t gid) { return drawable(gid); }));
  // Capped at the atlas's total limit; tiles past it are counted as unplaced below.
  const ssize_t capacity = std::min(drawn, TextureAtlas::MAX_TOTAL_CAPACITY);
  if (capacity > _textureAtlas->getCapacity()) _textureAtlas->resizeCapacity(capacity);

  int beyond = 0, unplaced = 0;
  const auto width = static_cast<int>(_layerSize.width);
  const auto height = static_cast<int>(_layerSize.height);
  // Cells are walked row by row in increasing cell number, so each append keeps _atlasIndexArray
  // sorted.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t gid = _tiles[size_t(x) + size_t(y) * size_t(width)];
      if ((gid & kTMXTileNumberMask) == 0) continue;
      // A GID at or above the tileset's firstGid that the tileset does not hold counts as beyond.
      // GIDs below firstGid fall through to appendTileQuad, which skips them as undrawable.
      if ((gid & kTMXTileNumberMask) >= uint32_t(_tileSet->_firstGid) && !_tileSet->holdsGID(gid)) {
        ++beyond;
      } else if (!appendTileQuad(gid, Point(float(x), float(y)))) {
        ++unplaced;
      }
    }
  }
  if (beyond > 0) {
    log("TMXLayer: layer \"%s\" has %d cells with tiles beyond tileset \"%s\"; they are not "
        "drawn",
        loggedText(_layerName).c_str(), beyond, loggedText(_tileSet->_name).c_str());
  }
  if (unplaced > 0) {
    log("TMXLayer: layer \"%s\" has %d tiles more than its atlas holds; they are not drawn",
        loggedText(_layerName).c_str(), unplaced);
  }
}

void TMXLayer::parseInternalProperties() {
  auto vertexZ = _properties.find("cc_vertexz");
  if (vertexZ == _properties.end()) return;
  // "automatic" selects per-cell depth and the alpha-test shader, with the threshold taken from
  // cc_alpha_func or 0. Any other value is read as a fixed integer z.
  if (vertexZ->second.asString() == "automatic") {
    _useAutomaticVertexZ = true;
    auto alpha = _properties.find("cc_alpha_func");
    const float alphaFuncValue = alpha != _properties.end() ? alpha->second.asFloat() : 0.0f;
    GLProgram* program =
        ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST);
    if (!program) return;
    setShaderProgram(program);
    const GLint location =
        program->getUniformLocationForName(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE);
    // The program must be in use before its uniform can be set.
    program->use();
    program->setUniformLocationWith1f(location, alphaFuncValue);
  } else {
    _vertexZvalue = vertexZ->second.asInt();
  }
}

// --- Positions ---

Point TMXLayer::calculateLayerOffset(const Point& offset) const {
  // For example, ortho with 32 x 32 tiles and offset (1, 2) gives (32, -64). y is negated because
  // rows count downwards while node y points up.
  switch (_layerOrientation) {
    case TMXOrientationOrtho:
      return Point(offset.x * _mapTileSize.width, -offset.y * _mapTileSize.height);
    case TMXOrientationIso:
      return Point(_mapTileSize.width / 2 * (offset.x - offset.y),
                   _mapTileSize.height / 2 * (-offset.x - offset.y));
    default:
      return Point::ZERO;
  }
}

Point TMXLayer::getPositionAt(const Point& pos) {
  Point position;
  switch (_layerOrientation) {
    case TMXOrientationOrtho:
      position = getPositionForOrthoAt(pos);
      break;
    case TMXOrientationIso:
      position = getPositionForIsoAt(pos);
      break;
    case TMXOrientationHex:
      position = getPositionForHexAt(pos);
      break;
    default:
      break;
  }
  // Dividing by the content scale factor turns pixels into points.
  return position / tmxContentScale();
}

Point TMXLayer::getPositionForOrthoAt(const Point& pos) const {
  // Row 0 is the top row. In a 10-row layer with 32-pixel tiles, cell (2, 0) sits at (64, 288).
  return Point(pos.x * _mapTileSize.width, (_layerSize.height - pos.y - 1) * _mapTileSize.height);
}

Point TMXLayer::getPositionForIsoAt(const Point& pos) const {
  // For example, a 10 x 10 layer with 64 x 32 tiles puts cell (0, 0) at (32*9, 16*18) = (288,
  // 288), the top of the diamond.
  return Point(_mapTileSize.width / 2 * (_layerSize.width + pos.x - pos.y - 1),
               _mapTileSize.height / 2 * (_layerSize.height * 2 - pos.x - pos.y - 2));
}

Point TMXLayer::getPositionForHexAt(const Point& pos) const {
  // Odd columns sit half a tile lower.
  const float diffY = std::fmod(std::trunc(pos.x), 2.0f) == 1.0f ? -_mapTileSize.height / 2 : 0.0f;
  // Columns are 3/4 of a tile width apart, so neighbouring hexes interlock.
  return Point(pos.x * _mapTileSize.width * 3 / 4,
               (_layerSize.height - pos.y - 1) * _mapTileSize.height + diffY);
}

int TMXLayer::getVertexZForPos(const Point& pos) const {
  // For example, iso 10 x 10 and cell (3, 4) give -(20 - 7) = -13, while ortho height 10 and row 4
  // give -(10 - 4) = -6. Cells lower on the map get higher z.
  if (!_useAutomaticVertexZ) return _vertexZvalue;
  switch (_layerOrientation) {
    case TMXOrientationIso: {
      const auto maxValue = static_cast<int>(_layerSize.width + _layerSize.height);
      return static_cast<int>(-(maxValue - (pos.x + pos.y)));
    }
    case TMXOrientationOrtho:
      return static_cast<int>(-(_layerSize.height - pos.y));
    default:
      return 0;
  }
}

// --- Quads ---

Rect TMXLayer::tileRect(uint32_t gid, float scale) const {
  // The tileset's rect is in pixels; dividing by scale turns it into points.
  Rect rect = _tileSet->getRectForGID(gid);
  return Rect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale,
              rect.size.height / scale);
}

bool TMXLayer::drawable(uint32_t gid) const {
  // Needs a tileset, a texture, a non-zero tile number and a GID that the tileset holds.
  return _tileSet && getTexture() && (gid & kTMXTileNumberMask) != 0 && _tileSet->holdsGID(gid);
}

int TMXLayer::cellNumber(const Point& pos, const char* caller) const {
  if (_tiles.empty()) {
    log("TMXLayer::%s: layer \"%s\" has no cells", caller, loggedText(_layerName).c_str());
    return -1;
  }
  // Negative, NaN and past-the-edge coordinates all fail. For example, (3, 2) in a 10-wide layer
  // gives cell 23.
  if (!(pos.x >= 0 && pos.y >= 0 && pos.x < _layerSize.width && pos.y < _layerSize.height)) {
    log("TMXLayer::%s: cell (%g, %g) is outside layer \"%s\" (%g x %g)", caller, pos.x, pos.y,
        loggedText(_layerName).c_str(), _layerSize.width, _layerSize.height);
    return -1;
  }
  const auto z = static_cast<int>(pos.x + pos.y * _layerSize.width);
  // Also returns -1 when the number lies past the cell vector.
  return size_t(z) < _tiles.size() ? z : -1;
}

void TMXLayer::setupTileSprite(Sprite* sprite, const Point& pos, uint32_t gid) {
  const Point position = getPositionAt(pos);
  sprite->setPosition(position);
  sprite->setPositionZ(float(getVertexZForPos(pos)));
  sprite->setAnchorPoint(Point::ZERO);
  sprite->setOpacity(_opacity);
  // Flips and rotation are reset because the same sprite still carries the previous tile's
  // settings.
  sprite->setFlippedX(false);
  sprite->setFlippedY(false);
  sprite->setRotation(0.0f);

  if (gid & kTMXTileDiagonalFlag) {
    // Turned about its centre.
    sprite->setAnchorPoint(Point(0.5f, 0.5f));
    // The position moves by half the swapped size, since width and height trade places under a
    // quarter turn and the turned tile must still cover its cell.
    sprite->setPosition(Point(position.x + sprite->getContentSize().height / 2,
                              position.y + sprite->getContentSize().width / 2));
    // A diagonal flip equals a quarter turn plus a mirror, so each of the four flag combinations
    // maps to one rotation and at most one horizontal flip.
    const uint32_t flag = gid & (kTMXTileHorizontalFlag | kTMXTileVerticalFlag);
    if (flag == kTMXTileHorizontalFlag) {
      sprite->setRotation(90.0f);
    } else if (flag == kTMXTileVerticalFlag) {
      sprite->setRotation(270.0f);
    } else if (flag == (kTMXTileHorizontalFlag | kTMXTileVerticalFlag)) {
      sprite->setRotation(90.0f);
      sprite->setFlippedX(true);
    } else {
      sprite->setRotation(270.0f);
      sprite->setFlippedX(true);
    }
  } else {
    if (gid & kTMXTileHorizontalFlag) sprite->setFlippedX(true);
    if (gid & kTMXTileVerticalFlag) sprite->setFlippedY(true);
  }
}

Sprite* TMXLayer::reusedTileWithRect(const Rect& rect) {
  if (!_reusedTile) {
    // Created once and retained; later calls only change its rect.
    _reusedTile = Sprite::createWithTexture(getTexture(), rect, false);
    _reusedTile->setBatchNode(this);
    _reusedTile->retain();
  } else {
    // Out of the batch, so that the new rect does not rewrite the quad it last built.
    _reusedTile->setBatchNode(nullptr);
    _reusedTile->setTextureRect(rect, false, rect.size);
    _reusedTile->setBatchNode(this);
  }
  return _reusedTile;
}

bool TMXLayer::makeRoomForQuad(ssize_t index) {
  const ssize_t capacity = _textureAtlas->getCapacity();
  // There is room when the index fits and the atlas still has a free slot.
  if (index < capacity && _textureAtlas->getTotalQuads() < capacity) return true;
  if (capacity >= TextureAtlas::MAX_TOTAL_CAPACITY) return false;
  // A third more, as sprite batches grow, but past the limit of one draw call.
  const ssize_t wanted = std::max((capacity + 1) * 4 / 3, index + 1);
  // For example, capacity 300 grows to 401, or to index + 1 if that is larger, and never past
  // MAX_TOTAL_CAPACITY.
  return _textureAtlas->resizeCapacity(std::min(wanted, TextureAtlas::MAX_TOTAL_CAPACITY));
}

bool TMXLayer::appendTileQuad(uint32_t gid, const Point& pos) {
  // An undrawable GID counts as handled, so setupTiles does not report it as unplaced.
  if (!drawable(gid)) return true;
  const auto index = static_cast<ssize_t>(_atlasIndexArray.size());
  if (!makeRoomForQuad(index)) return false;
  const int z = static_cast<int>(pos.x + pos.y * _layerSize.width);
  Sprite* tile = reusedTileWithRect(tileRect(gid, tmxContentScale()));
  setupTileSprite(tile, pos, gid);
  insertQuadFromSprite(tile, index);
  // The cell number is appended at the end. This keeps the array sorted only because setupTiles
  // appends cells in increasing order.
  _atlasIndexArray.push_back(z);
  return true;
}

void TMXLayer::insertTileQuad(uint32_t gid, const Point& pos) {
  if (!drawable(gid)) return;
  const int z = static_cast<int>(pos.x + pos.y * _layerSize.width);
  // upper_bound places the new cell after every smaller cell number. For example, array {3, 8, 12}
  // and cell 9 give index 2.
  const ssize_t index = atlasIndexForNewZ(z);
  if (!makeRoomForQuad(index)) {
    log("TMXLayer: layer \"%s\" has no room for another tile", loggedText(_layerName).c_str());
    return;
  }
  Sprite* tile = reusedTileWithRect(tileRect(gid, tmxContentScale()));
  setupTileSprite(tile, pos, gid);
  insertQuadFromSprite(tile, index);
  _atlasIndexArray.insert(_atlasIndexArray.begin() + index, z);
  // Child sprites at or past the insertion point shift up by one, so each still names its own
  // quad.
  for (Node* child : _children) {
    auto* sprite = static_cast<Sprite*>(child);
    if (sprite->getAtlasIndex() >= index) sprite->setAtlasIndex(sprite->getAtlasIndex() + 1);
  }
  _tiles[size_t(z)] = gid;
}

void TMXLayer::updateTileQuad(uint32_t gid, const Point& pos) {
  const int z = static_cast<int>(pos.x + pos.y * _layerSize.width);
  const ssize_t index = atlasIndexForExistantZ(z);
  if (index < 0) {
    // The cell held a tile that was not drawn: it gets its first quad.
    insertTileQuad(gid, pos);
    return;
  }
  // The quad at the found index is rewritten in place: the sprite takes that atlas index, and
  // updateTransform writes through it.
  Sprite* tile = reusedTileWithRect(tileRect(gid, _contentScaleFactor));
  setupTileSprite(tile, pos, gid);
  tile->setAtlasIndex(index);
  tile->setDirty(true);
  tile->updateTransform();
  _tiles[size_t(z)] = gid;
}

ssize_t TMXLayer::atlasIndexForExistantZ(int z) const {
  // A cell is found only if it has a quad. For example, with {3, 8, 12}, cell 8 gives 1 and cell 9
  // gives -1.
  auto found = std::lower_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), z);
  if (found == _atlasIndexArray.end() || *found != z) return -1;
  return found - _atlasIndexArray.begin();
}

ssize_t TMXLayer::atlasIndexForNewZ(int z) const {
  return std::upper_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), z) -
         _atlasIndexArray.begin();
}

// --- Cell operations ---

uint32_t TMXLayer::getTileGIDAt(const Point& tileCoordinate, TMXTileFlags* flags) {
  const int z = cellNumber(tileCoordinate, "getTileGIDAt");
  // An out-of-range cell reads as GID 0 with no flags.
  if (z < 0) {
    if (flags) *flags = TMXTileFlags(0);
    return 0;
  }
  const uint32_t tile = _tiles[size_t(z)];
  // Flags and tile number share one 32-bit value and are split by the two masks.
  if (flags) *flags = TMXTileFlags(tile & kTMXFlipedAll);
  return tile & kTMXTileNumberMask;
}

Sprite* TMXLayer::getTileAt(const Point& tileCoordinate) {
  const int z = cellNumber(tileCoordinate, "getTileAt");
  if (z < 0) return nullptr;
  const uint32_t gid = _tiles[size_t(z)] & kTMXTileNumberMask;
  if (gid == 0) return nullptr;
  // A sprite already handed out for this cell is tagged with its cell number, and that same sprite
  // is returned again.
  if (auto* tile = static_cast<Sprite*>(getChildByTag(z))) return tile;

  const ssize_t index = atlasIndexForExistantZ(z);
  if (index < 0) {
    log("TMXLayer::getTileAt: cell (%g, %g) of layer \"%s\" is not drawn", tileCoordinate.x,
        tileCoordinate.y, loggedText(_layerName).c_str());
    return nullptr;
  }
  // Rather than inserting a quad, the new sprite is passed to addSpriteWithoutQuad with the found
  // atlas index and with the cell number as its tag.
  Sprite* tile = Sprite::createWithTexture(getTexture(), tileRect(gid, tmxContentScale()));
  tile->setBatchNode(this);
  tile->setPosition(getPositionAt(tileCoordinate));
  tile->setPositionZ(float(getVertexZForPos(tileCoordinate)));
  tile->setAnchorPoint(Point::ZERO);
  tile->setOpacity(_opacity);
  addSpriteWithoutQuad(tile, static_cast<int>(index), z);
  return tile;
}

void TMXLayer::setTileGID(uint32_t gid, const Point& tileCoordinate) {
  setTileGID(gid, tileCoordinate, TMXTileFlags(0));
}

void TMXLayer::setTileGID(uint32_t gid, const Point& tileCoordinate, TMXTileFlags flags) {
  const int z = cellNumber(tileCoordinate, "setTileGID");
  if (z < 0) return;
  // A GID the tileset cannot draw is refused before anything changes.
  if ((gid & kTMXTileNumberMask) != 0 && !drawable(gid)) {
    log("TMXLayer::setTileGID: gid %u is not a tile of layer \"%s\"'s tileset", gid,
        loggedText(_layerName).c_str());
    return;
  }
  TMXTileFlags currentFlags;
  const uint32_t currentGID = getTileGIDAt(tileCoordinate, &currentFlags);
  // Setting the same tile with the same flags again does nothing.
  if (currentGID == gid && currentFlags == flags) return;

  const uint32_t gidAndFlags = gid | flags;
  // A zero tile clears the cell. An empty cell gets a new quad in its sorted place. A cell with a
  // child sprite has that sprite retextured. Any other cell has its quad rewritten in place.
  if ((gid & kTMXTileNumberMask) == 0) {
    removeTileAt(tileCoordinate);
  } else if (currentGID == 0) {
    insertTileQuad(gidAndFlags, tileCoordinate);
  } else if (auto* sprite = static_cast<Sprite*>(getChildByTag(z))) {
    const Rect rect = tileRect(gid, tmxContentScale());
    sprite->setTextureRect(rect, false, rect.size);
    if (flags != 0) setupTileSprite(sprite, tileCoordinate, gidAndFlags);
    _tiles[size_t(z)] = gidAndFlags;
  } else {
    updateTileQuad(gidAndFlags, tileCoordinate);
  }
}

void TMXLayer::removeTileAt(const Point& tileCoordinate) {
  const int z = cellNumber(tileCoordinate, "removeTileAt");
  // Empty or out-of-range cells are left alone, and a cell whose tile was never drawn is only
  // cleared.
  if (z < 0 || (_tiles[size_t(z)] & kTMXTileNumberMask) == 0) return;
  const ssize_t index = atlasIndexForExistantZ(z);
  _tiles[size_t(z)] = 0;
  if (index < 0) return;
  _atlasIndexArray.erase(_atlasIndexArray.begin() + index);
  if (Node* sprite = getChildByTag(z)) {
    // SpriteBatchNode's removeChild is called directly, because TMXLayer::removeChild would erase
    // this cell's index entry a second time.
    SpriteBatchNode::removeChild(sprite, true);
    return;
  }
  // Without a child, the quad is removed from the atlas and every child past it shifts down by
  // one.
  _textureAtlas->removeQuadAtIndex(index);
  for (Node* child : _children) {
    auto* sprite = static_cast<Sprite*>(child);
    if (sprite->getAtlasIndex() >= index) sprite->setAtlasIndex(sprite->getAtlasIndex() - 1);
  }
}

void TMXLayer::releaseMap() {
  // After this, cellNumber reports no cells, so lookups and changes are refused.
  _tiles.clear();
  _tiles.shrink_to_fit();
  _atlasIndexArray.clear();
  _atlasIndexArray.shrink_to_fit();
}

// --- Children ---

void TMXLayer::addChild(Node* /*child*/, int /*zOrder*/, int /*tag*/) {
  // Children are only the sprites made by getTileAt; anything else is refused so the atlas order
  // stays tied to cells.
  log("TMXLayer::addChild: cells change only through setTileGID and removeTileAt");
}

void TMXLayer::removeChild(Node* node, bool cleanup) {
  // Only this layer's own children are handled.
  if (!node || !_children.contains(node)) return;
  auto* sprite = static_cast<Sprite*>(node);
  const ssize_t atlasIndex = sprite->getAtlasIndex();
  // The child's atlas index leads to its cell. That cell and its index entry are cleared before
  // the batch removes the sprite.
  if (atlasIndex >= 0 && atlasIndex < static_cast<ssize_t>(_atlasIndexArray.size())) {
    const int z = _atlasIndexArray[size_t(atlasIndex)];
    if (size_t(z) < _tiles.size()) _tiles[size_t(z)] = 0;
    _atlasIndexArray.erase(_atlasIndexArray.begin() + atlasIndex);
  }
  SpriteBatchNode::removeChild(node, cleanup);
}

void TMXLayer::removeAllChildrenWithCleanup(bool cleanup) {
  // One by one, so that each sprite's cell and quad go with it and the other quads stay.
  while (!_children.empty()) removeChild(_children.back(), cleanup);
}

}  // namespace kite
