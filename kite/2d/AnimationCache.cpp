/*
 * Keeps a process-wide, name-keyed table of animations and builds animations from property-list
 * dictionaries. addAnimations reads a file into a dictionary and hands it to
 * addAnimationsWithDictionary. That method checks the top-level layout, loads any listed sprite
 * sheets into the sprite frame cache, then dispatches on the format number to parseVersion1 or
 * parseVersion2. Both parsers look sprite frames up by name in the sprite frame cache, so the
 * sheets must be loaded first, and both store their results through addAnimation. Bad entries are
 * logged and skipped, and the rest of the file still loads.
 */
#include "kite/2d/AnimationCache.h"

#include "kite/2d/Animation.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/2d/SpriteSheetValues.h"
#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"

namespace kite {

namespace {

AnimationCache* s_sharedAnimationCache = nullptr;

// Logs one fault of an animation entry.
void fault(const std::string& plist, const std::string& name, const char* problem) {
  log("AnimationCache: %s: animation \"%s\" skipped: %s", loggedText(plist).c_str(),
      loggedText(name).c_str(), problem);
}

}  // namespace

AnimationCache* AnimationCache::getInstance() {
  if (!s_sharedAnimationCache) {
    s_sharedAnimationCache = new AnimationCache();
    s_sharedAnimationCache->init();
  }
  return s_sharedAnimationCache;
}

void AnimationCache::destroyInstance() {
  AnimationCache* cache = s_sharedAnimationCache;
  // The global is cleared before the release, so a later getInstance builds a fresh cache instead
  // of handing out the released one.
  s_sharedAnimationCache = nullptr;
  if (cache) cache->release();
}

AnimationCache::~AnimationCache() = default;

bool AnimationCache::init() { return true; }

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
  // A null animation is ignored, so any animation already stored under the name stays in place.
  if (!animation) return;
  _animations.insert(name, animation);
}

void AnimationCache::removeAnimation(const std::string& name) {
  // An empty name is ignored here, though addAnimation accepts one.
  if (name.empty()) return;
  _animations.erase(name);
}

Animation* AnimationCache::getAnimation(const std::string& name) { return _animations.at(name); }

void AnimationCache::addAnimations(const std::string& plist) {
  FileUtils* files = FileUtils::getInstance();
  if (!files) return;
  const ValueMap dictionary = files->getValueMapFromFile(files->fullPathForFilename(plist));
  addAnimationsWithDictionary(dictionary, plist);
}

void AnimationCache::addAnimationsWithDictionary(const ValueMap& dictionary,
                                                 const std::string& plist) {
  const Value* animations = findValue(dictionary, "animations");
  if (!animations || !sheet::isMap(*animations)) {
    log("AnimationCache: %s has no \"animations\" dictionary", loggedText(plist).c_str());
    return;
  }

  // Files without a properties dictionary are read as format 1. A properties value that is not a
  // dictionary rejects the whole file, while a missing or non-numeric format only falls back to 1.
  int format = 1;
  if (const Value* properties = findValue(dictionary, "properties")) {
    if (!sheet::isMap(*properties)) {
      log("AnimationCache: %s: \"properties\" is not a dictionary", loggedText(plist).c_str());
      return;
    }
    const ValueMap& values = properties->asValueMap();
    const Value* formatValue = findValue(values, "format");
    if (formatValue && sheet::isNumber(*formatValue)) {
      format = formatValue->asInt();
    } else {
      log("AnimationCache: %s: \"format\" is missing or not a number; reading format 1",
          loggedText(plist).c_str());
    }
    // Sheets load before the animations are parsed, because the parsers find their frames by name
    // in the sprite frame cache; a bad entry skips only that sheet.
    if (const Value* sheets = findValue(values, "spritesheets")) {
      if (!sheet::isVector(*sheets)) {
        log("AnimationCache: %s: \"spritesheets\" is not an array", loggedText(plist).c_str());
      } else {
        FileUtils* files = FileUtils::getInstance();
        for (const Value& sheetName : sheets->asValueVector()) {
          if (!sheet::isText(sheetName) || sheetName.asString().empty()) {
            log("AnimationCache: %s: a sprite-sheet entry is not a name",
                loggedText(plist).c_str());
            continue;
          }
          // Each sheet name is resolved relative to the plist argument, so a sheet beside the
          // animation file can be named without its directory.
          SpriteFrameCache::getInstance()->addSpriteFrames(
              files->fullPathFromRelativeFile(sheetName.asString(), plist));
        }
      }
    }
  }

  // Format 1 lists frame names with one delay per animation; format 2 lists frame dictionaries
  // with their own delay units and notifications, plus loops and the restore flag.
  if (format == 1) {
    parseVersion1(animations->asValueMap(), plist);
  } else if (format == 2) {
    parseVersion2(animations->asValueMap(), plist);
  } else {
    log("AnimationCache: %s: unknown format %d; no animation added", loggedText(plist).c_str(),
        format);
  }
}

