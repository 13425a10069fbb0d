#pragma once

#include <string>

#include "kite/2d/labels/Font.h"

namespace kite {

class Texture2D;

// A character map: one image cut into equal cells, one character per cell, consecutive
// codes row by row from the first character. Builds its whole atlas at once. Takes no
// reference on the texture (the texture cache keeps it; the atlas takes one). A cell size
// of 0 or below gives no atlas (one log line). Made by the atlas cache; autoreleased.
// Main thread only.
class FontCharMap : public Font {
 public:
  // From a property list: "textureFilename" (beside the list), "itemWidth" and
  // "itemHeight" in pixels, "firstChar"; missing values read 0.
  static FontCharMap* create(const std::string& plistFile);
  static FontCharMap* create(const std::string& charMapFile, int itemWidth, int itemHeight,
                             int startCharMap);
  // Null for a null texture.
  static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

  FontAtlas* createFontAtlas() override;
  std::vector<int> getHorizontalKerningForTextUTF16(const std::u16string& text) const override;

  int getItemWidth() const { return _itemWidth; }
  int getItemHeight() const { return _itemHeight; }
  int getMapStartChar() const { return _mapStartChar; }

 private:
  FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
      : _texture(texture),
        _mapStartChar(startCharMap),
        _itemWidth(itemWidth),
        _itemHeight(itemHeight) {}

  Texture2D* _texture = nullptr;
  int _mapStartChar = 0;
  int _itemWidth = 0;
  int _itemHeight = 0;
};

}  // namespace kite
