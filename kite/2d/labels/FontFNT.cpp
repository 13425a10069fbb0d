/*
 * Loads bitmap-font descriptions, in a text form of key=value lines or a binary form marked by a
 * "BMF" header, into configurations, and builds FontFNT fonts and their atlases from them.
 * FNTConfigLoadFile fronts a cache keyed by file name: it parses on the first request, retains the
 * result and hands back the same object afterwards, until purgeCachedData releases every entry.
 * FontFNT::create loads the configuration and checks that the sheet image loads; createFontAtlas
 * then turns each glyph record from pixels into points shifted by the image offset and adds the
 * sheet as page 0. Kerning is looked up for each adjacent pair of UTF-16 units under the key the
 * parser stored.
 */
#include "kite/2d/labels/FontFNT.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "kite/2d/labels/FontAtlas.h"
#include "kite/base/Data.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/math/NumberText.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// The map is made on the first load and deleted by purgeCachedData, so null means empty; returning
// a reference to the pointer lets both of them reset it.
std::map<std::string, BMFontConfiguration*>*& configurations() {
  static std::map<std::string, BMFontConfiguration*>* cache = nullptr;
  return cache;
}

// Null for an empty path, a missing director or texture cache, or an image the cache cannot add.
Texture2D* sheetTexture(const std::string& path) {
  if (path.empty()) return nullptr;
  Director* director = Director::getInstance();
  TextureCache* cache = director ? director->getTextureCache() : nullptr;
  return cache ? cache->addImage(path) : nullptr;
}

// The text of the value after the first `key` in the line, up to the next space or the
// line's end; empty when the key is missing.
std::string_view valueOf(std::string_view line, std::string_view key) {
  // The key may sit anywhere in the line: for "char id=65 x=10 y=20", valueOf(line, "x=") gives
  // "10".
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + key.size());
  return rest.substr(0, rest.find(' '));
}

// A decimal number at the start of the value; false (and `out` unchanged) for none.
bool readLong(std::string_view value, long& out) {
  const std::string text(value);
  char* end = nullptr;
  // strtol skips leading spaces and stops at the first non-digit, so "12,3" reads 12; an empty
  // value leaves end at the start and gives false.
  const long number = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  out = number;
  return true;
}

bool readFloat(std::string_view value, float& out) {
  const std::string text(value);
  const char* end = nullptr;
  // The same contract as readLong, for floats read by readNumber.
  const auto number = float(readNumber(text.c_str(), &end));
  if (end == text.c_str()) return false;
  out = number;
  return true;
}

// A missing or non-numeric value leaves out unchanged, so the record's defaults of 0 stand; a
// number is converted to Int by static_cast.
template <typename Int>
void readInt(std::string_view line, std::string_view key, Int& out) {
  long number = 0;
  if (readLong(valueOf(line, key), number)) out = static_cast<Int>(number);
}

bool startsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

