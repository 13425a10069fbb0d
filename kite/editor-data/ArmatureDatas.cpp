/*
 * Builds and edits the records that describe an armature: the base transform and colour that
 * frames extend, a bone's display records, an armature's bones, frames gathered into per-bone
 * tracks, tracks into movements, movements into an animation, and contour outlines held by a
 * texture. Each create() returns a new autoreleased record. BaseData::subtract turns two key
 * frames into per-field differences, with skews wrapped toward the shorter way and extra whole
 * turns added. The indexed getters check the index, log and return null rather than read outside
 * their list.
 */
#include "kite/editor-data/ArmatureDatas.h"

#include <algorithm>
#include <climits>

#include "kite/base/Log.h"

namespace studio {

namespace {

// Compared in double, corrected by the single-precision full turn.
constexpr double kHalfTurnDouble = 3.141592653589793;
constexpr float kFullTurnFloat = 6.2831855f;
constexpr double kFullTurnDouble = 6.283185307179586;

// Every create() goes through here: a new default-constructed record handed to autorelease.
template <class T>
T* createArmatureRecord() {
  T* record = new T();
  record->autorelease();
  return record;
}

// Applies one correction on each side. For example, 4.0 exceeds π and becomes 4.0 − 6.2831855 ≈
// −2.283. A difference of 10 becomes about 3.717, still above π, because only one full turn is
// removed.
float limitedSkewDifference(float difference) {
  if (difference > kHalfTurnDouble) difference -= kFullTurnFloat;
  if (difference < -kHalfTurnDouble) difference += kFullTurnFloat;
  return difference;
}

// to − from; colours read from files may be anywhere in the int range.
int colourDifference(int from, int to) {
  // Widened to long long so the subtraction cannot overflow. For example, from −100 and to INT_MAX
  // gives INT_MAX + 100, which is clamped to INT_MAX.
  const long long difference = static_cast<long long>(to) - from;
  return static_cast<int>(std::clamp<long long>(difference, INT_MIN, INT_MAX));
}

}  // namespace

BaseData* BaseData::create() { return createArmatureRecord<BaseData>(); }

// Copies only the transform, tween rotation and colour. FrameData::copy adds the frame-only fields
// on top.
void BaseData::copy(const BaseData* other) {
  x = other->x;
  y = other->y;
  zOrder = other->zOrder;
  skewX = other->skewX;
  skewY = other->skewY;
  scaleX = other->scaleX;
  scaleY = other->scaleY;
  tweenRotate = other->tweenRotate;
  hasColor = other->hasColor;
  a = other->a;
  r = other->r;
  g = other->g;
  b = other->b;
}

// Writes to − from into this record, field by field, for use as the step between two key frames.
void BaseData::subtract(BaseData* from, BaseData* to, bool limit) {
  x = to->x - from->x;
  y = to->y - from->y;
  scaleX = to->scaleX - from->scaleX;
  scaleY = to->scaleY - from->scaleY;
  skewX = to->skewX - from->skewX;
  skewY = to->skewY - from->skewY;

  // This record's own flag counts too, so a record that once had colour keeps computing colour
  // differences when reused.
  if (hasColor || from->hasColor || to->hasColor) {
    a = colourDifference(from->a, to->a);
    r = colourDifference(from->r, to->r);
    g = colourDifference(from->g, to->g);
    b = colourDifference(from->b, to->b);
    hasColor = true;
  } else {
    a = r = g = b = 0;
    hasColor = false;
  }

  // The wrap runs before the extra turns are added, so requested whole turns survive it. With
  // tweenRotate 1, skewX gains 2π and skewY loses 2π.
  if (limit) {
    skewX = limitedSkewDifference(skewX);
    skewY = limitedSkewDifference(skewY);
  }

  if (to->tweenRotate != 0.0f) {
    const double turns = kFullTurnDouble * static_cast<double>(to->tweenRotate);
    skewX = static_cast<float>(static_cast<double>(skewX) + turns);
    skewY = static_cast<float>(static_cast<double>(skewY) - turns);
  }
}

void BaseData::setColor(const kite::Color4B& color) {
  r = color.r;
  g = color.g;
  b = color.b;
  a = color.a;
}

// Each channel is narrowed to uint8_t modulo 256, so a stored 300 reads back as 44 and −1 as 255.
kite::Color4B BaseData::getColor() {
  return kite::Color4B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                       static_cast<uint8_t>(a));
}

DisplayData* DisplayData::create() { return createArmatureRecord<DisplayData>(); }

// Cuts at the last dot: "arm/head.png" gives "arm/head", "a.b.png" gives "a.b", and a name without
// a dot is returned unchanged.
std::string DisplayData::changeDisplayToTexture(const std::string& displayName) {
  const size_t dot = displayName.find_last_of('.');
  return dot == std::string::npos ? displayName : displayName.substr(0, dot);
}

// Copies only the name and the type.
void DisplayData::copy(const DisplayData* other) {
  displayName = other->displayName;
  displayType = other->displayType;
}

