/*
 * Holds a process-wide table from frame names to SpriteFrame objects, plus an alias table and the
 * set of sheet files already loaded. Loading reads a property-list dictionary and finds its
 * texture from the sheet's metadata or the list's own name. It then works out the sheet format and
 * reads each frame entry with FrameReader into pixel geometry for a new frame. Malformed entries
 * are logged and skipped one by one, so a sheet may load only in part. Lookups try the direct name
 * and then an alias, and misses get a shared placeholder frame.
 */
#include "kite/2d/SpriteFrameCache.h"

#include <cmath>
#include <vector>

#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteSheetValues.h"
#include "kite/base/Director.h"
#include "kite/base/FontDefinition.h"
#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// Created on the first getInstance call and cleared by destroyInstance.
SpriteFrameCache* s_sharedSpriteFrameCache = nullptr;
// Built on the first failed lookup and shared by all later misses.
SpriteFrame* s_placeholderFrame = nullptr;

// Reads the values of one frame dictionary. The first missing or ill-typed value is
// logged; the frame is then bad and the remaining reads give zeros.
class FrameReader {
 public:
  FrameReader(const ValueMap& frame, const std::string& source, const std::string& name)
      : _frame(frame), _source(source), _name(name) {}

  bool good() const { return _good; }

  float number(const char* key) {
    const Value* value = require(key, sheet::isNumber, "a number");
    return value ? value->asFloat() : 0.0f;
  }
  int integer(const char* key) {
    const Value* value = require(key, sheet::isNumber, "a number");
    return value ? value->asInt() : 0;
  }
  bool flag(const char* key) {
    const Value* value = require(key, sheet::isFlag, "a boolean");
    return value && value->asBool();
  }
  Point point(const char* key) {
    const Value* value = require(key, isPairText, "a \"{x,y}\" text");
    return value ? PointFromString(value->asString()) : Point::ZERO;
  }
  Size size(const char* key) {
    const Value* value = require(key, isPairText, "a \"{w,h}\" text");
    return value ? SizeFromString(value->asString()) : Size::ZERO;
  }
  Rect rect(const char* key) {
    const Value* value = require(key, isRectText, "a \"{{x,y},{w,h}}\" text");
    return value ? RectFromString(value->asString()) : Rect::ZERO;
  }
  // Format 3's alias names; absent means none.
  std::vector<std::string> aliases() {
    std::vector<std::string> names;
    const Value* value = findValue(_frame, "aliases");
    // Absent aliases, or a frame already marked bad, give no names.
    if (!value || !_good) return names;
    if (!sheet::isVector(*value)) {
      fault("aliases", "is not an array");
      return names;
    }
    for (const Value& alias : value->asValueVector()) {
      if (!sheet::isText(alias) || alias.asString().empty()) {
        fault("aliases", "holds an entry that is not a name");
        // One bad entry discards every alias of the frame, and the frame itself is then skipped.
        return {};
      }
      names.push_back(alias.asString());
    }
    return names;
  }

 private:
  static bool isPairText(const Value& value) {
    // Depth 1 is the pair form named in the messages, and depth 2 the rect form.
    return sheet::isText(value) && sheet::isBraceForm(value.asString(), 1);
  }
  static bool isRectText(const Value& value) {
    return sheet::isText(value) && sheet::isBraceForm(value.asString(), 2);
  }

  const Value* require(const char* key, bool (*check)(const Value&), const char* what) {
    // After the first fault every read returns null, so only one problem is logged per frame.
    if (!_good) return nullptr;
    const Value* value = findValue(_frame, key);
    if (!value) {
      fault(key, "is missing");
      return nullptr;
    }
    if (!check(*value)) {
      const std::string problem = std::string("is not ") + what;
      fault(key, problem.c_str());
      return nullptr;
    }
    return value;
  }

  void fault(const char* key, const char* problem) {
    log("SpriteFrameCache: %s: frame \"%s\" skipped: \"%s\" %s", loggedText(_source).c_str(),
        loggedText(_name).c_str(), key, problem);
    _good = false;
  }

