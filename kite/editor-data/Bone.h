#pragma once

#include <memory>
#include <string>

#include "kite/2d/Node.h"
#include "kite/editor-data/ArmatureDatas.h"
#include "kite/math/BlendFunc.h"

namespace studio {

class Armature;
class ColliderDetector;
class DisplayManager;
class Skin;
class Tween;

// One bone of an armature. Each frame it turns its animated pose (the tween data its tween
// writes) and its description into a transform in armature space, composed with its parent
// bone's, and hands it to the display it shows. It is a node child of its armature (which
// sorts and draws the bones) but is never visited itself; its child bones are listed as its
// node children without being scene-graph children.
// Owns its tween, tween data, world info and display manager outright; retains its
// description and its child armature; the armature and the parent bones are borrowed.
// Main thread only.
class Bone : public kite::Node {
 public:
  static Bone* create();
  static Bone* create(const std::string& name);
  ~Bone() override;

  bool init() override;
  virtual bool init(const std::string& name);

  // Adds an unretained child bone once, as the child's parent bone.
  void addChildBone(Bone* child);
  Bone* getParentBone() const { return _parentBone; }
  void setParentBone(Bone* parent) { _parentBone = parent; }
  // Detaches the bone (and with `recursion` its subtree), hiding its display.
  void removeChildBone(Bone* bone, bool recursion);
  void removeFromParent(bool recursion);
  using kite::Node::removeFromParent;

  // Moves the bone and its display to the pose of this frame, then its child bones.
  void update(float delta) override;
  void updateDisplayedColor(const kite::Color3B& parentColor) override;
  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  // The display takes displayed colour × tween colour and displayed opacity × tween alpha.
  void updateColor() override;
  // The tween data's z order (plus the description's for data of version 0.3 or more).
  void updateZOrder();
  void setLocalZOrder(int zOrder) override;

  // --- Displays (forwarded to the display manager) ---
  void addDisplay(DisplayData* displayData, int index);
  void addDisplay(kite::Node* display, int index);
  void removeDisplay(int index);
  void changeDisplayWithIndex(int index, bool force);
  void changeDisplayWithName(const std::string& name, bool force);
  kite::Node* getDisplayRenderNode();
  int getDisplayRenderNodeType();
  // The display shown by the bone's own display manager when it is a sprite skin, else null.
  Skin* getDisplaySkin() const { return _displaySkin; }
  virtual DisplayManager* getDisplayManager() const { return _displayManager.get(); }
  // Of the shown display, or null.
  virtual ColliderDetector* getColliderDetector() const;

  virtual void setTransformDirty(bool dirty) { _boneTransformDirty = dirty; }
  virtual bool isTransformDirty() const { return _boneTransformDirty; }
  virtual kmMat4 getNodeToArmatureTransform() const { return _worldTransform; }
  // The armature's node-to-world transform after the bone's transform in armature space.
  kmMat4 getNodeToWorldTransform() const override;

  // Retains the description, takes its name and z order and rebuilds the display list.
  virtual void setBoneData(BoneData* boneData);
  virtual BoneData* getBoneData() const { return _boneData; }
  virtual void setArmature(Armature* armature);
  virtual Armature* getArmature() const { return _armature; }
  virtual void setChildArmature(Armature* childArmature);
  virtual Armature* getChildArmature() const { return _childArmature; }

  virtual void setIgnoreMovementBoneData(bool ignore) { _ignoreMovementBoneData = ignore; }
  virtual bool isIgnoreMovementBoneData() const { return _ignoreMovementBoneData; }
  virtual bool getIgnoreMovementBoneData() const { return isIgnoreMovementBoneData(); }
  // Blend dirty is set only when the function changes.
  virtual void setBlendFunc(const kite::BlendFunc& blendFunc);
  virtual kite::BlendFunc getBlendFunc() const { return _blendFunc; }
  virtual void setBlendDirty(bool dirty) { _blendDirty = dirty; }
  virtual bool isBlendDirty() const { return _blendDirty; }

  Tween* getTween() const { return _tween.get(); }
  virtual FrameData* getTweenData() const { return _tweenData.get(); }
  virtual BaseData* getWorldInfo() const { return _worldInfo.get(); }
  virtual void setName(const std::string& name) { _name = name; }
  virtual std::string getName() const { return _name; }

 protected:
  Bone() = default;

 private:
  friend class Armature;
  friend class DisplayManager;
  // Start fetching what the armature's update (and draw) will read of this bone, its tween,
  // its records and its skin, so that the fetches of many bones run at once.
  void prefetchUpdateData() const;
  void prefetchDrawData() const;
  // Kept by the bone's own display manager whenever its shown display changes.
  void setDisplaySkin(Skin* skin) { _displaySkin = skin; }
  // Composes the world info with a parent pose: its world transform and world info.
  void applyParentTransform(Bone* parent);

  BoneData* _boneData = nullptr;
  Armature* _armature = nullptr;
  Armature* _childArmature = nullptr;
  std::unique_ptr<DisplayManager> _displayManager;
  Skin* _displaySkin = nullptr;
  bool _ignoreMovementBoneData = false;
  kite::BlendFunc _blendFunc = kite::BlendFunc::ALPHA_NON_PREMULTIPLIED;
  bool _blendDirty = false;
  std::unique_ptr<Tween> _tween;
  std::unique_ptr<FrameData> _tweenData;
  Bone* _parentBone = nullptr;
  bool _boneTransformDirty = true;
  kmMat4 _worldTransform{};
  std::unique_ptr<BaseData> _worldInfo;
  Bone* _armatureParentBone = nullptr;
  float _dataVersion = 0.0f;
  // Last: the fields above are read by every frame's update.
  std::string _name;
};

}  // namespace studio
