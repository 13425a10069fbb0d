// The JSON armature config format: poses are stored as the runtime uses them; what is read
// depends on the data version of the armature decoded last.
#include "kite/base/Log.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/DataReaderHelper.h"
#include "kite/editor-data/DictionaryHelper.h"

namespace studio {

namespace {

// Data versions, taken from the armature's "version", at which the format changes. From 0.3 frames
// carry a start index instead of a duration. From 1.0 skews are stored without the jumps that need
// unwrapping. From 1.1 the colour is a "color" sub-object.
constexpr float kJsonVersionFrameIndex = 0.3f;
constexpr float kJsonVersionContinuousSkew = 1.0f;
constexpr float kJsonVersionColor = 1.1f;
constexpr double kJsonHalfTurn = 3.141592653589793;
constexpr double kJsonFullTurn = 6.283185307179586;

DictionaryHelper* json() { return DictionaryHelper::getInstance(); }

// When the helper returns null, `out` keeps its previous value, so the record keeps its default.
void readJsonText(const rapidjson::Value& value, const char* key, std::string* out) {
  if (const char* text = json()->getStringValue(value, key)) *out = text;
}

// Only positions are multiplied by the file's content scale; skews and scales are stored as they
// are used. Example: x 10 with content scale 2 gives 20. Scales default to 1, so a missing "cX"
// leaves the node at full size.
void decodeJsonNode(BaseData* node, const rapidjson::Value& value, const DecodeContext* context) {
  node->x = json()->getFloatValue(value, "x") * context->contentScale;
  node->y = json()->getFloatValue(value, "y") * context->contentScale;
  node->zOrder = json()->getIntValue(value, "z");
  node->skewX = json()->getFloatValue(value, "kX");
  node->skewY = json()->getFloatValue(value, "kY");
  node->scaleX = json()->getFloatValue(value, "cX", 1.0f);
  node->scaleY = json()->getFloatValue(value, "cY", 1.0f);

  // Before 1.1 the colour is taken from the first element when the node itself is an array.
  // Without any colour object, hasColor stays false and the channels keep 255.
  const rapidjson::Value* color = nullptr;
  if (context->jsonVersion >= kJsonVersionColor) {
    const rapidjson::Value& member = json()->getSubDictionary(value, "color");
    if (member.IsObject()) color = &member;
  } else if (value.IsArray() && value.Size() > 0 && value[0].IsObject()) {
    color = &value[0];
  }
  if (color != nullptr) {
    node->a = json()->getIntValue(*color, "a", 255);
    node->r = json()->getIntValue(*color, "r", 255);
    node->g = json()->getIntValue(*color, "g", 255);
    node->b = json()->getIntValue(*color, "b", 255);
    node->hasColor = true;
  }
}

// A missing displayType means a sprite. Afterwards displayType is set to the read kind, even an
// unknown one: kind 5 gives a nameless SpriteDisplayData whose displayType is 5.
DisplayData* decodeJsonBoneDisplay(const rapidjson::Value& value, const DecodeContext* context) {
  const int kind = json()->getIntValue(value, "displayType", CS_DISPLAY_SPRITE);
  DisplayData* display = nullptr;
  switch (kind) {
    case CS_DISPLAY_SPRITE: {
      auto* sprite = new SpriteDisplayData();
      readJsonText(value, "name", &sprite->displayName);
      // Only the first skin_data entry is read. Without it the skin keeps the identity transform
      // of a fresh BaseData.
      const rapidjson::Value& skin = json()->getSubDictionaryAt(value, "skin_data", 0);
      if (skin.IsObject()) {
        sprite->skinData.x = json()->getFloatValue(skin, "x") * context->contentScale;
        sprite->skinData.y = json()->getFloatValue(skin, "y") * context->contentScale;
        sprite->skinData.scaleX = json()->getFloatValue(skin, "cX", 1.0f);
        sprite->skinData.scaleY = json()->getFloatValue(skin, "cY", 1.0f);
        // An absent skew is no skew.
        sprite->skinData.skewX = json()->getFloatValue(skin, "kX", 0.0f);
        sprite->skinData.skewY = json()->getFloatValue(skin, "kY", 0.0f);
      }
      display = sprite;
      break;
    }
    case CS_DISPLAY_ARMATURE:
      display = new ArmatureDisplayData();
      readJsonText(value, "name", &display->displayName);
      break;
    case CS_DISPLAY_PARTICLE:
      display = new ParticleDisplayData();
      // A particle's name is the plist path joined to the file's base path: base "anim/" and
      // "fire.plist" give "anim/fire.plist".
      if (const char* plist = json()->getStringValue(value, "plist")) {
        display->displayName = context->basePath + plist;
      }
      break;
    default:
      display = new SpriteDisplayData();
      break;
  }
  display->displayType = kind;
  return display;
}

BoneData* decodeJsonBone(const rapidjson::Value& value, const DecodeContext* context) {
  auto* bone = new BoneData();
  decodeJsonNode(bone, value, context);
  readJsonText(value, "name", &bone->name);
  readJsonText(value, "parent", &bone->parentName);
  const int count = json()->getArrayCount(value, "display_data");
  for (int i = 0; i < count; ++i) {
    DisplayData* display =
        decodeJsonBoneDisplay(json()->getDictionaryAt(value, "display_data", i), context);
    bone->addDisplayData(display);
    // The reference from new is dropped once the display is in the bone's list. The same
    // add-then-release step follows every child record below.
    display->release();
  }
  return bone;
}

ArmatureData* decodeJsonArmature(const rapidjson::Value& value, DecodeContext* context) {
  auto* armature = new ArmatureData();
  readJsonText(value, "name", &armature->name);
  armature->dataVersion = json()->getFloatValue(value, "version", 0.1f);
  // The version is stored in the shared context, so animations decoded after this armature are
  // read by its version. A file with no armature leaves the context's earlier value in place.
  context->jsonVersion = armature->dataVersion;
  const int count = json()->getArrayCount(value, "bone_data");
  for (int i = 0; i < count; ++i) {
    BoneData* bone = decodeJsonBone(json()->getDictionaryAt(value, "bone_data", i), context);
    armature->addBoneData(bone);
    bone->release();
  }
  return armature;
}

FrameData* decodeJsonFrame(const rapidjson::Value& value, const DecodeContext* context) {
  auto* frame = new FrameData();
  decodeJsonNode(frame, value, context);
  frame->tweenEasing = json()->getIntValue(value, "twE");
  frame->displayIndex = json()->getIntValue(value, "dI");
  frame->blendFunc.src = static_cast<GLenum>(json()->getIntValue(value, "bd_src", 0x0302));
  frame->blendFunc.dst = static_cast<GLenum>(json()->getIntValue(value, "bd_dst", 0x0303));
  frame->isTween = json()->getBooleanValue(value, "tweenFrame", true);
  readJsonText(value, "evt", &frame->eventName);
  // Old files give each frame a length ("dr"), and the track sums these into start indexes. From
  // 0.3, "fi" is the start index and duration stays 1.
  if (context->jsonVersion < kJsonVersionFrameIndex) {
    frame->duration = json()->getIntValue(value, "dr", 1);
  } else {
    frame->frameIndex = json()->getIntValue(value, "fi");
  }
  // Easing parameters are copied into an array of the frame's own, with easingParamCount as its
  // length. Without "twEP" they stay null and 0.
  const int count = json()->getArrayCount(value, "twEP");
  if (count > 0) {
    frame->easingParamCount = count;
    frame->easingParams = new float[static_cast<size_t>(count)];
    for (int i = 0; i < count; ++i)
      frame->easingParams[i] = json()->getFloatValueAt(value, "twEP", i);
  }
  return frame;
}

// Shifts `earlier` by one full turn towards `later` when the two are more than half a turn apart,
// so tweening takes the short way round. Example: later 3.0 and earlier -3.0 differ by 6.0, which
// exceeds pi. Earlier becomes 3.283, and the difference is then -0.283.
void unwrapJsonSkew(float later, float* earlier) {
  const float difference = later - *earlier;
  if (difference < -kJsonHalfTurn || difference > kJsonHalfTurn) {
    *earlier = static_cast<float>(*earlier + (difference < 0 ? -kJsonFullTurn : kJsonFullTurn));
  }
}

// Null when the track has no frames.
MovementBoneData* decodeJsonMovementBone(const rapidjson::Value& value,
                                         const DecodeContext* context) {
  auto* track = new MovementBoneData();
  track->delay = json()->getFloatValue(value, "dl");
  readJsonText(value, "name", &track->name);
  const bool byDuration = context->jsonVersion < kJsonVersionFrameIndex;
  const int count = json()->getArrayCount(value, "frame_data");
  // The running start is kept as a double and clamped when stored, so summing int durations cannot
  // overflow the index. Durations 2 and 3 give indexes 0 and 2 and a track duration of 5.
  double total = 0.0;
  for (int i = 0; i < count; ++i) {
    FrameData* frame = decodeJsonFrame(json()->getDictionaryAt(value, "frame_data", i), context);
    if (byDuration) {
      frame->frameIndex = static_cast<int>(std::clamp(total, -2147483648.0, 2147483647.0));
      total += frame->duration;
      track->duration = static_cast<float>(total);
    }
    track->addFrameData(frame);
    frame->release();
  }
  const ssize_t frames = track->frameDatas.size();
  if (frames == 0) {
    // An empty track goes to the manager's releaseRecord like other discarded records, and the
    // caller skips the null.
    ArmatureDataManager::getInstance()->releaseRecord(track);
    return nullptr;
  }
  if (context->jsonVersion < kJsonVersionContinuousSkew) {
    // The walk starts at the last frame, so each earlier frame is unwrapped against a later one
    // that is already settled. Going forward would compare against frames that may still be
    // shifted.
    for (ssize_t i = frames - 1; i > 0; --i) {
      FrameData* later = track->frameDatas.at(i);
      FrameData* earlier = track->frameDatas.at(i - 1);
      unwrapJsonSkew(later->skewX, &earlier->skewX);
      unwrapJsonSkew(later->skewY, &earlier->skewY);
    }
  }
  // Old tracks get a copy of their last frame placed at the track's end, giving the last real
  // frame a key to run to. With durations 2 and 3 the copy sits at index 5. Files from 0.3 get no
  // closing frame here.
  if (byDuration) {
    auto* closing = new FrameData();
    closing->copy(track->frameDatas.back());
    closing->frameIndex = static_cast<int>(
        std::clamp(static_cast<double>(track->duration), -2147483648.0, 2147483647.0));
    track->addFrameData(closing);
    closing->release();
  }
  return track;
}

MovementData* decodeJsonMovement(const rapidjson::Value& value, const DecodeContext* context) {
  auto* movement = new MovementData();
  movement->loop = json()->getBooleanValue(value, "lp", true);
  movement->durationTween = json()->getIntValue(value, "drTW");
  movement->durationTo = json()->getIntValue(value, "to");
  movement->duration = json()->getIntValue(value, "dr");
  // The "sc" scale is read only when the movement also has "dr"; otherwise it stays 1.
  movement->scale =
      json()->hasMember(value, "dr") ? json()->getFloatValue(value, "sc", 1.0f) : 1.0f;
  movement->tweenEasing = json()->getIntValue(value, "twE");
  readJsonText(value, "name", &movement->name);
  const int count = json()->getArrayCount(value, "mov_bone_data");
  for (int i = 0; i < count; ++i) {
    MovementBoneData* track =
        decodeJsonMovementBone(json()->getDictionaryAt(value, "mov_bone_data", i), context);
    // A track with no frames leaves its bone out of the movement.
    if (track == nullptr) continue;
    movement->addMovementBoneData(track);
    track->release();
  }
  return movement;
}

AnimationData* decodeJsonAnimation(const rapidjson::Value& value, const DecodeContext* context) {
  auto* animation = new AnimationData();
  readJsonText(value, "name", &animation->name);
  const int count = json()->getArrayCount(value, "mov_data");
  for (int i = 0; i < count; ++i) {
    MovementData* movement =
        decodeJsonMovement(json()->getDictionaryAt(value, "mov_data", i), context);
    animation->addMovement(movement);
    movement->release();
  }
  return animation;
}

ContourData* decodeJsonContour(const rapidjson::Value& value) {
  auto* contour = new ContourData();
  const int count = json()->getArrayCount(value, "vertex");
  // Vertices are read from last to first, so the contour holds them in the reverse of the file's
  // order.
  for (int i = count - 1; i >= 0; --i) {
    const rapidjson::Value& vertex = json()->getDictionaryAt(value, "vertex", i);
    contour->addVertex(
        kite::Point(json()->getFloatValue(vertex, "x"), json()->getFloatValue(vertex, "y")));
  }
  return contour;
}

TextureData* decodeJsonTexture(const rapidjson::Value& value) {
  auto* texture = new TextureData();
  readJsonText(value, "name", &texture->name);
  texture->width = json()->getFloatValue(value, "width");
  texture->height = json()->getFloatValue(value, "height");
  // Pivots are taken as stored and overwrite the 0.5 defaults; no pixel-to-fraction conversion
  // happens here.
  texture->pivotX = json()->getFloatValue(value, "pX");
  texture->pivotY = json()->getFloatValue(value, "pY");
  const int count = json()->getArrayCount(value, "contour_data");
  for (int i = 0; i < count; ++i) {
    ContourData* contour = decodeJsonContour(json()->getDictionaryAt(value, "contour_data", i));
    texture->addContourData(contour);
    contour->release();
  }
  return texture;
}

}  // namespace

void DataReaderHelper::decodeJson(const std::string& content, DecodeContext* context) {
  rapidjson::Document document;
  // On a parse error the document is reset to null and decoding continues, reading from an empty
  // value instead of a partly built tree.
  if (!parseJsonDocument(document, content.data(), content.size())) {
    kite::log("armature: \"%s\" is no JSON document", kite::loggedText(context->filePath).c_str());
    document.SetNull();
  }
  const rapidjson::Value& root = document;
  ArmatureDataManager* manager = ArmatureDataManager::getInstance();
  // The scale is read before any armature, so every position decoded below is multiplied by it.
  context->contentScale = json()->getFloatValue(root, "content_scale", 1.0f);

  // Registered under the file's own path, so that removing the file removes them.
  int count = json()->getArrayCount(root, "armature_data");
  for (int i = 0; i < count; ++i) {
    ArmatureData* armature =
        decodeJsonArmature(json()->getDictionaryAt(root, "armature_data", i), context);
    manager->addArmatureData(armature->name, armature, context->filePath);
    manager->releaseRecord(armature);
  }
  count = json()->getArrayCount(root, "animation_data");
  for (int i = 0; i < count; ++i) {
    AnimationData* animation =
        decodeJsonAnimation(json()->getDictionaryAt(root, "animation_data", i), context);
    manager->addAnimationData(animation->name, animation, context->filePath);
    manager->releaseRecord(animation);
  }
  count = json()->getArrayCount(root, "texture_data");
  for (int i = 0; i < count; ++i) {
    TextureData* texture = decodeJsonTexture(json()->getDictionaryAt(root, "texture_data", i));
    manager->addTextureData(texture->name, texture, context->filePath);
    manager->releaseRecord(texture);
  }

  // An asynchronous request carries its own flag; a direct load uses the manager's setting.
  const bool autoLoad = context->request != nullptr ? context->request->autoLoadSpriteFile
                                                    : manager->isAutoLoadSpriteFile();
  if (!autoLoad) return;
  // Each entry names a sprite sheet with its last extension removed: "hero.json" gives "hero",
  // loaded as "hero.plist" and "hero.png" under the base path. With a request the names are only
  // collected in the context. The loop stops at the first entry that yields no string.
  count = json()->getArrayCount(root, "config_file_path");
  for (int i = 0; i < count; ++i) {
    const char* path = json()->getStringValueAt(root, "config_file_path", i);
    if (path == nullptr) break;
    const std::string sheet = DisplayData::changeDisplayToTexture(path);
    if (context->request != nullptr) {
      context->spriteSheets.push_back(sheet);
    } else {
      manager->addSpriteFrameFromFile(context->basePath + sheet + ".plist",
                                      context->basePath + sheet + ".png");
    }
  }
}

}  // namespace studio