  const ValueMap& _frame;
  const std::string& _source;
  const std::string& _name;
  bool _good = true;
};

// The frame format of a sheet: 0 without metadata; -1 (logged) when unreadable.
int sheetFormat(const ValueMap& dictionary, const std::string& source) {
  const Value* metadata = findValue(dictionary, "metadata");
  // A sheet without metadata, or metadata without a format, is read as format 0.
  if (!metadata) return 0;
  if (!sheet::isMap(*metadata)) {
    log("SpriteFrameCache: %s: \"metadata\" is not a dictionary", loggedText(source).c_str());
    return -1;
  }
  const Value* format = findValue(metadata->asValueMap(), "format");
  if (!format) return 0;
  // Example: format 2 is returned as 2, while format 5 or a non-number logs and gives -1, so the
  // whole sheet is skipped.
  if (!sheet::isNumber(*format) || format->asInt() < 0 || format->asInt() > 3) {
    log("SpriteFrameCache: %s: unknown sheet format \"%s\"", loggedText(source).c_str(),
        loggedText(format->asString()).c_str());
    return -1;
  }
  return format->asInt();
}

// The texture's path for a list without a metadata texture name: the list's name with
// its extension replaced by (or, without one, followed by) ".png".
std::string defaultTexturePath(const std::string& plist) {
  const size_t slash = plist.find_last_of('/');
  const size_t dot = plist.find_last_of('.');
  // Examples: "ui/sheet.plist" gives "ui/sheet.png"; "art.v2/sheet" has its last dot before the
  // last slash and gives "art.v2/sheet.png"; "sheet" gives "sheet.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return plist + ".png";
  }
  return plist.substr(0, dot) + ".png";
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
  if (!s_sharedSpriteFrameCache) {
    s_sharedSpriteFrameCache = new SpriteFrameCache();
    s_sharedSpriteFrameCache->init();
  }
  return s_sharedSpriteFrameCache;
}

void SpriteFrameCache::destroyInstance() {
  SpriteFrameCache* cache = s_sharedSpriteFrameCache;
  // The static pointer is cleared first, so later getInstance calls create a fresh cache.
  s_sharedSpriteFrameCache = nullptr;
  if (cache) cache->release();
  SpriteFrame* placeholder = s_placeholderFrame;
  s_placeholderFrame = nullptr;
  // The placeholder is dropped too, so a later miss builds a new one.
  if (placeholder) placeholder->release();
}

SpriteFrameCache::~SpriteFrameCache() = default;

bool SpriteFrameCache::init() {
  _spriteFrames.reserve(20);
  _spriteFramesAliases.reserve(20);
  _loadedFileNames.clear();
  return true;
}

