/*
 * Builds labels that draw text from a fixed-cell character map. Each creation path ends in the
 * texture form of initWithString, which sizes the atlas and sets the start character before the
 * first setString. setString grows the texture atlas to the text length, capped at
 * TextureAtlas::MAX_CAPACITY, and then calls updateAtlasValues. updateAtlasValues writes one quad
 * per byte, with texture coordinates taken from that byte's cell. updateColor later rewrites only
 * the colours of those quads.
 */
#include "kite/2d/labels/LabelAtlas.h"

#include <algorithm>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// A missing key reads as 0, so a list without an item size is rejected by the size check in
// initWithString.
int labelAtlasIntFor(const ValueMap& dict, const char* key) {
  const Value* value = findValue(dict, key);
  return value ? value->asInt() : 0;
}

}  // namespace

LabelAtlas* LabelAtlas::create() { return autoreleased(new LabelAtlas()); }

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& charMapFile,
                               int itemWidth, int itemHeight, int startCharMap) {
  auto* label = new LabelAtlas();
  return autoreleasedOrNull(
      label, label->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap));
}

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& fntFile) {
  auto* label = new LabelAtlas();
  return autoreleasedOrNull(label, label->initWithString(text, fntFile));
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& charMapFile,
                                int itemWidth, int itemHeight, int startCharMap) {
  TextureCache* cache = directorTextureCache();
  Texture2D* texture = cache ? cache->addImage(charMapFile) : nullptr;
  return initWithString(text, texture, itemWidth, itemHeight, startCharMap);
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth,
                                int itemHeight, int startCharMap) {
  // An empty text gives capacity 0; setString resizes the atlas later as the text grows.
  const auto capacity = static_cast<int>(
      std::min<size_t>(text.size(), static_cast<size_t>(TextureAtlas::MAX_CAPACITY)));
  if (!initWithTexture(texture, itemWidth, itemHeight, capacity)) return false;
  // Only the low byte is kept, so a start of 300 acts as 44.
  _mapStartChar = static_cast<unsigned char>(startCharMap);
  setString(text);
  return true;
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& fntFile) {
  FileUtils* files = FileUtils::getInstance();
  if (!files) return false;
  const std::string path = files->fullPathForFilename(fntFile);
  const size_t slash = path.find_last_of('/');
  // The image name is resolved beside the list, so "fonts/digits.plist" gives the folder "fonts/".
  const std::string folder = (slash == std::string::npos ? path : path.substr(0, slash)) + "/";
  const ValueMap dict = files->getValueMapFromFile(path);

  const Value* imageName = findValue(dict, "textureFilename");
  const float scale = directorContentScaleFactor();
  // The list gives pixels; dividing by the content scale factor turns them into points and
  // truncates, so 33 at scale 2 becomes 16.
  const auto itemWidth = static_cast<int>(float(labelAtlasIntFor(dict, "itemWidth")) / scale);
  const auto itemHeight = static_cast<int>(float(labelAtlasIntFor(dict, "itemHeight")) / scale);
  const int startChar = labelAtlasIntFor(dict, "firstChar");
  if (!imageName || itemWidth <= 0 || itemHeight <= 0) {
    log("LabelAtlas: \"%s\" names no image or no item size", loggedText(fntFile).c_str());
    return false;
  }
  return initWithString(text, folder + imageName->asString(), itemWidth, itemHeight, startChar);
}

void LabelAtlas::setString(const std::string& text) {
  _string = text;
  // Without an atlas (not initialised, or taken away) nothing is drawn.
  if (!_textureAtlas) {
    // The text is still stored, so a later atlas sees it through updateAtlasValues.
    setContentSize(Size(0, float(_itemHeight)));
    _quadsToDraw = 0;
    return;
  }
  ssize_t count =
      static_cast<ssize_t>(std::min<size_t>(text.size(), size_t(TextureAtlas::MAX_CAPACITY)));
  if (count < static_cast<ssize_t>(text.size()) && !_overflowLogged) {
    log("LabelAtlas: a text of %zu bytes is drawn up to its first %zd bytes", text.size(), count);
    _overflowLogged = true;
  }
  // The resize must come before updateAtlasValues, which fills only as many quads as the capacity
  // holds. If the resize fails, nothing is drawn and the width is 0.
  if (count > _textureAtlas->getCapacity() && !_textureAtlas->resizeCapacity(count)) {
    count = 0;
  }
  updateAtlasValues();
  // For example, 5 bytes with 16-point items gives a width of 80.
  setContentSize(Size(float(count * _itemWidth), float(_itemHeight)));
  _quadsToDraw = count;
}