// Little-endian fields of a binary block whose bounds the caller checked.
uint32_t readU32(const unsigned char* p) {
  // Bytes 01 02 00 00 read as 0x201, that is 513.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t readU16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// --- Configuration ---

BMFontConfiguration* BMFontConfiguration::create(const std::string& FNTfile) {
  FileUtils* files = FileUtils::getInstance();
  Data data = files ? files->getDataFromFile(files->fullPathForFilename(FNTfile)) : Data();
  if (data.isNull()) {
    log("BMFontConfiguration: cannot read \"%s\"", loggedText(FNTfile).c_str());
    return nullptr;
  }
  return createWithData(data.getBytes(), size_t(data.getSize()), FNTfile);
}

BMFontConfiguration* BMFontConfiguration::createWithData(const unsigned char* data, size_t size,
                                                         const std::string& fntFile) {
  auto* config = new BMFontConfiguration();
  config->_fileName = fntFile;
  config->_characterSet = config->parse(data, size, fntFile);
  if (!config->_characterSet) {
    log("BMFontConfiguration: \"%s\" holds no font description", loggedText(fntFile).c_str());
    // Deleted directly because it was never autoreleased or handed out.
    delete config;
    return nullptr;
  }
  config->autorelease();
  return config;
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parse(const unsigned char* data,
                                                               size_t size,
                                                               const std::string& controlFile) {
  if (!data || size == 0) return nullptr;
  // Only data opening with those three bytes is read as binary; anything else is taken as text.
  if (size >= 3 && std::memcmp(data, "BMF", 3) == 0) {
    return parseBinaryConfigFile(data, size, controlFile);
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The text ends at a 0 byte, as a C string would.
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return nullptr;

  auto characterSet = std::make_unique<std::set<uint32_t>>();
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; npos then empties the rest so the loop ends. A carriage
    // return before the newline stays part of the line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    // The order of tests matters: "chars c" comes before "char", since every "chars" line also
    // starts with "char".
    if (startsWith(line, "info face")) {
      parseInfoArguments(line);
    } else if (startsWith(line, "common lineHeight")) {
      // A refused line height ends the whole parse with null, so createWithData deletes the
      // configuration.
      if (!parseCommonArguments(line, controlFile)) return nullptr;
    } else if (startsWith(line, "page id")) {
      parseImageFileName(line, controlFile);
    } else if (startsWith(line, "chars c")) {
      // The glyph count: not needed.
    } else if (startsWith(line, "char")) {
      BMFontDef def;
      parseCharacterDefinition(line, def);
      // A repeated id appends another record: find gives the newest, but records() still lists
      // both, in file order.
      _fontDefDictionary.add(def.charID, def);
      characterSet->insert(def.charID);
    } else if (startsWith(line, "kerning first")) {
      parseKerningEntry(line);
    }
  }
  return characterSet;
}

void BMFontConfiguration::parseInfoArguments(std::string_view line) {
  std::string value(valueOf(line, "padding="));
  int top = 0, right = 0, bottom = 0, left = 0;
  // Padding reads "top,right,bottom,left"; the fields change only when at least the first number
  // is read, and any number sscanf does not reach is set to 0, not kept.
  if (std::sscanf(value.c_str(), "%d,%d,%d,%d", &top, &right, &bottom, &left) >= 1) {
    _padding.top = top;
    _padding.right = right;
    _padding.bottom = bottom;
    _padding.left = left;
  }
}

bool BMFontConfiguration::parseCommonArguments(std::string_view line,
                                               const std::string& controlFile) {
  // Starting from the current height means a common line without "lineHeight=" keeps what an
  // earlier line set.
  long height = _commonHeight;
  readLong(valueOf(line, "lineHeight="), height);
  // The range of the binary form's field: a negative or huge height cannot lay out lines.
  if (height < 0 || height > kMaxLineHeight) {
    log("BMFontConfiguration: \"%s\" has a line height of %ld, outside 0 to %d",
        loggedText(controlFile).c_str(), height, kMaxLineHeight);
    return false;
  }
  _commonHeight = int(height);
  return true;
}

void BMFontConfiguration::parseImageFileName(std::string_view line, const std::string& fntFile) {
  // The sheet name is the text between the first two quotes, so file="sheet.png" gives sheet.png;
  // a line without both quotes leaves the previous name, and a later page line replaces an earlier
  // one.
  const size_t open = line.find('"');
  if (open == std::string_view::npos) return;
  const size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return;
  const std::string name(line.substr(open + 1, close - open - 1));
  FileUtils* files = FileUtils::getInstance();
  // Resolved relative to the .fnt file; without FileUtils the bare name is kept.
  _atlasName = files ? files->fullPathFromRelativeFile(name, fntFile) : name;
}

void BMFontConfiguration::parseCharacterDefinition(std::string_view line, BMFontDef& def) {
  readInt(line, "id=", def.charID);
  readFloat(valueOf(line, "x="), def.rect.origin.x);
  readFloat(valueOf(line, "y="), def.rect.origin.y);
  readFloat(valueOf(line, "width="), def.rect.size.width);
  readFloat(valueOf(line, "height="), def.rect.size.height);
  readInt(line, "xoffset=", def.xOffset);
  readInt(line, "yoffset=", def.yOffset);
  readInt(line, "xadvance=", def.xAdvance);
}

void BMFontConfiguration::parseKerningEntry(std::string_view line) {
  int first = 0, second = 0, amount = 0;
  readInt(line, "first=", first);
  readInt(line, "second=", second);
  readInt(line, "amount=", amount);
  // Both codes share one key: first=65, second=86 gives 0x00410056; only the low 16 bits of second
  // are kept, and bits of first above 16 are shifted out.
  _kerningDictionary.add((uint32_t(first) << 16) | (uint32_t(second) & 0xFFFF), amount);
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parseBinaryConfigFile(
    const unsigned char* data, size_t size, const std::string& controlFile) {
  auto characterSet = std::make_unique<std::set<uint32_t>>();
  // The four header bytes are skipped; each block is then a one-byte type, a four-byte
  // little-endian length and its body.
  size_t at = 4;
  // A trailing piece shorter than a five-byte block header is ignored.
  while (at + 5 <= size) {
    const unsigned char type = data[at];
    const uint32_t declared = readU32(data + at + 1);
    at += 5;
    const size_t available = size - at;
    // A block claiming more than remains is still read over what remains, and the loop stops once
    // its case is done.
    if (declared > available) {
      log("BMFontConfiguration: a block of \"%s\" runs past the end of the file",
          loggedText(controlFile).c_str());
    }
    const size_t blockSize = std::min<size_t>(declared, available);
    const unsigned char* block = data + at;

    switch (type) {
      case 1:
        // Only bytes 7 to 10 of this block are used, as the four padding values; a shorter block
        // leaves padding as it was.
        if (blockSize >= 11) {
          _padding.top = block[7];
          _padding.right = block[8];
          _padding.bottom = block[9];
          _padding.left = block[10];
        }
        break;
      case 2:
        // Two unsigned bytes cannot exceed kMaxLineHeight, so no range check is needed here.
        if (blockSize >= 2) _commonHeight = readU16(block);
        break;
      case 3: {
        // The name must end with a 0 byte inside the block, so the string built next stops within
        // it; only the first name in the block is read.
        const void* zero = std::memchr(block, 0, blockSize);
        if (!zero) {
          log("BMFontConfiguration: the page name of \"%s\" does not end",
              loggedText(controlFile).c_str());
          break;
        }
        const std::string name(reinterpret_cast<const char*>(block));
        FileUtils* files = FileUtils::getInstance();
        _atlasName = files ? files->fullPathFromRelativeFile(name, controlFile) : name;
        break;
      }
      case 4:
        // Records are 20 bytes and a partial one at the end is skipped: id at 0, x, y, width and
        // height as 16-bit values at 4 to 10, offsets and advance at 12 to 16.
        for (size_t i = 0; i < blockSize / 20; ++i) {
          const unsigned char* record = block + i * 20;
          BMFontDef def;
          def.charID = readU32(record);
          def.rect = Rect(readU16(record + 4), readU16(record + 6), readU16(record + 8),
                          readU16(record + 10));
          // The 16-bit field is read as signed: 0xFFFE gives -2.
          def.xOffset = int16_t(readU16(record + 12));
          def.yOffset = int16_t(readU16(record + 14));
          def.xAdvance = int16_t(readU16(record + 16));
          _fontDefDictionary.add(def.charID, def);
          characterSet->insert(def.charID);
        }
        break;
      case 5:
        // Records are 10 bytes: two 32-bit codes and a signed 16-bit amount, packed into the same
        // key the text form uses.
        for (size_t i = 0; i < blockSize / 10; ++i) {
          const unsigned char* record = block + i * 10;
          const uint32_t first = readU32(record);
          const uint32_t second = readU32(record + 4);
          const int amount = int16_t(readU16(record + 8));
          _kerningDictionary.add((first << 16) | (second & 0xFFFF), amount);
        }
        break;
      default:
        break;
    }
    // After a block that runs past the end nothing further can be read.
    if (declared > available) break;
    at += blockSize;
  }
  return characterSet;
}

BMFontConfiguration* FNTConfigLoadFile(const std::string& fntFile) {
  // The lookup uses the name as given, so two spellings of one path are parsed and cached twice.
  auto*& cache = configurations();
  if (!cache) cache = new std::map<std::string, BMFontConfiguration*>();
  auto found = cache->find(fntFile);
  if (found != cache->end()) return found->second;
  BMFontConfiguration* config = BMFontConfiguration::create(fntFile);
  if (!config) return nullptr;
  // The cache's reference keeps the configuration alive past its autorelease, until
  // purgeCachedData.
  config->retain();
  (*cache)[fntFile] = config;
  return config;
}

// --- Font ---

FontFNT* FontFNT::create(const std::string& fntFilePath, const Point& imageOffset) {
  BMFontConfiguration* config = FNTConfigLoadFile(fntFilePath);
  if (!config) return nullptr;
  // The sheet is checked now so that a font whose image cannot load is refused at creation rather
  // than when its atlas is built.
  if (!sheetTexture(config->getAtlasName())) {
    log("FontFNT: \"%s\" names no sheet image", loggedText(fntFilePath).c_str());
    return nullptr;
  }
  auto* font = new FontFNT(config, imageOffset);
  font->autorelease();
  return font;
}

void FontFNT::purgeCachedData() {
  auto*& cache = configurations();
  if (!cache) return;
  // Only the cache's references go; fonts that retained a configuration keep it alive.
  for (auto& entry : *cache) entry.second->release();
  delete cache;
  cache = nullptr;
}

FontFNT::FontFNT(BMFontConfiguration* config, const Point& imageOffset)
    : _configuration(config), _imageOffset(imageOffset / directorContentScaleFactor()) {
  _configuration->retain();
}

FontFNT::~FontFNT() { _configuration->release(); }

FontAtlas* FontFNT::createFontAtlas() {
  const std::set<uint32_t>* characterSet = _configuration->getCharacterSet();
  // A line height of 0 passes the parser but is refused here.
  if (_configuration->getFontDefDictionary().empty() || !characterSet || characterSet->empty() ||
      _configuration->getCommonHeight() == 0) {
    log("FontFNT: \"%s\" has no glyphs or no line height",
        loggedText(_configuration->getFileName()).c_str());
    return nullptr;
  }
  auto* atlas = new FontAtlas(*this);
  atlas->setCommonLineHeight(float(_configuration->getCommonHeight()));
  const float scale = directorContentScaleFactor();
  // Records go in file order, so a repeated id is added twice and the later record is added last.
  for (const auto& entry : _configuration->getFontDefDictionary().records()) {
    const BMFontDef& fontDef = entry.second;
    FontLetterDefinition def;
    // Ids above 0xFFFF keep only their low 16 bits.
    def.letterCharUTF16 = static_cast<unsigned short>(fontDef.charID);
    // x=64 at scale 2 with an image offset of 5 points gives U = 32 + 5 = 37.
    def.U = fontDef.rect.origin.x / scale + _imageOffset.x;
    def.V = fontDef.rect.origin.y / scale + _imageOffset.y;
    def.width = fontDef.rect.size.width / scale;
    def.height = fontDef.rect.size.height / scale;
    // Offsets and advance are copied as the file gives them, without dividing by the scale.
    def.offsetX = fontDef.xOffset;
    def.offsetY = fontDef.yOffset;
    def.textureID = 0;
    def.validDefinition = true;
    def.xAdvance = fontDef.xAdvance;
    atlas->addLetterDefinition(def);
  }
  // The sheet is fetched again; if it no longer loads, the atlas built so far is released and null
  // returned.
  Texture2D* texture = sheetTexture(_configuration->getAtlasName());
  if (!texture) {
    log("FontFNT: the sheet of \"%s\" cannot be loaded",
        loggedText(_configuration->getFileName()).c_str());
    atlas->release();
    return nullptr;
  }
  atlas->addTexture(texture, 0);
  return atlas;
}

std::vector<int> FontFNT::getHorizontalKerningForTextUTF16(const std::u16string& text) const {
  if (text.empty()) return {};
  std::vector<int> kernings(text.size(), 0);
  // Entry i holds the kerning between text[i-1] and text[i], and entry 0 stays 0: "AV" gives {0,
  // amount for A then V}.
  for (size_t i = 1; i < text.size(); ++i) {
    kernings[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
  }
  return kernings;
}

int FontFNT::getHorizontalKerningForChars(char16_t firstChar, char16_t secondChar) const {
  // The same packing the parser uses: 'A' (0x41) then 'V' (0x56) gives 0x00410056; a pair not
  // stored gives 0.
  const uint32_t key = (uint32_t(firstChar) << 16) | uint32_t(secondChar);
  const int* amount = _configuration->getKerningDictionary().find(key);
  return amount ? *amount : 0;
}

}  // namespace kite
