/*
 * Turns TMX XML into TMXMapInfo through SAX callbacks. State shared between callbacks ties starts,
 * text and ends together: _parentElement (who receives properties), _layerAttribs (the data
 * encoding), the collected text and the XML tile cells. Tilesets, layers, groups and objects are
 * appended, and later child elements apply to the last one. Layer data is decoded when its data
 * element ends (base64 with optional gzip or zlib, CSV, or tile elements) into a heap GID array
 * that the layer info frees when it owns it. External tileset files are parsed by this same
 * object, one level deep. A malformed size or malformed data is logged and leaves the layer
 * without tiles.
 */
#include "kite/2d/tilemaps/TMXXMLParser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "kite/2d/tilemaps/TMXObjectGroup.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ZipUtils.h"
#include "kite/base/base64.h"
#include "kite/platform/FileUtils.h"

namespace kite {

namespace {

// A missing attribute returns a reference to the shared Value::Null, so callers can test isNull or
// convert it without a copy.
const Value& attribute(const ValueMap& attributes, const char* name) {
  auto found = attributes.find(name);
  return found != attributes.end() ? found->second : Value::Null;
}

// a + b, saturated.
int addSaturated(int a, int b) {
  // The sum is taken in 64 bits and then clamped, e.g. 2147483647 + 1 stays 2147483647 instead of
  // overflowing.
  return int(std::clamp<int64_t>(int64_t(a) + b, std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::max()));
}

// A GID attribute: decimal, taken modulo 2^32 like the editor's unsigned numbers.
uint32_t parseGID(const std::string& text) {
  // strtoull reads digits up to the first non-digit, and text without digits gives 0. A value
  // above 2^32−1 keeps its low 32 bits, e.g. 4294967297 becomes 1.
  return uint32_t(std::strtoull(text.c_str(), nullptr, 10));
}

}  // namespace

float tmxContentScale() {
  // A zero, negative or NaN factor falls back to 1, so divisions by it give finite results.
  const float scale = directorContentScaleFactor();
  return scale > 0 ? scale : 1.0f;
}

int tmxSaturatedInt(float value) {
  // NaN is the only value unequal to itself, and it maps to 0; infinities and other out-of-range
  // values clamp to the int limits.
  if (!(value == value)) return 0;
  if (value >= float(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= float(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(value);
}

// --- TMXLayerInfo ---

TMXLayerInfo::~TMXLayerInfo() {
  // Freed with std::free only when _ownTiles says this layer info took the buffer.
  if (_ownTiles) std::free(_tiles);
}

int64_t TMXLayerInfo::getCellCount() const {
  const float width = _layerSize.width, height = _layerSize.height;
  // Negative, fractional or NaN sizes give 0 cells; the comparisons are written so that NaN fails
  // them too.
  if (!(width >= 0 && height >= 0) || width != std::floor(width) || height != std::floor(height)) {
    return 0;
  }
  // The product is taken in double so that large sizes do not overflow; products above
  // kTMXMaxLayerCells also give 0.
  const double cells = double(width) * double(height);
  return cells <= double(kTMXMaxLayerCells) ? int64_t(cells) : 0;
}

// --- TMXTilesetInfo ---

namespace {

// Whole tiles of `tile` pixels, `spacing` apart, inside `image` pixels less the margins.
int tilesAcross(float image, float tile, int margin, int spacing) {
  // n tiles need n·tile + (n−1)·spacing pixels, so n = (image − 2·margin + spacing) / (tile +
  // spacing), rounded down. E.g. image 100, tile 32, margin 2, spacing 2: (100 − 4 + 2) / 34 =
  // 2.88, so 2 tiles.
  const float step = tile + float(spacing);
  // A non-positive or NaN tile size or step gives no tiles, which also keeps the division away
  // from zero and negatives.
  if (!(tile > 0) || !(step > 0)) return 0;
  const float count = (image - 2.0f * float(margin) + float(spacing)) / step;
  // Less than one whole tile (or a NaN count) gives 0; larger counts are truncated through
  // tmxSaturatedInt.
  return count >= 1 ? tmxSaturatedInt(count) : 0;
}

}  // namespace

int TMXTilesetInfo::getColumns() const {
  return tilesAcross(_imageSize.width, _tileSize.width, _margin, _spacing);
}

int TMXTilesetInfo::getRows() const {
  return tilesAcross(_imageSize.height, _tileSize.height, _margin, _spacing);
}

bool TMXTilesetInfo::holdsGID(uint32_t gid) const {
  const uint32_t number = gid & kTMXTileNumberMask;
  // A tileset with a negative first GID holds no tile.
  if (_firstGid < 0 || number < uint32_t(_firstGid)) return false;
  // The local id must be below columns × rows, computed in 64 bits. E.g. first GID 1 and an 8×4
  // grid: GIDs 1 to 32 are held, 33 is not.
  return int64_t(number - uint32_t(_firstGid)) < int64_t(getColumns()) * getRows();
}

Rect TMXTilesetInfo::getRectForGID(uint32_t gid) const {
  const int columns = getColumns();
  // Without whole columns there is no rect, and the modulo below never divides by zero.
  if (columns <= 0) return Rect::ZERO;
  // The local id is row-major; the result is meaningful for GIDs that holdsGID accepts.
  const uint32_t id = (gid & kTMXTileNumberMask) - uint32_t(_firstGid);
  const uint32_t column = id % uint32_t(columns);
  const uint32_t row = id / uint32_t(columns);
  // E.g. 8 columns, 32×32 tiles, spacing 2, margin 1, local id 10: column 2, row 1, origin
  // (2·34+1, 1·34+1) = (69, 35).
  return Rect(float(column) * (_tileSize.width + float(_spacing)) + float(_margin),
              float(row) * (_tileSize.height + float(_spacing)) + float(_margin), _tileSize.width,
              _tileSize.height);
}

// --- TMXMapInfo ---

TMXMapInfo* TMXMapInfo::create(const std::string& tmxFile) {
  auto* info = new TMXMapInfo();
  if (info->initWithTMXFile(tmxFile)) {
    info->autorelease();
    return info;
  }
  info->release();
  return nullptr;
}

TMXMapInfo* TMXMapInfo::createWithXML(const std::string& tmxString,
                                      const std::string& resourcePath) {
  auto* info = new TMXMapInfo();
  if (info->initWithXML(tmxString, resourcePath)) {
    info->autorelease();
    return info;
  }
  info->release();
  return nullptr;
}

TMXMapInfo::~TMXMapInfo() = default;

void TMXMapInfo::internalInit(const std::string& tmxFileName, const std::string& resourcePath) {
  if (!tmxFileName.empty()) {
    // Stored as a full path so that pathBesideMap can take its folder.
    _TMXFileName = FileUtils::getInstance()->fullPathForFilename(tmxFileName);
  }
  if (!resourcePath.empty()) _resources = resourcePath;
  _objectGroups.reserve(4);
  _currentString.clear();
  _storingCharacters = false;
  _layerAttribs = TMXLayerAttribNone;
  _parentElement = TMXPropertyNone;
  _currentFirstGID = -1;
}

bool TMXMapInfo::initWithTMXFile(const std::string& tmxFile) {
  internalInit(tmxFile, "");
  return parseXMLFile(_TMXFileName);
}

bool TMXMapInfo::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
  internalInit("", resourcePath);
  return parseXMLString(tmxString);
}

bool TMXMapInfo::parseXMLFile(const std::string& xmlFilename) {
  SAXParser parser;
  if (!parser.init("UTF-8")) return false;
  parser.setDelegator(this);
  return parser.parse(FileUtils::getInstance()->fullPathForFilename(xmlFilename));
}

bool TMXMapInfo::parseXMLString(const std::string& xmlString) {
  // Empty text is refused before a parser is set up.
  if (xmlString.empty()) {
    log("TMXMapInfo: the TMX text is empty");
    return false;
  }
  SAXParser parser;
  if (!parser.init("UTF-8")) return false;
  parser.setDelegator(this);
  return parser.parse(xmlString.data(), xmlString.size());
}

std::string TMXMapInfo::sourceName() const {
  // Names the source in log messages: the file, or a generic label for maps given as text.
  return _TMXFileName.empty() ? "TMX text" : loggedText(_TMXFileName);
}

std::string TMXMapInfo::pathBesideMap(const std::string& name, bool slashWithoutResources) const {
  // A name resolves against the map file's folder when that path has a slash. Otherwise it
  // resolves against _resources, e.g. "res" and "tiles.png" give "res/tiles.png". With no
  // resources the bare name is kept, unless slashWithoutResources asks for "/" + name.
  const size_t slash = _TMXFileName.rfind('/');
  if (slash != std::string::npos) return _TMXFileName.substr(0, slash + 1) + name;
  if (_resources.empty() && !slashWithoutResources) return name;
  return _resources + "/" + name;
}

// --- Element starts ---

void TMXMapInfo::startElement(void* /*ctx*/, const char* name, const char** atts) {
  ValueMap attributes;
  // Attributes arrive as a null-terminated array of name/value pairs. A null value becomes an
  // empty string, and emplace keeps the first of repeated names.
  for (int i = 0; atts && atts[i]; i += 2) {
    attributes.emplace(atts[i], Value(atts[i + 1] ? atts[i + 1] : ""));
  }
  const std::string element = name ? name : "";

  if (element == "map") {
    // An unknown or absent orientation leaves the previous value.
    const std::string orientation = attribute(attributes, "orientation").asString();
    if (orientation == "orthogonal") {
      _orientation = TMXOrientationOrtho;
    } else if (orientation == "isometric") {
      _orientation = TMXOrientationIso;
    } else if (orientation == "hexagonal") {
      _orientation = TMXOrientationHex;
    }
    _mapSize =
        Size(attribute(attributes, "width").asFloat(), attribute(attributes, "height").asFloat());
    _tileSize = Size(attribute(attributes, "tilewidth").asFloat(),
                     attribute(attributes, "tileheight").asFloat());
    _parentElement = TMXPropertyMap;
  } else if (element == "tileset") {
    startTileset(attributes);
  } else if (element == "tile") {
    startTile(attributes);
  } else if (element == "layer") {
    startLayer(attributes);
  } else if (element == "objectgroup") {
    auto* group = new TMXObjectGroup();
    group->setGroupName(attribute(attributes, "name").asString());
    // The offset attributes count tiles and are stored in pixels through the map's tile size, e.g.
    // x 2 with 32-pixel tiles gives 64, so they rely on the map element having set it.
    group->setPositionOffset(Point(attribute(attributes, "x").asFloat() * _tileSize.width,
                                   attribute(attributes, "y").asFloat() * _tileSize.height));
    _objectGroups.pushBack(group);
    // pushBack keeps its own reference, so this release leaves the group alive in the vector.
    group->release();
    _parentElement = TMXPropertyObjectGroup;
  } else if (element == "image") {
    if (_tilesets.empty()) {
      log("TMXMapInfo: %s: an image outside a tileset is ignored", sourceName().c_str());
      return;
    }
    // The image belongs to the most recent tileset.
    _tilesets.back()->_sourceImage =
        pathBesideMap(attribute(attributes, "source").asString(), false);
  } else if (element == "data") {
    startData(attributes);
  } else if (element == "object") {
    startObject(attributes);
  } else if (element == "property") {
    startProperty(attributes);
  } else if (element == "polygon") {
    startPoints(attributes, "points");
  } else if (element == "polyline") {
    startPoints(attributes, "polylinePoints");
  }
}

void TMXMapInfo::startTileset(const ValueMap& attributes) {
  const std::string source = attribute(attributes, "source").asString();
  if (!source.empty()) {
    // An external tileset file is read in place; one that names yet another file is not
    // followed, so that files naming each other cannot recurse.
    if (_externalDepth > 0) {
      log("TMXMapInfo: %s: tileset file \"%s\" is named inside another tileset file; ignored",
          sourceName().c_str(), loggedText(source).c_str());
      return;
    }
    const std::string path =
        FileUtils::getInstance()->fullPathForFilename(pathBesideMap(source, false));
    // The referencing element's firstgid is held for the tileset element inside the external file.
    // Clearing _recordFirstGID tells startTileset to use the held value.
    _currentFirstGID = std::max(0, attribute(attributes, "firstgid").asInt());
    _recordFirstGID = false;
    // While the depth is above zero, a further source attribute is refused.
    ++_externalDepth;
    if (!parseXMLFile(path)) {
      log("TMXMapInfo: %s: tileset file %s cannot be read", sourceName().c_str(),
          loggedText(path).c_str());
    }
    // Restored even when parsing fails, so later external tilesets of the map are still followed.
    --_externalDepth;
    return;
  }

  auto* tileset = new TMXTilesetInfo();
  tileset->_name = attribute(attributes, "name").asString();
  // Tilesets normally read their own firstgid. After an external reference, the first tileset
  // inside the file takes the held value and resets it to 0; its tileset end switches back to
  // reading attributes.
  if (_recordFirstGID) {
    tileset->_firstGid = std::max(0, attribute(attributes, "firstgid").asInt());
  } else {
    tileset->_firstGid = _currentFirstGID;
    _currentFirstGID = 0;
  }
  tileset->_spacing = attribute(attributes, "spacing").asInt();
  tileset->_margin = attribute(attributes, "margin").asInt();
  tileset->_tileSize = Size(attribute(attributes, "tilewidth").asFloat(),
                            attribute(attributes, "tileheight").asFloat());
  _tilesets.pushBack(tileset);
  tileset->release();
}

void TMXMapInfo::startTile(const ValueMap& attributes) {
  if (_parentElement == TMXPropertyLayer) {
    // A cell of plain layer data; cells past the layer's end are counted, not stored.
    if (_layers.empty() || !(_layerAttribs & TMXLayerAttribNone)) return;
    TMXLayerInfo* layer = _layers.back();
    // Storing stops at the cell count so a long list cannot grow memory, but counting goes on so
    // takeXMLTiles can report the surplus.
    if (_xmlTileIndex < layer->getCellCount()) {
      _xmlTiles.push_back(parseGID(attribute(attributes, "gid").asString()));
    }
    ++_xmlTileIndex;
    return;
  }
  if (_tilesets.empty()) {
    log("TMXMapInfo: %s: a tile outside a tileset is ignored", sourceName().c_str());
    return;
  }
  // The id is local to the tileset, so properties are keyed by first GID + id, saturated; e.g.
  // first GID 65 and id 3 give 68.
  _parentGID = addSaturated(_tilesets.back()->_firstGid, attribute(attributes, "id").asInt());
  // A tile without properties still gets an empty map, and a repeated id replaces the earlier
  // entry.
  _tileProperties[_parentGID] = Value(ValueMap());
  // Stays in effect until a map, layer, objectgroup or object element ends; the end of a tile does
  // not reset it.
  _parentElement = TMXPropertyTile;
}

void TMXMapInfo::startLayer(const ValueMap& attributes) {
  auto* layer = new TMXLayerInfo();
  layer->_name = attribute(attributes, "name").asString();
  layer->_layerSize =
      Size(attribute(attributes, "width").asFloat(), attribute(attributes, "height").asFloat());
  layer->_visible = attribute(attributes, "visible").asBool();
  const Value& opacity = attribute(attributes, "opacity");
  if (!opacity.isNull()) {
    float value = opacity.asFloat();
    // Clamped to 0..1, with NaN read as fully opaque; e.g. 0.5 gives 127.5, stored as 127.
    value = value == value ? std::min(std::max(value, 0.0f), 1.0f) : 1.0f;
    layer->_opacity = static_cast<unsigned char>(255 * value);
  } else {
    layer->_opacity = 255;
  }
  layer->_offset =
      Point(attribute(attributes, "x").asFloat(), attribute(attributes, "y").asFloat());
  _layers.pushBack(layer);
  layer->release();
  _parentElement = TMXPropertyLayer;
}

void TMXMapInfo::startData(const ValueMap& attributes) {
  const std::string encoding = attribute(attributes, "encoding").asString();
  const std::string compression = attribute(attributes, "compression").asString();
  // Every data element resets the text, the cell list and the encoding first, so a refused one
  // collects nothing and endData does nothing.
  _currentString.clear();
  _storingCharacters = false;
  _xmlTileIndex = 0;
  _xmlTiles.clear();
  _layerAttribs = 0;
  if (_layers.empty()) {
    log("TMXMapInfo: %s: layer data outside a layer is ignored", sourceName().c_str());
    return;
  }
  TMXLayerInfo* layer = _layers.back();
  const int64_t cells = layer->getCellCount();
  // A 0×0 layer goes on; any other size without a usable cell count is refused here.
  if (cells == 0 && (layer->_layerSize.width != 0 || layer->_layerSize.height != 0)) {
    log("TMXMapInfo: %s: layer \"%s\" has an unusable size %g x %g; it gets no tiles",
        sourceName().c_str(), loggedText(layer->_name).c_str(), layer->_layerSize.width,
        layer->_layerSize.height);
    return;
  }

  if (encoding.empty()) {
    // The tile elements are gathered as they come; the layer gets its cells at the end of
    // the data, once they are known to fill it.
    _layerAttribs = TMXLayerAttribNone;
  } else if (encoding == "base64") {
    if (compression == "gzip") {
      _layerAttribs = TMXLayerAttribBase64 | TMXLayerAttribGzip;
    } else if (compression == "zlib") {
      _layerAttribs = TMXLayerAttribBase64 | TMXLayerAttribZlib;
    } else if (compression.empty()) {
      _layerAttribs = TMXLayerAttribBase64;
    } else {
      log("TMXMapInfo: %s: layer \"%s\" uses the unsupported compression \"%s\"",
          sourceName().c_str(), loggedText(layer->_name).c_str(), loggedText(compression).c_str());
      return;
    }
    // Characters are collected only for encodings decoded from text.
    _storingCharacters = true;
  } else if (encoding == "csv") {
    _layerAttribs = TMXLayerAttribCSV;
    _storingCharacters = true;
  } else {
    log("TMXMapInfo: %s: layer \"%s\" uses the unsupported encoding \"%s\"", sourceName().c_str(),
        loggedText(layer->_name).c_str(), loggedText(encoding).c_str());
  }
}

void TMXMapInfo::startObject(const ValueMap& attributes) {
  if (_objectGroups.empty()) {
    log("TMXMapInfo: %s: an object outside an object group is ignored", sourceName().c_str());
    return;
  }
  TMXObjectGroup* group = _objectGroups.back();
  ValueMap object;
  // The raw attributes are copied first; width and height are replaced below by scaled numbers,
  // and x and y are added.
  for (const char* key : {"name", "type", "width", "height", "gid"}) {
    object[key] = attribute(attributes, key);
  }
  const int x = attribute(attributes, "x").asInt();
  const int y = attribute(attributes, "y").asInt();
  const int width = attribute(attributes, "width").asInt();
  const int height = attribute(attributes, "height").asInt();
  // Positions count y upwards from the bottom edge of the map, as nodes do.
  const float px = group->getPositionOffset().x + float(x);
  // Flips y to count up from the map's bottom edge to the object's bottom edge. E.g. map 10 tiles
  // of 32 = 320, y 64, height 32, no offset: py = 320 − 64 − 32 = 224.
  const float py =
      _mapSize.height * _tileSize.height - float(y) - group->getPositionOffset().y - float(height);
  // Pixels are divided by the content scale to give points.
  const float scale = tmxContentScale();
  object["x"] = Value(px / scale);
  object["y"] = Value(py / scale);
  object["width"] = Value(float(width) / scale);
  object["height"] = Value(float(height) / scale);
  group->getObjects().push_back(Value(std::move(object)));
  _parentElement = TMXPropertyObject;
}

void TMXMapInfo::startProperty(const ValueMap& attributes) {
  const std::string name = attribute(attributes, "name").asString();
  const Value& value = attribute(attributes, "value");
  // Each property goes to the element that last set _parentElement; properties in any other
  // context are dropped.
  switch (_parentElement) {
    case TMXPropertyMap:
      // emplace keeps the first of repeated names for the map, layers and groups; objects and
      // tiles take the last one.
      _properties.emplace(name, value);
      break;
    case TMXPropertyLayer:
      if (!_layers.empty()) _layers.back()->getProperties().emplace(name, value);
      break;
    case TMXPropertyObjectGroup:
      if (!_objectGroups.empty()) _objectGroups.back()->getProperties().emplace(name, value);
      break;
    case TMXPropertyObject:
      if (!_objectGroups.empty() && !_objectGroups.back()->getObjects().empty()) {
        _objectGroups.back()->getObjects().back().asValueMap()[name] = value;
      }
      break;
    case TMXPropertyTile:
      // _parentGID names the entry that startTile created for this tile.
      _tileProperties[_parentGID].asValueMap()[name] = value;
      break;
    default:
      break;
  }
}

void TMXMapInfo::startPoints(const ValueMap& attributes, const char* key) {
  // Points attach to the latest object of the latest group.
  if (_objectGroups.empty() || _objectGroups.back()->getObjects().empty()) return;
  TMXObjectGroup* group = _objectGroups.back();
  const std::string text = attribute(attributes, "points").asString();
  if (text.empty()) return;

  const int offsetX = tmxSaturatedInt(group->getPositionOffset().x);
  const int offsetY = tmxSaturatedInt(group->getPositionOffset().y);
  ValueVector points;
  points.reserve(10);
  std::stringstream pieces(text);
  std::string piece;
  // Splits on single spaces, and each "x,y" piece gets the group offset added; atoi gives 0 for
  // non-numbers. E.g. "0,0 32,16" with offset (64, 0) gives (64, 0) and (96, 16). A doubled space
  // yields an empty point.
  while (std::getline(pieces, piece, ' ')) {
    ValueMap point;
    std::stringstream parts(piece);
    std::string part;
    if (std::getline(parts, part, ',')) {
      point["x"] = Value(addSaturated(std::atoi(part.c_str()), offsetX));
    }
    if (std::getline(parts, part, ',')) {
      point["y"] = Value(addSaturated(std::atoi(part.c_str()), offsetY));
    }
    points.push_back(Value(std::move(point)));
  }
  group->getObjects().back().asValueMap()[key] = Value(std::move(points));
}

// --- Text and element ends ---

void TMXMapInfo::textHandler(void* /*ctx*/, const char* ch, int len) {
  // Text can arrive in several chunks, so it is appended, and only while a data element wants
  // characters.
  if (_storingCharacters && ch && len > 0) _currentString.append(ch, size_t(len));
}

void TMXMapInfo::endElement(void* /*ctx*/, const char* name) {
  const std::string element = name ? name : "";
  if (element == "data") {
    endData();
  } else if (element == "map" || element == "layer" || element == "objectgroup" ||
             element == "object") {
    // Ends of these elements stop property routing.
    _parentElement = TMXPropertyNone;
  } else if (element == "tileset") {
    // Later tileset elements read firstgid from their own attributes again.
    _recordFirstGID = true;
  }
}

void TMXMapInfo::endData() {
  _storingCharacters = false;
  if (_layers.empty()) return;
  TMXLayerInfo* layer = _layers.back();

  if (_layerAttribs & TMXLayerAttribBase64) {
    unsigned char* decoded = nullptr;
    const int decodedLength =
        base64Decode(reinterpret_cast<const unsigned char*>(_currentString.data()),
                     static_cast<unsigned int>(_currentString.size()), &decoded);
    _currentString.clear();
    if (!decoded) {
      log("TMXMapInfo: %s: layer \"%s\": its base64 data does not decode; it gets no tiles",
          sourceName().c_str(), loggedText(layer->_name).c_str());
      return;
    }
    // The inflate hint is 4 bytes per cell; the decoded buffer is freed whether or not inflating
    // succeeds.
    if (_layerAttribs & (TMXLayerAttribGzip | TMXLayerAttribZlib)) {
      unsigned char* inflated = nullptr;
      const ssize_t inflatedLength = ZipUtils::inflateMemoryWithHint(
          decoded, decodedLength, &inflated, ssize_t(layer->getCellCount() * 4));
      std::free(decoded);
      if (!inflated) {
        log("TMXMapInfo: %s: layer \"%s\": its compressed data does not inflate; it gets no "
            "tiles",
            sourceName().c_str(), loggedText(layer->_name).c_str());
        return;
      }
      // takeTileBytes takes over the buffer in every case.
      takeTileBytes(inflated, inflatedLength, "inflated");
    } else {
      takeTileBytes(decoded, decodedLength, "decoded");
    }
  } else if (_layerAttribs & TMXLayerAttribCSV) {
    readCSV();
    _currentString.clear();
  } else if (_layerAttribs & TMXLayerAttribNone) {
    takeXMLTiles();
  }
}

void TMXMapInfo::takeTileBytes(unsigned char* bytes, ssize_t length, const char* what) {
  TMXLayerInfo* layer = _layers.back();
  const int64_t cells = layer->getCellCount();
  // Exactly 4 bytes per cell are required, e.g. a 10×10 layer needs 400 bytes; otherwise the data
  // is dropped.
  if (cells == 0 || length != cells * 4) {
    log("TMXMapInfo: %s: layer \"%s\" has %zd %s bytes of tile data for %lld cells (%lld "
        "bytes); it gets no tiles",
        sourceName().c_str(), loggedText(layer->_name).c_str(), length, what,
        static_cast<long long>(cells), static_cast<long long>(cells * 4));
    // Freed here on refusal, since the caller has handed the buffer over.
    std::free(bytes);
    return;
  }
  // GIDs are stored little-endian whatever the machine.
  auto* tiles = reinterpret_cast<uint32_t*>(bytes);
  for (int64_t i = 0; i < cells; ++i) {
    const unsigned char* b = bytes + i * 4;
    // E.g. the bytes 0x05, 0x00, 0x00, 0x80 give 0x80000005.
    tiles[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  // A second data element for the same layer replaces the first one's cells.
  if (layer->_ownTiles) std::free(layer->_tiles);
  layer->_tiles = tiles;
  layer->_ownTiles = true;
}

void TMXMapInfo::takeXMLTiles() {
  TMXLayerInfo* layer = _layers.back();
  const int64_t cells = layer->getCellCount();
  const int64_t listed = _xmlTileIndex;
  _xmlTileIndex = 0;
  std::vector<uint32_t> gids;
  // The counter and the list are reset before any return, so the next layer starts empty.
  gids.swap(_xmlTiles);
  if (cells == 0) return;
  if (listed < cells) {
    log("TMXMapInfo: %s: layer \"%s\" lists %lld tiles for %lld cells; it gets no tiles",
        sourceName().c_str(), loggedText(layer->_name).c_str(), static_cast<long long>(listed),
        static_cast<long long>(cells));
    return;
  }
  // Only the first `cells` GIDs were stored, so the surplus is already gone.
  if (listed > cells) {
    log("TMXMapInfo: %s: layer \"%s\" lists %lld tiles for %lld cells; the extra ones are "
        "ignored",
        sourceName().c_str(), loggedText(layer->_name).c_str(), static_cast<long long>(listed),
        static_cast<long long>(cells));
  }
  setLayerTiles(layer, gids);
}

void TMXMapInfo::setLayerTiles(TMXLayerInfo* layer, const std::vector<uint32_t>& gids) {
  // Both callers pass exactly the cell count. The buffer comes from malloc so that the layer
  // info's destructor can free it.
  auto* tiles = static_cast<uint32_t*>(std::malloc(gids.size() * sizeof(uint32_t)));
  if (!tiles) {
    log("TMXMapInfo: %s: no memory for layer \"%s\"", sourceName().c_str(),
        loggedText(layer->_name).c_str());
    return;
  }
  std::memcpy(tiles, gids.data(), gids.size() * sizeof(uint32_t));
  if (layer->_ownTiles) std::free(layer->_tiles);
  layer->_tiles = tiles;
  layer->_ownTiles = true;
}

void TMXMapInfo::readCSV() {
  TMXLayerInfo* layer = _layers.back();
  const int64_t cells = layer->getCellCount();
  std::vector<uint32_t> gids;  // grows with the numbers read, not with the layer's size
  const char* p = _currentString.c_str();
  bool valid = true;
  while (valid) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '\0') break;
    // Stops at a non-digit where a number should start, or before reading one number more than the
    // layer has cells, so the list stays bounded.
    if (*p < '0' || *p > '9' || int64_t(gids.size()) == cells) {
      valid = false;
      break;
    }
    char* end = nullptr;
    gids.push_back(uint32_t(std::strtoull(p, &end, 10)));
    p = end;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    // Only a comma or the end may follow a number; a trailing comma is accepted.
    if (*p == ',') {
      ++p;
    } else if (*p != '\0') {
      valid = false;
    }
  }
  // The count must match exactly, e.g. a 2×2 layer with "1,2,3" reads 3 numbers and is refused.
  if (!valid || cells == 0 || int64_t(gids.size()) != cells) {
    log("TMXMapInfo: %s: layer \"%s\": its CSV data is not %lld numbers; it gets no tiles",
        sourceName().c_str(), loggedText(layer->_name).c_str(), static_cast<long long>(cells));
    return;
  }
  setLayerTiles(layer, gids);
}

}  // namespace kite
