#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/base/Map.h"
#include "kite/base/Protocols.h"
#include "kite/base/Vector.h"
#include "kite/editor-data/ArmatureDatas.h"
#include "kite/editor-data/Bone.h"
#include "kite/math/BlendFunc.h"

namespace studio {

class ArmatureAnimation;
class BatchNode;

// The skeletal-animation node: a tree of bones built from the armature data registered
// under its name, a movement player, and for every bone the display it shows, drawn at the
// bone's transform in z order. An armature may itself be the display of another armature's
// bone (its parent bone). `create` returns an autoreleased armature; an unknown name, a
// missing parent bone or an empty movement list builds what exists and logs.
// Retains its bones and its armature data; owns its animation outright; the batch node and
// the parent bone are borrowed. Main thread only.
class Armature : public kite::Node, public kite::BlendProtocol {
 public:
  static Armature* create();
  static Armature* create(const std::string& name);
  static Armature* create(const std::string& name, Bone* parentBone);
  ~Armature() override;

  bool init() override;
  // Rebuilds everything; the empty name registers empty data as "new_armature".
  virtual bool init(const std::string& name);
  virtual bool init(const std::string& name, Bone* parentBone);

  // The bone joins the bone named `parentName`, or the top bones when there is none.
  virtual void addBone(Bone* bone, const std::string& parentName);
  virtual Bone* getBone(const std::string& name) const;
  virtual void changeBoneParent(Bone* bone, const std::string& parentName);
  virtual void removeBone(Bone* bone, bool recursion);
  const kite::Map<std::string, Bone*>& getBoneDic() const { return _boneDic; }
  // The bone of that name, created with its ancestors when missing.
  Bone* createBone(const std::string& boneName);
  // The last bone among the children whose sprite display holds the world point, or null.
  Bone* getBoneAtPoint(float x, float y) const;

  void setBlendFunc(const kite::BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const kite::BlendFunc& getBlendFunc() const override { return _blendFunc; }

  // Sizes the armature to its bones' bounding box and anchors it at the box's origin.
  virtual void updateOffsetPoint();
  // Another animation is retained while it stands in for the armature's own.
  virtual void setAnimation(ArmatureAnimation* animation);
  virtual ArmatureAnimation* getAnimation() const { return _activeAnimation; }
  virtual bool getArmatureTransformDirty() const { return _armatureTransformDirty; }
  // Draws every collider body of the shown displays as a closed polygon.
  virtual void drawContour();

  // Retained, so that removing the file's data leaves running armatures intact.
  virtual void setArmatureData(ArmatureData* data);
  virtual ArmatureData* getArmatureData() const { return _armatureData; }
  virtual void setName(const std::string& name) { _name = name; }
  virtual const std::string& getName() const { return _name; }
  // Also lets every bone take the new link.
  virtual void setParentBone(Bone* parentBone);
  virtual Bone* getParentBone() const { return _parentBone; }
  virtual void setVersion(float version) { _version = version; }
  virtual float getVersion() const { return _version; }
  virtual void setBatchNode(BatchNode* batchNode) { _batchNode = batchNode; }
  virtual BatchNode* getBatchNode() const { return _batchNode; }

  void setAnchorPoint(const kite::Point& point) override;
  // The anchor in the content size, without the offset.
  const kite::Point& getAnchorPointInPoints() const override { return _realAnchorPointInPoints; }
  void onEnter() override;
  void onExit() override;
  // Bones and their displays drawn in z order; children are not visited on their own.
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;
  using kite::Node::draw;
  void visit(kite::Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using kite::Node::visit;
  kite::Rect getBoundingBox() const override;
  // Plays the movement, then moves the bones and their displays.
  void update(float dt) override;
  const kmMat4& getNodeToParentTransform() const override;

 private:
  // Whether `bone` is `root` or lies below it.
  static bool isBoneInSubtree(Bone* bone, Bone* root);
  // The child as a bone, or null.
  static Bone* asBone(kite::Node* child);

  ArmatureData* _armatureData = nullptr;
  BatchNode* _batchNode = nullptr;
  std::string _name;
  Bone* _parentBone = nullptr;
  float _version = 0.0f;
  mutable bool _armatureTransformDirty = true;
  kite::Map<std::string, Bone*> _boneDic;
  kite::Vector<Bone*> _topBoneList;
  kite::BlendFunc _blendFunc = kite::BlendFunc::ALPHA_NON_PREMULTIPLIED;
  kite::Point _offsetPoint;
  kite::Point _realAnchorPointInPoints;
  std::unique_ptr<ArmatureAnimation> _animation;
  std::vector<std::string> _bonesInCreation;
  ArmatureAnimation* _activeAnimation = nullptr;
};

}  // namespace studio