void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture,
                                                     const std::string& source) {
  const Value* frames = findValue(dictionary, "frames");
  if (!frames || !sheet::isMap(*frames)) {
    log("SpriteFrameCache: %s has no \"frames\" dictionary", loggedText(source).c_str());
    return;
  }
  const int format = sheetFormat(dictionary, source);
  // An unreadable format rejects every frame of the sheet.
  if (format < 0) return;

  for (const auto& [name, entry] : frames->asValueMap()) {
    // A name already cached keeps its existing frame: the first sheet to define a name wins.
    if (_spriteFrames.contains(name)) continue;
    if (!sheet::isMap(entry)) {
      log("SpriteFrameCache: %s: frame \"%s\" skipped: not a dictionary",
          loggedText(source).c_str(), loggedText(name).c_str());
      continue;
    }
    FrameReader reader(entry.asValueMap(), source, name);
    Rect rect;
    bool rotated = false;
    Point offset;
    Size originalSize;
    std::vector<std::string> aliases;
    switch (format) {
      case 0:
        rect = Rect(reader.number("x"), reader.number("y"), reader.number("width"),
                    reader.number("height"));
        offset = Point(reader.number("offsetX"), reader.number("offsetY"));
        // Format 0 stores original sizes as integers and their absolute values are used, so -64
        // becomes 64.
        originalSize = Size(std::fabs(float(reader.integer("originalWidth"))),
                            std::fabs(float(reader.integer("originalHeight"))));
        break;
      case 1:
      case 2:
        rect = reader.rect("frame");
        if (format == 2) rotated = reader.flag("rotated");
        offset = reader.point("offset");
        originalSize = reader.size("sourceSize");
        break;
      case 3: {
        const Size spriteSize = reader.size("spriteSize");
        offset = reader.point("spriteOffset");
        originalSize = reader.size("spriteSourceSize");
        const Rect textureRect = reader.rect("textureRect");
        rotated = reader.flag("textureRotated");
        aliases = reader.aliases();
        // Format 3 takes the rect's origin from textureRect but its size from spriteSize.
        rect =
            Rect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height);
        break;
      }
    }
    // A frame with any fault adds neither itself nor its aliases.
    if (!reader.good()) continue;

    // Each alias maps to the frame's name; an alias used twice ends up pointing at the later
    // frame.
    for (const std::string& alias : aliases) _spriteFramesAliases[alias] = Value(name);
    auto* frame = new SpriteFrame();
    // All values here are in pixels, the form the five-argument init expects.
    frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    _spriteFrames.insert(name, frame);
    // Drops the creation reference, leaving the frame held by the cache's map.
    frame->release();
  }
}

void SpriteFrameCache::addSpriteFrames(const std::string& plist, Texture2D* texture) {
  FileUtils* files = FileUtils::getInstance();
  if (!files) return;
  const ValueMap dictionary = files->getValueMapFromFile(files->fullPathForFilename(plist));
  // This overload does not record the list as loaded, so haveSpriteFramesWithFile stays false for
  // it.
  addSpriteFramesWithDictionary(dictionary, texture, plist);
}

void SpriteFrameCache::addSpriteFrames(const std::string& plist,
                                       const std::string& textureFileName) {
  // The texture comes from the texture cache; when it cannot be loaded, no frames are added.
  TextureCache* cache = directorTextureCache();
  Texture2D* texture = cache ? cache->addImage(textureFileName) : nullptr;
  if (!texture) {
    log("SpriteFrameCache: no texture \"%s\" for %s", loggedText(textureFileName).c_str(),
        loggedText(plist).c_str());
    return;
  }
  addSpriteFrames(plist, texture);
}

void SpriteFrameCache::addSpriteFrames(const std::string& plist) {
  // A sheet already loaded through this overload is not read again.
  if (_loadedFileNames.count(plist)) return;
  FileUtils* files = FileUtils::getInstance();
  if (!files) return;
  const std::string fullPath = files->fullPathForFilename(plist);
  const ValueMap dictionary = files->getValueMapFromFile(fullPath);
  // Not remembered as loaded, so that the list is read once it can be.
  if (dictionary.empty()) {
    log("SpriteFrameCache: cannot read the sprite sheet %s", loggedText(plist).c_str());
    return;
  }

  std::string texturePath;
  if (const Value* metadata = findValue(dictionary, "metadata");
      metadata && sheet::isMap(*metadata)) {
    if (const Value* name = findValue(metadata->asValueMap(), "textureFileName");
        name && sheet::isText(*name)) {
      texturePath = name->asString();
    }
  }
  // A metadata texture name is resolved relative to the sheet's full path, while the default path
  // is built from the list name as given.
  texturePath = texturePath.empty() ? defaultTexturePath(plist)
                                    : files->fullPathFromRelativeFile(texturePath, fullPath);

  TextureCache* cache = directorTextureCache();
  Texture2D* texture = cache ? cache->addImage(texturePath) : nullptr;
  if (!texture) {
    log("SpriteFrameCache: no texture \"%s\" for %s", loggedText(texturePath).c_str(),
        loggedText(plist).c_str());
    return;
  }
  addSpriteFramesWithDictionary(dictionary, texture, plist);
  // Recorded only after a texture was found and the frames were read, even if every frame was
  // skipped.
  _loadedFileNames.insert(plist);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& frameName) {
  if (!frame) return;
  _spriteFrames.insert(frameName, frame);
}

