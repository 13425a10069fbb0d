#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kite/2d/labels/Font.h"
#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"

namespace kite {

// One glyph of a bitmap font: its cell on the sheet (pixels) and its placement.
struct BMFontDef {
  uint32_t charID = 0;
  Rect rect;
  int16_t xOffset = 0;
  int16_t yOffset = 0;
  int16_t xAdvance = 0;
};

struct BMFontPadding {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Records in file order where the newest record of a key is the one found.
template <typename Record>
class OrderedRecords {
 public:
  void add(uint32_t key, const Record& record) {
    _index[key] = _records.size();
    _records.push_back({key, record});
  }
  const Record* find(uint32_t key) const {
    auto found = _index.find(key);
    return found == _index.end() ? nullptr : &_records[found->second].second;
  }
  const std::vector<std::pair<uint32_t, Record>>& records() const { return _records; }
  size_t size() const { return _records.size(); }
  bool empty() const { return _records.empty(); }

 private:
  std::vector<std::pair<uint32_t, Record>> _records;
  std::unordered_map<uint32_t, size_t> _index;
};

// One parsed .fnt file (the bitmap-font description, text or binary form): glyph
// records, kerning pairs, line height, padding and the path of the sheet image. Parsing
// never reads past the data: binary blocks are bounds-checked, record counts never exceed
// what a block holds, a page name must end inside its block, and text lines with missing
// keys or non-numbers leave those values at 0. Main thread only.
class BMFontConfiguration : public Ref {
 public:
  // Autoreleased; null for a file that cannot be read or holds no text (one log line).
  static BMFontConfiguration* create(const std::string& FNTfile);
  // The same from bytes already in memory; `fntFile` names the file for the sheet path.
  static BMFontConfiguration* createWithData(const unsigned char* data, size_t size,
                                             const std::string& fntFile);

  const OrderedRecords<BMFontDef>& getFontDefDictionary() const { return _fontDefDictionary; }
  // Kerning pairs keyed (first << 16) | (second & 0xFFFF).
  const OrderedRecords<int>& getKerningDictionary() const { return _kerningDictionary; }
  // 0 to kMaxLineHeight; a text file stating another height is refused.
  int getCommonHeight() const { return _commonHeight; }
  static constexpr int kMaxLineHeight = 65535;
  const BMFontPadding& getPadding() const { return _padding; }
  const std::string& getAtlasName() const { return _atlasName; }
  const std::set<uint32_t>* getCharacterSet() const { return _characterSet.get(); }
  // The .fnt file as it was named.
  const std::string& getFileName() const { return _fileName; }

 private:
  BMFontConfiguration() = default;

  std::unique_ptr<std::set<uint32_t>> parse(const unsigned char* data, size_t size,
                                            const std::string& controlFile);
  std::unique_ptr<std::set<uint32_t>> parseBinaryConfigFile(const unsigned char* data, size_t size,
                                                            const std::string& controlFile);
  void parseInfoArguments(std::string_view line);
  // False (one log line) for a line height outside 0 to kMaxLineHeight.
  bool parseCommonArguments(std::string_view line, const std::string& controlFile);
  void parseImageFileName(std::string_view line, const std::string& fntFile);
  void parseCharacterDefinition(std::string_view line, BMFontDef& characterDefinition);
  void parseKerningEntry(std::string_view line);

  OrderedRecords<BMFontDef> _fontDefDictionary;
  int _commonHeight = 0;
  BMFontPadding _padding;
  std::string _atlasName;
  OrderedRecords<int> _kerningDictionary;
  std::unique_ptr<std::set<uint32_t>> _characterSet;
  std::string _fileName;
};

// The cached configuration of a .fnt file (parsed on first use), or null.
BMFontConfiguration* FNTConfigLoadFile(const std::string& fntFile);

// A bitmap font: a configuration plus an image offset, building its whole atlas at once.
// Holds a reference on its configuration, so that a purge of the configuration cache
// while labels still use the font leaves it valid. Made by the atlas cache; autoreleased.
// Main thread only.
class FontFNT : public Font {
 public:
  // Null when the file gives no configuration or names no sheet image.
  static FontFNT* create(const std::string& fntFilePath, const Point& imageOffset = Point::ZERO);
  // Empties the configuration cache (the director's purge and reset).
  static void purgeCachedData();

  FontAtlas* createFontAtlas() override;
  std::vector<int> getHorizontalKerningForTextUTF16(const std::u16string& text) const override;
  int getHorizontalKerningForChars(char16_t firstChar, char16_t secondChar) const;

 private:
  FontFNT(BMFontConfiguration* config, const Point& imageOffset);
  ~FontFNT() override;

  BMFontConfiguration* _configuration = nullptr;
  Point _imageOffset;
};

}  // namespace kite
