/*
 * Builds character-map fonts from a property list, an image path or an already loaded texture,
 * then turns one into a complete atlas by cutting its texture into equal cells. Each create path
 * gets its texture from the director's texture cache and wraps it in an autoreleased font.
 * createFontAtlas then walks the cells row by row, giving each cell the next character code after
 * the start code. Kerning is flat: each character gets 0.
 */
#include "kite/2d/labels/FontCharMap.h"

#include "kite/2d/labels/FontAtlas.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// Null for an empty path, a missing director or texture cache, or an image the cache cannot add.
Texture2D* imageTexture(const std::string& path) {
  if (path.empty()) return nullptr;
  Director* director = Director::getInstance();
  TextureCache* cache = director ? director->getTextureCache() : nullptr;
  return cache ? cache->addImage(path) : nullptr;
}

// A missing key reads 0, so a list without cell sizes yields a font whose createFontAtlas refuses
// to build.
int intFor(const ValueMap& dict, const char* key) {
  auto found = dict.find(key);
  return found == dict.end() ? 0 : found->second.asInt();
}

}  // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile) {
  FileUtils* files = FileUtils::getInstance();
  if (!files) return nullptr;
  const std::string fullPath = files->fullPathForFilename(plistFile);
  // The image is looked for beside the list: for a full path "/data/fonts/digits.plist" the folder
  // is "/data/fonts/", and with no slash the bare image name is used.
  const size_t slash = fullPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : fullPath.substr(0, slash + 1);
  ValueMap dict = files->getValueMapFromFile(fullPath);

  auto name = dict.find("textureFilename");
  const std::string imageName = name == dict.end() ? "" : name->second.asString();
  const float scale = directorContentScaleFactor();
  // The list gives pixels and the font keeps points: 32 pixels at a content scale of 2 gives 16,
  // and any fraction is truncated.
  const int width = int(float(intFor(dict, "itemWidth")) / scale);
  const int height = int(float(intFor(dict, "itemHeight")) / scale);
  const int start = intFor(dict, "firstChar");
  Texture2D* texture = imageName.empty() ? nullptr : imageTexture(folder + imageName);
  if (!texture) {
    log("FontCharMap: \"%s\" names no image that can be loaded", loggedText(plistFile).c_str());
    return nullptr;
  }
  auto* font = new FontCharMap(texture, width, height, start);
  font->autorelease();
  return font;
}

FontCharMap* FontCharMap::create(const std::string& charMapFile, int itemWidth, int itemHeight,
                                 int startCharMap) {
  Texture2D* texture = imageTexture(charMapFile);
  if (!texture) {
    log("FontCharMap: no image \"%s\"", loggedText(charMapFile).c_str());
    return nullptr;
  }
  auto* font = new FontCharMap(texture, itemWidth, itemHeight, startCharMap);
  font->autorelease();
  return font;
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight,
                                 int startCharMap) {
  if (!texture) return nullptr;
  auto* font = new FontCharMap(texture, itemWidth, itemHeight, startCharMap);
  font->autorelease();
  return font;
}

FontAtlas* FontCharMap::createFontAtlas() {
  if (_itemWidth <= 0 || _itemHeight <= 0 || !_texture) {
    log("FontCharMap: cells of %d x %d make no character map", _itemWidth, _itemHeight);
    return nullptr;
  }
  auto* atlas = new FontAtlas(*this);
  const Size size = _texture->getContentSize();
  // Only whole cells count: a 100 x 50 texture with 32 x 16 cells gives 3 columns and 3 rows, 9
  // characters, and the leftover strips are ignored.
  const int rows = int(size.height / float(_itemHeight));
  const int columns = int(size.width / float(_itemWidth));
  atlas->setCommonLineHeight(float(_itemHeight));

  FontLetterDefinition def;
  def.width = float(_itemWidth);
  def.height = float(_itemHeight);
  def.validDefinition = true;
  // The advance is scaled back up while width and height stay as stored: a 16-point cell at scale
  // 2 advances 32.
  def.xAdvance = int(float(_itemWidth) * directorContentScaleFactor());
  int code = _mapStartChar;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // The cast keeps the low 16 bits of the running code.
      def.letterCharUTF16 = static_cast<unsigned short>(code);
      def.U = float(_itemWidth * column);
      def.V = float(_itemHeight * row);
      atlas->addLetterDefinition(def);
      ++code;
    }
  }
  // The atlas takes this texture as page 0 once every cell's definition is added.
  atlas->addTexture(_texture, 0);
  return atlas;
}

std::vector<int> FontCharMap::getHorizontalKerningForTextUTF16(const std::u16string& text) const {
  return std::vector<int>(text.size(), 0);
}

}  // namespace kite
