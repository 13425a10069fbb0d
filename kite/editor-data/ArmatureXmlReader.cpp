// The XML armature config format: poses are stored in armature space and turned into poses
// relative to the parent bone's pose at the same moment.
#include <tinyxml2.h>

#include <climits>
#include <cstring>
#include <vector>

#include "kite/base/Log.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/DataReaderHelper.h"
#include "kite/editor-data/TransformHelp.h"
#include "kite/math/NumberText.h"

namespace studio {

namespace {

using tinyxml2::XMLElement;

// Skews in the file are in degrees; the runtime keeps radians.
constexpr float kXmlDegreesToRadians = 0.017453292f;
constexpr double kXmlHalfTurn = 3.141592653589793;
constexpr double kXmlFullTurn = 6.283185307179586;

// The XML library's own reading of a float attribute, but with "." as the decimal point
// whatever the C library's locale: a leading number is read, and `*value` is kept when there
// is none.
tinyxml2::XMLError queryFloatAttribute(const XMLElement* element, const char* name, float* value) {
  const char* text = element->Attribute(name);
  if (text == nullptr) return tinyxml2::XML_NO_ATTRIBUTE;
  const char* end = nullptr;
  const double number = kite::readNumber(text, &end);
  if (end == text) return tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
  *value = float(number);
  return tinyxml2::XML_SUCCESS;
}

// From version 2.0, positions and pivots are read from the kite_-prefixed attributes instead.
bool xmlVersionTwo(const DecodeContext* context) { return context->xmlVersion >= 2.0f; }

// "NaN" reads as 0; otherwise an integer where 2 stands for 3. A failed read keeps `value`.
void readXmlTweenEasing(const XMLElement* element, int* value) {
  const char* text = element->Attribute("twE");
  if (text == nullptr) return;
  if (std::strcmp(text, "NaN") == 0) {
    *value = 0;
    return;
  }
  int easing = 0;
  if (element->QueryIntAttribute("twE", &easing) == tinyxml2::XML_SUCCESS) {
    *value = easing == 2 ? 3 : easing;
  }
}

void readXmlText(const XMLElement* element, const char* name, std::string* value) {
  if (const char* text = element->Attribute(name)) *value = text;
}

// Maps the file's blend code to a source and destination factor pair. Codes not listed get the
// last pair. A frame without a readable "bd" never calls this and keeps its default blend
// function.
kite::BlendFunc xmlBlendOf(int code) {
  switch (code) {
    case 0:
      return {0x0302, 0x0303};
    case 3:
      return {0x0306, 0x0303};
    case 5:
      return {0x0001, 0x0301};
    case 8:
      return {0x0302, 0x0001};
    default:
      return {0x0001, 0x0303};
  }
}

// Position and skews of a frame element, in the runtime's axes (y up, radians).
void readXmlPose(const XMLElement* element, const DecodeContext* context, BaseData* pose) {
  // Fields whose attribute is absent or unreadable keep their current values. Only y and kY are
  // negated: y 10 gives -10, kX 90 gives 1.5708, and kY 90 gives -1.5708.
  const bool two = xmlVersionTwo(context);
  queryFloatAttribute(element, two ? "kite_x" : "x", &pose->x);
  float y = 0.0f;
  if (queryFloatAttribute(element, two ? "kite_y" : "y", &y) == tinyxml2::XML_SUCCESS) pose->y = -y;
  float skew = 0.0f;
  if (queryFloatAttribute(element, "kX", &skew) == tinyxml2::XML_SUCCESS) {
    pose->skewX = skew * kXmlDegreesToRadians;
  }
  if (queryFloatAttribute(element, "kY", &skew) == tinyxml2::XML_SUCCESS) {
    pose->skewY = -skew * kXmlDegreesToRadians;
  }
}

void readXmlColor(const XMLElement* element, BaseData* data) {
  // Each channel is a percentage multiplier scaled by 2.55, plus an offset. Multiplier 100 with no
  // offset gives 255; multiplier 50 with offset 10 gives 137. The result is clamped only to the
  // int range.
  auto channel = [element](const char* offsetName, const char* multiplierName) {
    int offset = 0;
    int multiplier = 100;
    element->QueryIntAttribute(offsetName, &offset);
    element->QueryIntAttribute(multiplierName, &multiplier);
    const double value = multiplier * 2.55 + offset;
    if (value >= INT_MAX) return INT_MAX;
    if (value <= INT_MIN) return INT_MIN;
    return static_cast<int>(value);
  };
  data->a = channel("a", "aM");
  data->r = channel("r", "rM");
  data->g = channel("g", "gM");
  data->b = channel("b", "bM");
  // Set whenever a colorTransform element exists. One with no attributes leaves all four channels
  // at 255.
  data->hasColor = true;
}

DisplayData* decodeXmlBoneDisplay(const XMLElement* element) {
  // A non-zero isArmature gives an armature display and anything else a sprite; this format has no
  // particle displays.
  int isArmature = 0;
  element->QueryIntAttribute("isArmature", &isArmature);
  DisplayData* display = nullptr;
  if (isArmature != 0) {
    display = new ArmatureDisplayData();
  } else {
    display = new SpriteDisplayData();
  }
  readXmlText(element, "name", &display->displayName);
  return display;
}

// Only name, parent and z are read, so the bone's setup pose keeps BaseData's defaults.
BoneData* decodeXmlBone(const XMLElement* element) {
  auto* bone = new BoneData();
  readXmlText(element, "name", &bone->name);
  readXmlText(element, "parent", &bone->parentName);
  element->QueryIntAttribute("z", &bone->zOrder);
  for (const XMLElement* display = element->FirstChildElement("d"); display != nullptr;
       display = display->NextSiblingElement("d")) {
    DisplayData* displayData = decodeXmlBoneDisplay(display);
    bone->addDisplayData(displayData);
    displayData->release();
  }
  return bone;
}

ArmatureData* decodeXmlArmature(const XMLElement* element) {
  auto* armature = new ArmatureData();
  readXmlText(element, "name", &armature->name);
  for (const XMLElement* bone = element->FirstChildElement("b"); bone != nullptr;
       bone = bone->NextSiblingElement("b")) {
    BoneData* boneData = decodeXmlBone(bone);
    armature->addBoneData(boneData);
    boneData->release();
  }
  return armature;
}

// `parentPose` is scratch space for the parent frame's pose.
FrameData* decodeXmlFrame(const XMLElement* element, const XMLElement* parentFrame,
                          const DecodeContext* context, BaseData* parentPose) {
  auto* frame = new FrameData();
  readXmlText(element, "mov", &frame->movementName);
  readXmlText(element, "evt", &frame->eventName);
  readXmlText(element, "sd", &frame->soundName);
  readXmlText(element, "sdE", &frame->soundEffectName);
  element->QueryBoolAttribute("tweenFrame", &frame->isTween);
  readXmlPose(element, context, frame);
  queryFloatAttribute(element, "cX", &frame->scaleX);
  queryFloatAttribute(element, "cY", &frame->scaleY);
  // Without "dr" the duration stays 1, so every frame still moves the track's running start
  // forward.
  element->QueryIntAttribute("dr", &frame->duration);
  element->QueryIntAttribute("dI", &frame->displayIndex);
  element->QueryIntAttribute("z", &frame->zOrder);
  queryFloatAttribute(element, "twR", &frame->tweenRotate);
  int blend = 0;
  if (element->QueryIntAttribute("bd", &blend) == tinyxml2::XML_SUCCESS) {
    frame->blendFunc = xmlBlendOf(blend);
  }
  readXmlTweenEasing(element, &frame->tweenEasing);
  if (const XMLElement* color = element->FirstChildElement("colorTransform")) {
    readXmlColor(color, frame);
  }

  if (parentFrame != nullptr) {
    // readXmlPose leaves unset fields alone, so the scratch pose is zeroed first. Otherwise a
    // parent frame lacking x or a skew would inherit the previous parent frame's value.
    parentPose->x = parentPose->y = parentPose->skewX = parentPose->skewY = 0.0f;
    readXmlPose(parentFrame, context, parentPose);
    // Frames with no parent frame skip this and keep the values as read.
    TransformHelp::transformFromParent(*frame, *parentPose);
  }
  return frame;
}

// Same unwrapping as the JSON reader: `earlier` moves one full turn towards `later` when they are
// more than half a turn apart. Example: 3.0 after -3.0 turns -3.0 into 3.283.
void unwrapXmlSkew(float later, float* earlier) {
  const float difference = later - *earlier;
  if (difference < -kXmlHalfTurn || difference > kXmlHalfTurn) {
    *earlier = static_cast<float>(*earlier + (difference < 0 ? -kXmlFullTurn : kXmlFullTurn));
  }
}

// Null when the track has no frames.
MovementBoneData* decodeXmlMovementBone(const XMLElement* element, const XMLElement* parentTrack,
                                        const DecodeContext* context) {
  auto* track = new MovementBoneData();
  queryFloatAttribute(element, "sc", &track->scale);
  float delay = 0.0f;
  if (queryFloatAttribute(element, "dl", &delay) == tinyxml2::XML_SUCCESS) {
    // A positive delay is lowered by one; zero and negative delays are kept. So dl 3 gives 2, and
    // dl -1 stays -1.
    track->delay = delay > 0.0f ? delay - 1.0f : delay;
  }
  readXmlText(element, "name", &track->name);

  std::vector<const XMLElement*> parentFrames;
  if (parentTrack != nullptr) {
    for (const XMLElement* frame = parentTrack->FirstChildElement("f"); frame != nullptr;
         frame = frame->NextSiblingElement("f")) {
      parentFrames.push_back(frame);
    }
  }

  // One scratch pose serves every frame of this track as the holder of its parent's pose.
  auto* parentPose = new BaseData();
  long long total = 0;
  size_t parentCursor = 0;
  long long parentStart = 0;
  long long parentLength = 0;
  const XMLElement* parentFrame = nullptr;
  for (const XMLElement* frameElement = element->FirstChildElement("f"); frameElement != nullptr;
       frameElement = frameElement->NextSiblingElement("f")) {
    // Advances through the parent frames, laid end to end by their "dr", until one covers this
    // frame's start `total`. Example: with parent lengths 4 and 4 and child starts 0, 2 and 5,
    // starts 0 and 2 use the first parent frame, and start 5 moves on to the second, covering
    // 4..8. The cursor only moves forward. Once the parent frames run out, the last one stays in
    // use. A parent frame without "dr" keeps the previous length.
    while (parentCursor < parentFrames.size() &&
           (parentFrame == nullptr || total < parentStart || total >= parentStart + parentLength)) {
      parentStart += parentLength;
      parentFrame = parentFrames[parentCursor++];
      int length = 0;
      if (parentFrame->QueryIntAttribute("dr", &length) == tinyxml2::XML_SUCCESS) {
        parentLength = length;
      }
    }
    FrameData* frame = decodeXmlFrame(frameElement, parentFrame, context, parentPose);
    // The start index is the running total. The total is clamped to the int range after each step,
    // so huge durations saturate instead of overflowing.
    frame->frameIndex = static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
    total = std::clamp<long long>(total + frame->duration, INT_MIN, INT_MAX);
    track->duration = static_cast<float>(total);
    track->addFrameData(frame);
    frame->release();
  }

  // A record: it goes on the main thread.
  ArmatureDataManager::getInstance()->releaseRecord(parentPose);
  const ssize_t count = track->frameDatas.size();
  if (count == 0) {
    ArmatureDataManager::getInstance()->releaseRecord(track);
    return nullptr;
  }
  // The walk starts at the last frame, so each earlier frame is unwrapped against a later one
  // already settled.
  for (ssize_t i = count - 1; i > 0; --i) {
    FrameData* later = track->frameDatas.at(i);
    FrameData* earlier = track->frameDatas.at(i - 1);
    unwrapXmlSkew(later->skewX, &earlier->skewX);
    unwrapXmlSkew(later->skewY, &earlier->skewY);
  }
  // A copy of the last frame at the track's full duration gives the last real frame a key to tween
  // towards. Durations 2 and 3 put it at 5.
  auto* closing = new FrameData();
  closing->copy(track->frameDatas.back());
  closing->frameIndex = static_cast<int>(track->duration);
  track->addFrameData(closing);
  closing->release();
  return track;
}

MovementData* decodeXmlMovement(const XMLElement* element, ArmatureData* armature,
                                const DecodeContext* context) {
  auto* movement = new MovementData();
  readXmlText(element, "name", &movement->name);
  // Absent attributes keep MovementData's defaults; any non-zero "lp" counts as looping.
  element->QueryIntAttribute("dr", &movement->duration);
  element->QueryIntAttribute("to", &movement->durationTo);
  element->QueryIntAttribute("drTW", &movement->durationTween);
  int loop = 0;
  if (element->QueryIntAttribute("lp", &loop) == tinyxml2::XML_SUCCESS) movement->loop = loop != 0;
  readXmlTweenEasing(element, &movement->tweenEasing);

  for (const XMLElement* trackElement = element->FirstChildElement("b"); trackElement != nullptr;
       trackElement = trackElement->NextSiblingElement("b")) {
    const char* boneName = trackElement->Attribute("name");
    const std::string name = boneName != nullptr ? boneName : "";
    // Only the first track for a bone name is kept; later tracks with the same name are skipped
    // before decoding.
    if (movement->getMovementBoneData(name) != nullptr) continue;
    BoneData* bone = armature->getBoneData(name);
    if (bone == nullptr) {
      kite::log("armature: \"%s\": movement \"%s\" animates unknown bone \"%s\"",
                kite::loggedText(context->filePath).c_str(),
                kite::loggedText(movement->name).c_str(), kite::loggedText(name).c_str());
      continue;
    }
    // The parent's track is found by name among this movement's tracks. A root bone, or a parent
    // without a track here, leaves it null, and the frames keep their poses as read.
    const XMLElement* parentTrack = nullptr;
    if (!bone->parentName.empty()) {
      for (const XMLElement* other = element->FirstChildElement("b"); other != nullptr;
           other = other->NextSiblingElement("b")) {
        const char* otherName = other->Attribute("name");
        if (otherName != nullptr && bone->parentName == otherName) {
          parentTrack = other;
          break;
        }
      }
    }
    MovementBoneData* track = decodeXmlMovementBone(trackElement, parentTrack, context);
    if (track == nullptr) continue;
    movement->addMovementBoneData(track);
    track->release();
  }
  return movement;
}

AnimationData* decodeXmlAnimation(const XMLElement* element, ArmatureData* armature,
                                  const DecodeContext* context) {
  auto* animation = new AnimationData();
  readXmlText(element, "name", &animation->name);
  for (const XMLElement* movementElement = element->FirstChildElement("mov");
       movementElement != nullptr; movementElement = movementElement->NextSiblingElement("mov")) {
    MovementData* movement = decodeXmlMovement(movementElement, armature, context);
    animation->addMovement(movement);
    movement->release();
  }
  return animation;
}

ContourData* decodeXmlContour(const XMLElement* element) {
  auto* contour = new ContourData();
  for (const XMLElement* vertex = element->FirstChildElement("con_vt"); vertex != nullptr;
       vertex = vertex->NextSiblingElement("con_vt")) {
    float x = 0.0f;
    float y = 0.0f;
    queryFloatAttribute(vertex, "x", &x);
    queryFloatAttribute(vertex, "y", &y);
    // The file's y axis points down, so y is negated as for poses.
    contour->addVertex(kite::Point(x, -y));
  }
  return contour;
}

TextureData* decodeXmlTexture(const XMLElement* element, const DecodeContext* context) {
  auto* texture = new TextureData();
  readXmlText(element, "name", &texture->name);
  const bool two = xmlVersionTwo(context);
  float pivotX = 0.0f;
  float pivotY = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  // Pixel pivots become fractions, with y measured from the other edge. Width 100 and pX 25 give
  // 0.25; height 80 and pY 20 give (80 - 20) / 80 = 0.75.
  const bool hasPivotX =
      queryFloatAttribute(element, two ? "kite_pX" : "pX", &pivotX) == tinyxml2::XML_SUCCESS;
  const bool hasPivotY =
      queryFloatAttribute(element, two ? "kite_pY" : "pY", &pivotY) == tinyxml2::XML_SUCCESS;
  queryFloatAttribute(element, "width", &width);
  queryFloatAttribute(element, "height", &height);
  // Without a pivot or a size the image keeps its centre.
  if (hasPivotX && width != 0.0f) texture->pivotX = pivotX / width;
  if (hasPivotY && height != 0.0f) texture->pivotY = (height - pivotY) / height;
  for (const XMLElement* contour = element->FirstChildElement("con"); contour != nullptr;
       contour = contour->NextSiblingElement("con")) {
    ContourData* contourData = decodeXmlContour(contour);
    texture->addContourData(contourData);
    contourData->release();
  }
  return texture;
}

}  // namespace

void DataReaderHelper::decodeXml(const std::string& content, DecodeContext* context) {
  tinyxml2::XMLDocument document;
  // A document that fails to parse registers nothing.
  if (document.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS) {
    kite::log("armature: \"%s\" is no well-formed XML: %s",
              kite::loggedText(context->filePath).c_str(),
              kite::loggedText(document.ErrorStr(), kite::kLoggedBodyBytes).c_str());
    return;
  }
  const XMLElement* root = document.RootElement();
  if (root == nullptr) return;
  // Reset first, so a file without "version" is read as pre-2.0 rather than with the previous
  // file's version.
  context->xmlVersion = 0.0f;
  queryFloatAttribute(root, "version", &context->xmlVersion);
  ArmatureDataManager* manager = ArmatureDataManager::getInstance();

  // Armatures are registered before animations, because each animation below is decoded against
  // the armature found under the animation's name.
  if (const XMLElement* armatures = root->FirstChildElement("armatures")) {
    for (const XMLElement* element = armatures->FirstChildElement("armature"); element != nullptr;
         element = element->NextSiblingElement("armature")) {
      ArmatureData* armature = decodeXmlArmature(element);
      manager->addArmatureData(armature->name, armature, context->filePath);
      manager->releaseRecord(armature);
    }
  }

  if (const XMLElement* animations = root->FirstChildElement("animations")) {
    for (const XMLElement* element = animations->FirstChildElement("animation"); element != nullptr;
         element = element->NextSiblingElement("animation")) {
      // An animation without a name looks up the armature with the empty name.
      const char* name = element->Attribute("name");
      // The main thread may remove the armature meanwhile: it is read under the manager's lock.
      manager->withArmatureData(name != nullptr ? name : "", [&](ArmatureData* armature) {
        if (armature == nullptr) {
          kite::log("armature: \"%s\": animation \"%s\" has no armature",
                    kite::loggedText(context->filePath).c_str(),
                    kite::loggedText(name != nullptr ? name : "").c_str());
          return;
        }
        AnimationData* animation = decodeXmlAnimation(element, armature, context);
        manager->addAnimationData(animation->name, animation, context->filePath);
        manager->releaseRecord(animation);
      });
    }
  }

  if (const XMLElement* atlas = root->FirstChildElement("TextureAtlas")) {
    for (const XMLElement* element = atlas->FirstChildElement("SubTexture"); element != nullptr;
         element = element->NextSiblingElement("SubTexture")) {
      TextureData* texture = decodeXmlTexture(element, context);
      manager->addTextureData(texture->name, texture, context->filePath);
      manager->releaseRecord(texture);
    }
  }
}

}  // namespace studio