SpriteDisplayData* SpriteDisplayData::create() { return createArmatureRecord<SpriteDisplayData>(); }

// The skin is copied only when other is a sprite display. Otherwise it keeps its current value.
void SpriteDisplayData::copy(const DisplayData* other) {
  DisplayData::copy(other);
  if (auto* sprite = dynamic_cast<const SpriteDisplayData*>(other))
    skinData.copy(&sprite->skinData);
}

ArmatureDisplayData* ArmatureDisplayData::create() {
  return createArmatureRecord<ArmatureDisplayData>();
}

ParticleDisplayData* ParticleDisplayData::create() {
  return createArmatureRecord<ParticleDisplayData>();
}

BoneData* BoneData::create() { return createArmatureRecord<BoneData>(); }

void BoneData::addDisplayData(DisplayData* displayData) { displayDatas.pushBack(displayData); }

// Out-of-range indices, negative ones included, are logged and yield null.
DisplayData* BoneData::getDisplayData(int index) {
  if (index < 0 || index >= displayDatas.size()) {
    kite::log("armature: bone \"%s\" has no display %d", kite::loggedText(name).c_str(), index);
    return nullptr;
  }
  return displayDatas.at(index);
}

ArmatureData* ArmatureData::create() { return createArmatureRecord<ArmatureData>(); }

void ArmatureData::addBoneData(BoneData* boneData) { boneDatas.insert(boneData->name, boneData); }

BoneData* ArmatureData::getBoneData(const std::string& boneName) { return boneDatas.at(boneName); }

FrameData* FrameData::create() { return createArmatureRecord<FrameData>(); }

// The easing parameter array is owned by the frame and replaced on each copy.
FrameData::~FrameData() { delete[] easingParams; }

// The base fields are always copied. The frame fields are copied only from another FrameData, and
// never from itself, because the array would be freed before it could be read.
void FrameData::copy(const BaseData* other) {
  BaseData::copy(other);
  const auto* frame = dynamic_cast<const FrameData*>(other);
  if (frame == nullptr || frame == this) return;
  displayIndex = frame->displayIndex;
  duration = frame->duration;
  tweenEasing = frame->tweenEasing;
  blendFunc = frame->blendFunc;
  delete[] easingParams;
  easingParams = nullptr;
  // Null parameters or a negative count give 0. With 4 parameters, a new array of 4 floats
  // receives a copy.
  easingParamCount = frame->easingParams != nullptr ? std::max(frame->easingParamCount, 0) : 0;
  if (easingParamCount > 0) {
    easingParams = new float[static_cast<size_t>(easingParamCount)];
    std::copy_n(frame->easingParams, easingParamCount, easingParams);
  }
}

MovementBoneData* MovementBoneData::create() { return createArmatureRecord<MovementBoneData>(); }

void MovementBoneData::addFrameData(FrameData* frameData) { frameDatas.pushBack(frameData); }

// Out-of-range indices are logged and yield null.
FrameData* MovementBoneData::getFrameData(int index) {
  if (index < 0 || index >= frameDatas.size()) {
    kite::log("armature: track \"%s\" has no frame %d", kite::loggedText(name).c_str(), index);
    return nullptr;
  }
  return frameDatas.at(index);
}

MovementData* MovementData::create() { return createArmatureRecord<MovementData>(); }

void MovementData::addMovementBoneData(MovementBoneData* movementBoneData) {
  movementBoneDatas.insert(movementBoneData->name, movementBoneData);
}

MovementBoneData* MovementData::getMovementBoneData(const std::string& boneName) {
  return movementBoneDatas.at(boneName);
}

AnimationData* AnimationData::create() { return createArmatureRecord<AnimationData>(); }

// Names are also kept in insertion order. ArmatureDataManager::releaseDisplacedRecords trims a
// displaced animation from the back of this list.
void AnimationData::addMovement(MovementData* movementData) {
  movementDatas.insert(movementData->name, movementData);
  movementNames.push_back(movementData->name);
}

MovementData* AnimationData::getMovement(const std::string& movementName) {
  return movementDatas.at(movementName);
}

// Counts the map entries, not movementNames.
ssize_t AnimationData::getMovementCount() { return movementDatas.size(); }

ContourData* ContourData::create() { return createArmatureRecord<ContourData>(); }

void ContourData::addVertex(const kite::Point& vertex) { vertices.push_back(vertex); }

TextureData* TextureData::create() { return createArmatureRecord<TextureData>(); }

void TextureData::addContourData(ContourData* contourData) { contourDatas.pushBack(contourData); }

// Out-of-range indices are logged and yield null.
ContourData* TextureData::getContourData(int index) {
  if (index < 0 || index >= contourDatas.size()) {
    kite::log("armature: texture \"%s\" has no contour %d", kite::loggedText(name).c_str(), index);
    return nullptr;
  }
  return contourDatas.at(index);
}

}  // namespace studio