void AnimationCache::parseVersion1(const ValueMap& animations, const std::string& plist) {
  SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
  for (const auto& [name, entry] : animations) {
    if (!sheet::isMap(entry)) {
      fault(plist, name, "not a dictionary");
      continue;
    }
    const ValueMap& values = entry.asValueMap();
    const Value* frameNames = findValue(values, "frames");
    const Value* delay = findValue(values, "delay");
    if (!frameNames || !sheet::isVector(*frameNames)) {
      fault(plist, name, "\"frames\" is missing or not an array");
      continue;
    }
    if (!delay || !sheet::isNumber(*delay)) {
      fault(plist, name, "\"delay\" is missing or not a number");
      continue;
    }
    // An empty frame list adds nothing and logs nothing.
    if (frameNames->asValueVector().empty()) continue;

    Vector<AnimationFrame*> frames(frameNames->asValueVector().size());
    for (const Value& frameName : frameNames->asValueVector()) {
      // A frame name that is not text is dropped with a log line, and the rest of the animation is
      // kept.
      if (!sheet::isText(frameName)) {
        log("AnimationCache: %s: animation \"%s\": a frame entry is not a name",
            loggedText(plist).c_str(), loggedText(name).c_str());
        continue;
      }
      SpriteFrame* spriteFrame = frameCache->getSpriteFrame(frameName.asString());
      // Every frame lasts one delay unit, so the entry's delay is the time each frame is shown.
      frames.pushBack(AnimationFrame::create(spriteFrame, 1, ValueMap()));
    }
    // If every name was rejected, no animation is stored.
    if (frames.empty()) continue;
    // Format 1 animations play once and keep the restore flag's default of false.
    addAnimation(Animation::create(frames, delay->asFloat(), 1), name);
  }
}

void AnimationCache::parseVersion2(const ValueMap& animations, const std::string& plist) {
  SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
  for (const auto& [name, entry] : animations) {
    if (!sheet::isMap(entry)) {
      fault(plist, name, "not a dictionary");
      continue;
    }
    const ValueMap& values = entry.asValueMap();

    // Each optional key keeps its default when absent (one loop, no restore, zero delay per unit),
    // but a present key of the wrong kind skips the whole animation; a loops of 0 passes the
    // check.
    unsigned int loops = 1;
    if (const Value* value = findValue(values, "loops")) {
      if (!sheet::isNumber(*value) || value->asInt() < 0) {
        fault(plist, name, "\"loops\" is not a count");
        continue;
      }
      loops = static_cast<unsigned int>(value->asInt());
    }
    bool restoreOriginalFrame = false;
    if (const Value* value = findValue(values, "restoreOriginalFrame")) {
      if (!sheet::isFlag(*value)) {
        fault(plist, name, "\"restoreOriginalFrame\" is not a boolean");
        continue;
      }
      restoreOriginalFrame = value->asBool();
    }
    float delayPerUnit = 0;
    if (const Value* value = findValue(values, "delayPerUnit")) {
      if (!sheet::isNumber(*value)) {
        fault(plist, name, "\"delayPerUnit\" is not a number");
        continue;
      }
      delayPerUnit = value->asFloat();
    }
    const Value* frameList = findValue(values, "frames");
    // A missing or empty frames list skips the animation silently; a non-array one is logged.
    if (!frameList) continue;
    if (!sheet::isVector(*frameList)) {
      fault(plist, name, "\"frames\" is not an array");
      continue;
    }
    if (frameList->asValueVector().empty()) continue;

    Vector<AnimationFrame*> frames(frameList->asValueVector().size());
    for (const Value& frameEntry : frameList->asValueVector()) {
      const char* problem = nullptr;
      const ValueMap& frameValues = frameEntry.asValueMap();
      const Value* spriteFrameName = findValue(frameValues, "spriteframe");
      const Value* delayUnits = findValue(frameValues, "delayUnits");
      const Value* notification = findValue(frameValues, "notification");
      // The checks run in order and only the first failure is reported, so a frame with neither a
      // name nor a numeric delayUnits is logged only for the name.
      if (!sheet::isMap(frameEntry)) {
        problem = "is not a dictionary";
      } else if (!spriteFrameName || !sheet::isText(*spriteFrameName)) {
        problem = "has no \"spriteframe\" name";
      } else if (delayUnits && !sheet::isNumber(*delayUnits)) {
        problem = "has a \"delayUnits\" that is not a number";
      } else if (notification && !sheet::isMap(*notification)) {
        problem = "has a \"notification\" that is not a dictionary";
      }
      if (problem) {
        log("AnimationCache: %s: animation \"%s\": a frame %s", loggedText(plist).c_str(),
            loggedText(name).c_str(), problem);
        continue;
      }
      SpriteFrame* spriteFrame = frameCache->getSpriteFrame(spriteFrameName->asString());
      // A missing delayUnits gives the frame 0 units, and a missing notification gives it empty
      // user info.
      frames.pushBack(
          AnimationFrame::create(spriteFrame, delayUnits ? delayUnits->asFloat() : 0,
                                 notification ? notification->asValueMap() : ValueMap()));
    }

    // Unlike format 1, the animation is stored even when every frame entry was rejected, and it
    // then has no frames.
    Animation* animation = Animation::create(frames, delayPerUnit, loops);
    animation->setRestoreOriginalFrame(restoreOriginalFrame);
    addAnimation(animation, name);
  }
}

}  // namespace kite