void LabelAtlas::updateAtlasValues() {
  if (!_textureAtlas) return;
  const ssize_t count =
      std::min<ssize_t>(static_cast<ssize_t>(_string.size()), _textureAtlas->getCapacity());
  Texture2D* texture = _textureAtlas->getTexture();
  if (count <= 0 || !texture) return;

  const float textureWide = float(texture->getPixelsWide());
  const float textureHigh = float(texture->getPixelsHigh());
  const float scale = _ignoreContentScaleFactor ? 1.0f : directorContentScaleFactor();
  const float itemWidthInPixels = float(_itemWidth) * scale;
  const float itemHeightInPixels = float(_itemHeight) * scale;
  const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);

  V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
  for (ssize_t i = 0; i < count; ++i) {
    // The byte minus the start character wraps modulo 256. With start 48, byte 50 picks cell 2 and
    // byte 40 picks cell 248.
    const unsigned cell =
        static_cast<unsigned char>(static_cast<unsigned char>(_string[size_t(i)]) - _mapStartChar);
    // Fewer items than one per row: every cell lies in row 0.
    const unsigned row = _itemsPerRow > 0 ? cell / unsigned(_itemsPerRow) : 0;
    const unsigned column = _itemsPerRow > 0 ? cell % unsigned(_itemsPerRow) : cell;

    // Coordinates are fractions of the texture in pixels. For example, items 32 pixels wide in a
    // 320-pixel texture at column 3 give left 0.3 and right 0.4. With 10 items per row, cell 23
    // lies at row 2, column 3.
    const float left = itemWidthInPixels * float(column) / textureWide;
    const float right = left + itemWidthInPixels / textureWide;
    const float top = itemHeightInPixels * float(row) / textureHigh;
    const float bottom = top + itemHeightInPixels / textureHigh;
    const auto x = float(i * _itemWidth);
    const auto xRight = float(i * _itemWidth + _itemWidth);
    const auto height = float(_itemHeight);

    V3F_C4B_T2F_Quad& quad = quads[i];
    // The quad runs from y 0 at the bottom to the item height at the top. Texture v grows
    // downward, so the top vertices take the cell's top row.
    quad.tl = {{x, height, 0}, color, {left, top}};
    quad.bl = {{x, 0, 0}, color, {left, bottom}};
    quad.tr = {{xRight, height, 0}, color, {right, top}};
    quad.br = {{xRight, 0, 0}, color, {right, bottom}};
  }
  _textureAtlas->setDirty(true);
  const ssize_t used = _textureAtlas->getTotalQuads();
  // The quad total only ever rises here. A shorter text keeps its old quads, and setString's
  // _quadsToDraw limits what is drawn.
  if (count > used) _textureAtlas->increaseTotalQuadsWith(count - used);
}

void LabelAtlas::updateColor() {
  if (!_textureAtlas) return;
  // Positions and texture coordinates stay as they are; only colour and opacity change.
  const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
  const ssize_t count =
      std::min<ssize_t>(static_cast<ssize_t>(_string.size()), _textureAtlas->getCapacity());
  V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
  for (ssize_t i = 0; i < count; ++i) {
    quads[i].tl.colors = color;
    quads[i].bl.colors = color;
    quads[i].tr.colors = color;
    quads[i].br.colors = color;
  }
}

std::string LabelAtlas::getDescription() const {
  return StringUtils::format("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

}  // namespace kite