bool SpriteFrameCache::haveSpriteFramesWithFile(const std::string& plist) const {
  return _loadedFileNames.count(plist) != 0;
}

void SpriteFrameCache::removeSpriteFrames() {
  _spriteFrames.clear();
  _spriteFramesAliases.clear();
  _loadedFileNames.clear();
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
  bool removed = false;
  for (auto it = _spriteFrames.begin(); it != _spriteFrames.end();) {
    // A count of 1 means only the cache's map holds the frame.
    if (it->second->getReferenceCount() == 1) {
      it = _spriteFrames.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  // Loaded sheets are forgotten, so addSpriteFrames reads them again to restore removed frames.
  if (removed) _loadedFileNames.clear();
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
  if (name.empty()) return;
  std::string frameName;
  // An alias is resolved to its frame name first; a name that is not an alias is removed directly.
  if (auto alias = _spriteFramesAliases.find(name); alias != _spriteFramesAliases.end()) {
    frameName = alias->second.asString();
  }
  if (!frameName.empty()) {
    _spriteFrames.erase(frameName);
    _spriteFramesAliases.erase(frameName);
  } else {
    _spriteFrames.erase(name);
  }
  // Any removal forgets every loaded sheet, so all of them can be reloaded.
  _loadedFileNames.clear();
}

void SpriteFrameCache::removeSpriteFramesFromDictionary(const ValueMap& dictionary) {
  const Value* frames = findValue(dictionary, "frames");
  if (!frames || !sheet::isMap(*frames)) return;
  // Only names under "frames" are removed; alias entries stay in the alias table.
  for (const auto& entry : frames->asValueMap()) _spriteFrames.erase(entry.first);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
  FileUtils* files = FileUtils::getInstance();
  if (!files) return;
  const ValueMap dictionary = files->getValueMapFromFile(files->fullPathForFilename(plist));
  if (dictionary.empty()) return;
  removeSpriteFramesFromDictionary(dictionary);
  // Forgotten so that a later addSpriteFrames call reads the sheet again.
  _loadedFileNames.erase(plist);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture) {
  // Names are collected first and erased afterwards, so the map is not changed while it is
  // iterated.
  std::vector<std::string> names;
  for (const auto& [name, frame] : _spriteFrames) {
    // Frames held only by file name are compared using the texture cache's texture for that file.
    if (frame->getTexture() == texture) names.push_back(name);
  }
  _spriteFrames.erase(names);
}

bool SpriteFrameCache::hasSpriteFrame(const std::string& name) const {
  if (_spriteFrames.contains(name)) return true;
  auto alias = _spriteFramesAliases.find(name);
  // An alias counts only while the frame it names is still cached.
  return alias != _spriteFramesAliases.end() && _spriteFrames.contains(alias->second.asString());
}

SpriteFrame* SpriteFrameCache::getSpriteFrame(const std::string& name) {
  // Direct names are tried before aliases.
  if (SpriteFrame* frame = _spriteFrames.at(name)) return frame;
  if (auto alias = _spriteFramesAliases.find(name); alias != _spriteFramesAliases.end()) {
    const std::string frameName = alias->second.asString();
    if (!frameName.empty()) {
      if (SpriteFrame* frame = _spriteFrames.at(frameName)) return frame;
    }
  }
  // Never returns null. A missing name gets the shared placeholder: a 100 by 40 point rect of a
  // texture rendering the text "NO IMG", built once.
  if (!s_placeholderFrame) {
    auto* texture = new Texture2D();
    texture->initWithString("NO IMG", "Arial", 24, Size(0, 0), TextHAlignment::CENTER,
                            TextVAlignment::TOP);
    s_placeholderFrame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 100, 40));
    s_placeholderFrame->retain();
    // The frame retained the texture in setTexture, so the creation reference is dropped here.
    texture->release();
  }
  return s_placeholderFrame;
}

}  // namespace kite
