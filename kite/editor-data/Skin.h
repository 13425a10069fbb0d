#pragma once

#include <string>

#include "kite/2d/Sprite.h"
#include "kite/editor-data/ArmatureDatas.h"

namespace studio {

class Armature;
class Bone;

// The sprite display of a bone. Its transform is not its own node transform but its bone's
// transform in armature space times its own offset (the skin data); the armature draws it
// with the armature's model-view matrix, and it is never a child in the scene graph. The
// bone and the armature are borrowed. Main thread only.
class Skin : public kite::Sprite {
 public:
  static Skin* create();
  static Skin* create(const std::string& fileName);
  // Null when the sprite frame cache has no frame of that name.
  static Skin* createWithSpriteFrameName(const std::string& spriteFrameName);

  bool initWithSpriteFrameName(const std::string& spriteFrameName) override;
  bool initWithFile(const std::string& fileName) override;
  using kite::Sprite::initWithFile;

  // Applies the record as the skin's own transform relative to its bone (radians).
  virtual void setSkinData(const BaseData& skinData);
  virtual const BaseData& getSkinData() const { return _skinData; }
  // Also takes the bone's armature when it has one.
  virtual void setBone(Bone* bone);
  virtual Bone* getBone() const { return _bone; }
  virtual const std::string& getDisplayName() const { return _displayName; }

  // The node transform becomes the bone's transform in armature space × the skin transform.
  void updateArmatureTransform();
  // The quad in armature space (all corners at the origin while invisible).
  void updateTransform() override;
  // Queues the quad with the model-view matrix the armature loaded.
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;
  using kite::Sprite::draw;

  kmMat4 getNodeToWorldTransform() const override;
  kmMat4 getNodeToWorldTransformAR() const;

 protected:
  // The bone and the skin transform first: each frame's update reads them.
  Bone* _bone = nullptr;
  kmMat4 _skinTransform{};
  Armature* _armature = nullptr;
  BaseData _skinData;
  std::string _displayName;
};

}  // namespace studio
