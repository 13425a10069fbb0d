#pragma once

#include <string>

#include "kite/2d/Animation.h"
#include "kite/base/Map.h"
#include "kite/base/Ref.h"
#include "kite/base/Value.h"

namespace kite {

// The process-wide table of named animations (retained), filled by hand or from animation
// property lists of formats 1 and 2, which first load the sprite sheets they name into the
// sprite frame cache. Malformed entries are logged and skipped. Main thread only.
class AnimationCache : public Ref {
 public:
  // Created on first use.
  static AnimationCache* getInstance();
  // Releases the cache and, with it, every animation it holds.
  static void destroyInstance();

  // A separate, empty cache (the singleton is getInstance's).
  AnimationCache() = default;
  ~AnimationCache() override;

  bool init();

  // Stores (retains) the animation, releasing one stored under the same name.
  void addAnimation(Animation* animation, const std::string& name);
  void removeAnimation(const std::string& name);
  // The animation or null; not retained for the caller.
  Animation* getAnimation(const std::string& name);

  // Reads the property list (resolved through the file layer) and adds its animations.
  void addAnimations(const std::string& plist);
  // `plist` is where the sprite-sheet names of "properties"/"spritesheets" are resolved
  // from, and names the input in log lines.
  void addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist);

 protected:
  void parseVersion1(const ValueMap& animations, const std::string& plist);
  void parseVersion2(const ValueMap& animations, const std::string& plist);

  Map<std::string, Animation*> _animations;
};

}  // namespace kite
