#pragma once

#include <string>
#include <unordered_set>

#include "kite/2d/SpriteFrame.h"
#include "kite/base/Map.h"
#include "kite/base/Ref.h"
#include "kite/base/Value.h"

namespace kite {

class Texture2D;

// The process-wide table of named sprite frames, filled from sprite-sheet property lists
// (frame formats 0 to 3). The cache retains its frames. A name it does not hold gives one
// shared placeholder frame of 100 × 40 points showing "NO IMG", so lookups never return
// null. Malformed sheets are logged and their bad frames skipped. Main thread only.
class SpriteFrameCache : public Ref {
 public:
  // Created on first use.
  static SpriteFrameCache* getInstance();
  // Releases the cache and the placeholder frame (whose texture belongs to the GL context
  // that is going away with the director).
  static void destroyInstance();

  ~SpriteFrameCache() override;

  bool init();

  // Loads the sheet and its texture ("metadata"/"textureFileName" next to the list, else
  // the list's name with ".png"); a list already loaded this way is not read again.
  void addSpriteFrames(const std::string& plist);
  // Adds the sheet's frames on the given texture; the list is not remembered as loaded.
  void addSpriteFrames(const std::string& plist, Texture2D* texture);
  // The same with the texture cache's texture for the file; nothing when there is none.
  void addSpriteFrames(const std::string& plist, const std::string& textureFileName);
  // Stores (retains) the frame, replacing one of the same name.
  void addSpriteFrame(SpriteFrame* frame, const std::string& frameName);
  // Whether the list (the name as given) was loaded with `addSpriteFrames` (plist).
  bool haveSpriteFramesWithFile(const std::string& plist) const;

  void removeSpriteFrames();
  // Removes the frames nothing else retains.
  void removeUnusedSpriteFrames();
  // Removes the frame of that name, or the frame an alias of that name stands for.
  void removeSpriteFrameByName(const std::string& name);
  void removeSpriteFramesFromFile(const std::string& plist);
  void removeSpriteFramesFromTexture(Texture2D* texture);

  // The frame of that name, or the frame its alias names, or the placeholder frame.
  // Never null; not retained for the caller.
  SpriteFrame* getSpriteFrame(const std::string& name);
  // Whether the name (or an alias of that name) is in the table.
  bool hasSpriteFrame(const std::string& name) const;
  ssize_t getSpriteFrameCount() const { return _spriteFrames.size(); }

 protected:
  SpriteFrameCache() = default;

  // `source` names the list in log lines.
  void addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture,
                                     const std::string& source);
  void removeSpriteFramesFromDictionary(const ValueMap& dictionary);

  Map<std::string, SpriteFrame*> _spriteFrames;
  ValueMap _spriteFramesAliases;
  std::unordered_set<std::string> _loadedFileNames;
};

}  // namespace kite
