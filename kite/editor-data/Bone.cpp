/*
 * Computes each bone's pose every frame and keeps the bone tree and the bone's display in step.
 * update folds the parent's dirty flag in and builds world info from the tween data plus the
 * bone's own node pose. It composes that with the parent bone's transform (or, in a nested
 * armature, the transform of the owning bone) and turns it into a matrix. It then updates the
 * display and after that the child bones, so a parent's matrix is ready before any child reads it.
 * The tween, tween data, world info and display manager are held by unique pointers; the
 * description and the child armature are held by reference counts.
 */
#include "kite/editor-data/Bone.h"

#include <cstdint>

#include "kite/base/Prefetch.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/DisplayFactory.h"
#include "kite/editor-data/DisplayManager.h"
#include "kite/editor-data/Skin.h"
#include "kite/editor-data/TransformHelp.h"
#include "kite/editor-data/Tween.h"

namespace studio {

Bone* Bone::create() {
  auto* bone = new Bone();
  return kite::autoreleasedOrNull(bone, bone->init());
}

Bone* Bone::create(const std::string& name) {
  auto* bone = new Bone();
  return kite::autoreleasedOrNull(bone, bone->init(name));
}

Bone::~Bone() {
  // The display manager goes first: its displays may still point back at this bone.
  _displayManager.reset();
  _tween.reset();
  _tweenData.reset();
  _worldInfo.reset();
  // Both hold references taken by init or setBoneData and by setChildArmature.
  if (_boneData != nullptr) _boneData->release();
  if (_childArmature != nullptr) _childArmature->release();
  // Child bones are the armature's node children: this bone only lets go of them.
  for (kite::Node* child : _children) {
    auto* bone = static_cast<Bone*>(child);
    // A child already moved under another parent keeps that parent.
    if (bone->_parentBone == this) bone->_parentBone = nullptr;
  }
  _children.clear();
}

bool Bone::init() { return init(""); }

bool Bone::init(const std::string& name) {
  _name = name;
  kmMat4Identity(&_worldTransform);
  _tweenData = std::make_unique<FrameData>();
  _tween.reset();
  auto* tween = new Tween();
  _tween.reset(tween);
  tween->init(this);
  _displayManager.reset();
  auto* displays = new DisplayManager();
  _displayManager.reset(displays);
  displays->_owner = this;
  displays->init(this);
  _worldInfo = std::make_unique<BaseData>();
  // A re-initialised bone drops its previous description and gets a fresh, empty one until
  // setBoneData supplies another.
  if (_boneData != nullptr) _boneData->release();
  _boneData = new BoneData();
  return true;
}

void Bone::setBoneData(BoneData* boneData) {
  // Null is ignored and leaves the current description in place.
  if (boneData == nullptr) return;
  if (boneData != _boneData) {
    // Only a different object is retained, so passing the current description again adds no
    // reference.
    boneData->retain();
    if (_boneData != nullptr) _boneData->release();
    _boneData = boneData;
  }
  _name = _boneData->name;
  _localZOrder = _boneData->zOrder;
  // The display list is rebuilt on every call, even with the same description.
  _displayManager->initDisplayList(boneData);
}

void Bone::setArmature(Armature* armature) {
  _armature = armature;
  if (_armature != nullptr) {
    _tween->setAnimation(_armature->getAnimation());
    // Without armature data the version is 0, which turns off the 0.3 paths in update and
    // updateZOrder.
    _dataVersion =
        _armature->getArmatureData() != nullptr ? _armature->getArmatureData()->dataVersion : 0.0f;
    _armatureParentBone = _armature->getParentBone();
  } else {
    _armatureParentBone = nullptr;
    // The animation goes with the armature; a tween must not keep reporting to it.
    _tween->setAnimation(nullptr);
  }
}

void Bone::setChildArmature(Armature* childArmature) {
  if (_childArmature == childArmature) return;
  // The outgoing child armature loses its parent bone before it is released.
  if (childArmature == nullptr && _childArmature != nullptr) _childArmature->setParentBone(nullptr);
  if (childArmature != nullptr) childArmature->retain();
  if (_childArmature != nullptr) _childArmature->release();
  _childArmature = childArmature;
}

// Only the parent's 2×2 linear part (m[0], m[1], m[4], m[5]) is used, and the translation comes
// from the parent's world info. Example: local (10, 0) under a parent rotated 90° (m[0]=0, m[1]=1,
// m[4]=-1, m[5]=0) at (5, 5) becomes (5, 15). Scales multiply and skews add.
void Bone::applyParentTransform(Bone* parent) {
  const float x = _worldInfo->x;
  const float y = _worldInfo->y;
  const float* m = parent->_worldTransform.mat;
  const BaseData& parentInfo = *parent->_worldInfo;
  _worldInfo->x = x * m[0] + y * m[4] + parentInfo.x;
  _worldInfo->y = x * m[1] + y * m[5] + parentInfo.y;
  _worldInfo->scaleX = _worldInfo->scaleX * parentInfo.scaleX;
  _worldInfo->scaleY = _worldInfo->scaleY * parentInfo.scaleY;
  _worldInfo->skewX = _worldInfo->skewX + parentInfo.skewX;
  _worldInfo->skewY = _worldInfo->skewY + parentInfo.skewY;
}

void Bone::update(float delta) {
  if (_parentBone != nullptr) {
    // A dirty parent makes this bone dirty too; the parent's flag is still set because update
    // clears it only after its children have run.
    _boneTransformDirty = _boneTransformDirty || _parentBone->isTransformDirty();
  }
  // A bone of a nested armature also follows the dirty flag of the bone that holds its armature.
  if (!_boneTransformDirty && _armatureParentBone != nullptr) {
    _boneTransformDirty = _armatureParentBone->isTransformDirty();
  }

  if (_boneTransformDirty) {
    // For data of version 0.3 or more, the description is concatenated into the tween data first.
    if (_dataVersion >= 0.3f) {
      TransformHelp::nodeConcat(*_tweenData, *_boneData);
      _tweenData->scaleX -= 1;
      _tweenData->scaleY -= 1;
    }
    // The copy brings over the fields not overwritten below, and position, scale and skew then add
    // the bone's own node pose. Example: tween x 4 with node x 6 gives world x 10, and tween
    // scaleX 2 with node scaleX 0.5 gives 1.
    _worldInfo->copy(_tweenData.get());
    _worldInfo->x = _tweenData->x + _position.x;
    _worldInfo->y = _tweenData->y + _position.y;
    _worldInfo->scaleX = _tweenData->scaleX * _scaleX;
    _worldInfo->scaleY = _tweenData->scaleY * _scaleY;
    _worldInfo->skewX = _tweenData->skewX + _skewX + _rotationX;
    _worldInfo->skewY = _tweenData->skewY + _skewY - _rotationY;

    // The parent bone wins over the owning bone when both exist.
    if (_parentBone != nullptr) {
      applyParentTransform(_parentBone);
    } else if (_armatureParentBone != nullptr) {
      applyParentTransform(_armatureParentBone);
    }
    TransformHelp::nodeToMatrix(*_worldInfo, _worldTransform);
    if (_armatureParentBone != nullptr && _armature != nullptr) {
      // Bone space → nested armature space → the space it is drawn in.
      kmMat4 composed;
      kmMat4Multiply(&composed, &_armature->getNodeToParentTransform(), &_worldTransform);
      _worldTransform = composed;
    }
  }

  // The display also updates when the armature itself moved, even if the bone did not.
  const bool displayDirty =
      _boneTransformDirty || (_armature != nullptr && _armature->getArmatureTransformDirty());
  DisplayFactory::updateDisplay(this, delta, displayDirty);

  // Indexed: a nested armature's listener may edit the bone tree during the walk.
  for (ssize_t i = 0; i < _children.size(); ++i) static_cast<Bone*>(_children.at(i))->update(delta);
  // Cleared last so the child bones, updated above, could still see this bone as dirty.
  _boneTransformDirty = false;
}

void Bone::prefetchUpdateData() const {
  // The node fields of the pose, the child list and the bone's own per-frame fields.
  kite::prefetchBytes(this, static_cast<size_t>(reinterpret_cast<const char*>(&_skewY + 1) -
                                                reinterpret_cast<const char*>(this)));
  kite::prefetchBytes(&_children, sizeof(_children));
  kite::prefetchBytes(&_boneData, static_cast<size_t>(reinterpret_cast<const char*>(&_name) -
                                                      reinterpret_cast<const char*>(&_boneData)));
  kite::prefetchBytes(_tween.get(), sizeof(Tween));
  kite::prefetchBytes(_tweenData.get(), sizeof(BaseData));
  kite::prefetchBytes(_worldInfo.get(), sizeof(BaseData));
  prefetchDrawData();
}

void Bone::prefetchDrawData() const {
  if (_displaySkin != nullptr) kite::prefetchBytes(_displaySkin, sizeof(Skin));
}

void Bone::updateDisplayedColor(const kite::Color3B& parentColor) {
  // The bone's own colour is reset to white each time, so a colour set directly on the bone is
  // discarded here.
  _realColor = kite::Color3B::WHITE;
  kite::Node::updateDisplayedColor(parentColor);
}

void Bone::updateDisplayedOpacity(uint8_t parentOpacity) {
  // Likewise, an opacity set directly on the bone is replaced by 255 before the base computation.
  _realOpacity = 255;
  kite::Node::updateDisplayedOpacity(parentOpacity);
}

void Bone::updateColor() {
  kite::Node* display =
      _displayManager != nullptr ? _displayManager->getDisplayRenderNode() : nullptr;
  // A bone with no render node has nothing to colour.
  if (display == nullptr) return;
  // Tween colours come from files unchecked: the product is taken wide, then kept to 8 bits.
  auto channel = [](int displayed, int tween) {
    // Example: displayed 200 with tween 128 gives 25600 / 255 = 100.
    return static_cast<uint8_t>(static_cast<int64_t>(displayed) * tween / 255);
  };
  display->setColor(kite::Color3B(channel(_displayedColor.r, _tweenData->r),
                                  channel(_displayedColor.g, _tweenData->g),
                                  channel(_displayedColor.b, _tweenData->b)));
  display->setOpacity(channel(_displayedOpacity, _tweenData->a));
}

void Bone::updateZOrder() {
  int zOrder = _tweenData->zOrder;
  // Example: tween z order 2 and description z order 5 give 7 for data of version 0.3 or more, and
  // 2 otherwise.
  if (_dataVersion >= 0.3f && _boneData != nullptr) zOrder += _boneData->zOrder;
  setLocalZOrder(zOrder);
}

void Bone::setLocalZOrder(int zOrder) {
  if (_localZOrder != zOrder) kite::Node::setLocalZOrder(zOrder);
}

void Bone::addChildBone(Bone* child) {
  // Null and the bone itself are ignored, and a bone already listed is not added twice.
  if (child == nullptr || child == this) return;
  if (_children.empty()) _children.reserve(4);
  if (!_children.contains(child)) {
    _children.pushBack(child);
    child->setParentBone(this);
  }
}

void Bone::removeChildBone(Bone* bone, bool recursion) {
  if (bone == nullptr || !_children.contains(bone)) return;
  if (recursion) {
    // The grandchildren are walked from a copy because each recursive call erases from the list
    // being walked; the subtree is detached depth first, before this bone.
    const kite::Vector<kite::Node*> grandchildren = bone->_children;
    for (kite::Node* child : grandchildren) bone->removeChildBone(static_cast<Bone*>(child), true);
  }
  bone->setParentBone(nullptr);
  bone->getDisplayManager()->setCurrentDecorativeDisplay(nullptr);
  _children.eraseObject(bone);
}

void Bone::removeFromParent(bool recursion) {
  // A bone without a parent bone stays where it is.
  if (_parentBone != nullptr) _parentBone->removeChildBone(this, recursion);
}

void Bone::setBlendFunc(const kite::BlendFunc& blendFunc) {
  // Only the source and destination factors are compared.
  if (_blendFunc.src != blendFunc.src || _blendFunc.dst != blendFunc.dst) {
    _blendFunc = blendFunc;
    _blendDirty = true;
  }
}

kmMat4 Bone::getNodeToWorldTransform() const {
  // Without an armature, the armature-space transform is returned as it is.
  if (_armature == nullptr) return _worldTransform;
  const kmMat4 armatureToWorld = _armature->getNodeToWorldTransform();
  kmMat4 result;
  kmMat4Multiply(&result, &armatureToWorld, &_worldTransform);
  return result;
}

ColliderDetector* Bone::getColliderDetector() const {
  DecorativeDisplay* deco = _displayManager->getCurrentDecorativeDisplay();
  // Null when no decorative display is shown.
  return deco != nullptr ? deco->getColliderDetector() : nullptr;
}

void Bone::addDisplay(DisplayData* displayData, int index) {
  _displayManager->addDisplay(displayData, index);
}

void Bone::addDisplay(kite::Node* display, int index) {
  _displayManager->addDisplay(display, index);
}

void Bone::removeDisplay(int index) { _displayManager->removeDisplay(index); }

void Bone::changeDisplayWithIndex(int index, bool force) {
  _displayManager->changeDisplayWithIndex(index, force);
}

void Bone::changeDisplayWithName(const std::string& name, bool force) {
  _displayManager->changeDisplayWithName(name, force);
}

kite::Node* Bone::getDisplayRenderNode() { return _displayManager->getDisplayRenderNode(); }

int Bone::getDisplayRenderNodeType() { return _displayManager->getDisplayRenderNodeType(); }

}  // namespace studio
