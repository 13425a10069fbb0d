#pragma once

#include <string>
#include <vector>

#include "kite/base/Map.h"
#include "kite/base/Ref.h"
#include "kite/base/Vector.h"
#include "kite/math/BlendFunc.h"
#include "kite/math/Color.h"
#include "kite/math/Geometry.h"

// The records an armature file describes: armatures (bones with their displays), animations
// (movements with one key-frame track per bone) and sub-textures. Plain reference-counted
// records with public fields; the readers fill them, the armature runtime reads them.
// The decoders build them with `new` on any thread and hand them over; `create` is for the
// main thread only (it autoreleases).
namespace studio {

// A transform and colour record: the pose of a bone or of a key frame. Angles in radians.
class BaseData : public kite::Ref {
 public:
  static BaseData* create();
  BaseData() = default;

  // Copies the transform, tweenRotate and the colour.
  virtual void copy(const BaseData* other);
  // Makes this record the difference `to` - `from`. With `limit`, each skew difference is
  // brought once towards -pi..pi. A non-zero tweenRotate of `to` adds whole turns.
  virtual void subtract(BaseData* from, BaseData* to, bool limit);
  virtual void setColor(const kite::Color4B& color);
  virtual kite::Color4B getColor();

  float x = 0.0f;
  float y = 0.0f;
  int zOrder = 0;
  float skewX = 0.0f;
  float skewY = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float tweenRotate = 0.0f;
  bool hasColor = false;
  int a = 255;
  int r = 255;
  int g = 255;
  int b = 255;
};

enum DisplayKind {
  CS_DISPLAY_SPRITE = 0,
  CS_DISPLAY_ARMATURE = 1,
  CS_DISPLAY_PARTICLE = 2,
  CS_DISPLAY_MAX = 3
};

// One display a bone can show.
class DisplayData : public kite::Ref {
 public:
  static DisplayData* create();
  // The name without its last "." and what follows it.
  static std::string changeDisplayToTexture(const std::string& displayName);
  DisplayData() = default;

  virtual void copy(const DisplayData* other);

  int displayType = CS_DISPLAY_MAX;
  std::string displayName;
};

class SpriteDisplayData : public DisplayData {
 public:
  static SpriteDisplayData* create();
  SpriteDisplayData() { displayType = CS_DISPLAY_SPRITE; }

  void copy(const DisplayData* other) override;

  // The skin's own transform relative to its bone; held by value, never shared.
  BaseData skinData;
};

class ArmatureDisplayData : public DisplayData {
 public:
  static ArmatureDisplayData* create();
  ArmatureDisplayData() { displayType = CS_DISPLAY_ARMATURE; }
};

class ParticleDisplayData : public DisplayData {
 public:
  static ParticleDisplayData* create();
  ParticleDisplayData() { displayType = CS_DISPLAY_PARTICLE; }
};

// One bone; its BaseData part is the setup pose.
class BoneData : public BaseData {
 public:
  static BoneData* create();
  virtual bool init() { return true; }

  void addDisplayData(DisplayData* displayData);
  // The display at that index, or null (with a log line) outside the list.
  DisplayData* getDisplayData(int index);

  std::string name;
  std::string parentName;
  kite::Vector<DisplayData*> displayDatas;
};

class ArmatureData : public kite::Ref {
 public:
  static ArmatureData* create();
  bool init() { return true; }

  void addBoneData(BoneData* boneData);
  BoneData* getBoneData(const std::string& boneName);

  std::string name;
  kite::Map<std::string, BoneData*> boneDatas;
  float dataVersion = 0.1f;
};

// One key frame of one bone; its BaseData part is the bone's pose at this frame.
class FrameData : public BaseData {
 public:
  static FrameData* create();
  FrameData() = default;
  ~FrameData() override;

  // BaseData::copy; from another FrameData also the display index, duration, easing and
  // blend function (the easing parameters into an array of its own).
  void copy(const BaseData* other) override;

  int frameIndex = 0;
  int duration = 1;
  int tweenEasing = 0;
  int easingParamCount = 0;
  float* easingParams = nullptr;
  bool isTween = true;
  int displayIndex = 0;
  kite::BlendFunc blendFunc = kite::BlendFunc::ALPHA_NON_PREMULTIPLIED;
  std::string eventName;
  std::string movementName;
  std::string soundName;
  std::string soundEffectName;
};

// The key-frame track of one bone in one movement.
class MovementBoneData : public kite::Ref {
 public:
  static MovementBoneData* create();
  virtual bool init() { return true; }

  void addFrameData(FrameData* frameData);
  // The frame at that index, or null (with a log line) outside the list.
  FrameData* getFrameData(int index);

  float delay = 0.0f;
  float scale = 1.0f;
  float duration = 0.0f;
  std::string name;
  kite::Vector<FrameData*> frameDatas;
};

class MovementData : public kite::Ref {
 public:
  static MovementData* create();

  void addMovementBoneData(MovementBoneData* movementBoneData);
  MovementBoneData* getMovementBoneData(const std::string& boneName);

  std::string name;
  int duration = 0;
  float scale = 1.0f;
  int durationTo = 0;
  int durationTween = 0;
  bool loop = true;
  int tweenEasing = 0;
  kite::Map<std::string, MovementBoneData*> movementBoneDatas;
};

class AnimationData : public kite::Ref {
 public:
  static AnimationData* create();

  // Stores the movement under its name and appends the name, also when it is there already.
  void addMovement(MovementData* movementData);
  MovementData* getMovement(const std::string& movementName);
  ssize_t getMovementCount();

  std::string name;
  kite::Map<std::string, MovementData*> movementDatas;
  std::vector<std::string> movementNames;
};

// One collision polygon.
class ContourData : public kite::Ref {
 public:
  static ContourData* create();
  virtual bool init() { return true; }
  virtual void addVertex(const kite::Point& vertex);

  std::vector<kite::Point> vertices;
};

// One image of a sprite sheet as the armature sees it.
class TextureData : public kite::Ref {
 public:
  static TextureData* create();
  virtual bool init() { return true; }

  void addContourData(ContourData* contourData);
  // The contour at that index, or null (with a log line) outside the list.
  ContourData* getContourData(int index);

  float height = 0.0f;
  float width = 0.0f;
  float pivotX = 0.5f;
  float pivotY = 0.5f;
  std::string name;
  kite::Vector<ContourData*> contourDatas;
};

}  // namespace studio
