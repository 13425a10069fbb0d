/*
 * Builds and drives a skeletal armature. init asks ArmatureDataManager for the armature and
 * animation data of a name, createBone makes each bone together with its parents, and frame 0 of
 * the first movement seeds each bone's tween data and display. Each update first lets the active
 * animation advance the tweens, then updates the top bones. draw hands each bone's skin or display
 * node straight to the renderer instead of visiting the children. _boneDic holds every bone by
 * name and _topBoneList the roots; _animation is owned, while _activeAnimation may point at a
 * retained substitute.
 */
#include "kite/editor-data/Armature.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "kite/2d/DrawPrimitives.h"
#include "kite/base/Log.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/BatchNode.h"
#include "kite/editor-data/Bone.h"
#include "kite/editor-data/ColliderDetector.h"
#include "kite/editor-data/DisplayManager.h"
#include "kite/editor-data/Skin.h"
#include "kite/editor-data/Tween.h"
#include "kite/math/AffineTransform.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/ShaderCache.h"

namespace studio {

Armature* Armature::create() {
  auto* armature = new Armature();
  return kite::autoreleasedOrNull(armature, armature->init());
}

Armature* Armature::create(const std::string& name) {
  auto* armature = new Armature();
  return kite::autoreleasedOrNull(armature, armature->init(name));
}

Armature* Armature::create(const std::string& name, Bone* parentBone) {
  auto* armature = new Armature();
  return kite::autoreleasedOrNull(armature, armature->init(name, parentBone));
}

Armature::~Armature() {
  // The animation's tween list points at the bones' tweens: it goes first.
  setAnimation(nullptr);
  _animation.reset();
  _activeAnimation = nullptr;
  // A bone may be held elsewhere after this armature goes; only bones still linked to this
  // armature are unlinked.
  for (const auto& [name, bone] : _boneDic) {
    if (bone->getArmature() == this) bone->setArmature(nullptr);
  }
  _boneDic.clear();
  _topBoneList.clear();
  if (_armatureData != nullptr) _armatureData->release();
}

void Armature::setArmatureData(ArmatureData* data) {
  // Retaining before releasing keeps data held only here alive when it is set again.
  if (data == _armatureData) return;
  if (data != nullptr) data->retain();
  if (_armatureData != nullptr) _armatureData->release();
  _armatureData = data;
}

bool Armature::init() { return init(""); }

bool Armature::init(const std::string& name, Bone* parentBone) {
  _parentBone = parentBone;
  return init(name);
}

bool Armature::init(const std::string& name) {
  removeAllChildren();

  // Any substituted animation is dropped first, so only the owned animation is destroyed by the
  // reset and _activeAnimation is repointed to the new one right after.
  setAnimation(nullptr);
  _animation.reset();
  _animation.reset(new ArmatureAnimation());
  _animation->init(this);
  _activeAnimation = _animation.get();

  // As in the destructor, bones from an earlier init are unlinked before the dictionary is
  // emptied.
  for (const auto& [boneName, bone] : _boneDic) {
    if (bone->getArmature() == this) bone->setArmature(nullptr);
  }
  _boneDic.clear();
  _topBoneList.clear();
  _blendFunc = {0x0302, 0x0303};
  _name = name;
  ArmatureDataManager* manager = ArmatureDataManager::getInstance();

  if (!_name.empty()) {
    AnimationData* animationData = manager->getAnimationData(_name);
    // Missing animation data is only logged; the animation is given null and construction goes on.
    if (animationData == nullptr)
      kite::log("armature: no animation data \"%s\"", kite::loggedText(_name).c_str());
    _animation->setAnimationData(animationData);
    setArmatureData(manager->getArmatureData(_name));
    if (_armatureData == nullptr) {
      kite::log("armature: no armature data \"%s\"", kite::loggedText(_name).c_str());
    } else {
      // The descriptions are read from a copy: creating a display may load more data.
      std::vector<std::string> boneNames;
      for (const auto& [boneName, boneData] : _armatureData->boneDatas)
        boneNames.push_back(boneName);
      MovementData* firstMovement = nullptr;
      // The first listed movement supplies the starting pose for every bone it has a track for.
      if (animationData != nullptr && !animationData->movementNames.empty()) {
        firstMovement = animationData->getMovement(animationData->movementNames.front());
      }
      for (const std::string& boneName : boneNames) {
        Bone* bone = createBone(boneName);
        // A bone with no track in that movement keeps the display index createBone gave it.
        if (bone == nullptr || firstMovement == nullptr) continue;
        MovementBoneData* track = firstMovement->getMovementBoneData(boneName);
        if (track == nullptr || track->frameDatas.empty()) continue;
        FrameData* first = track->frameDatas.at(0);
        // The tween data takes frame 0's values, and the bone shows the display that frame names.
        bone->getTweenData()->copy(first);
        bone->changeDisplayWithIndex(first->displayIndex, false);
      }
    }
    // update(0) applies that pose, so the bounding box measured by updateOffsetPoint matches it.
    update(0);
    updateOffsetPoint();
  } else {
    _name = "new_armature";
    // setArmatureData retains the new data; the same data is then registered under the fixed name
    // together with empty animation data.
    setArmatureData(ArmatureData::create());
    _armatureData->name = _name;
    AnimationData* animationData = AnimationData::create();
    animationData->name = _name;
    manager->addArmatureData(_name, _armatureData);
    manager->addAnimationData(_name, animationData);
    _animation->setAnimationData(animationData);
  }

  setShaderProgram(kite::ShaderCache::getInstance()->getProgram(
      kite::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
  setCascadeOpacityEnabled(true);
  setCascadeColorEnabled(true);
  return true;
}

Bone* Armature::createBone(const std::string& boneName) {
  // A bone that already exists is returned, which also stops the recursion at parents made
  // earlier.
  if (Bone* existing = getBone(boneName)) return existing;
  BoneData* boneData = _armatureData != nullptr ? _armatureData->getBoneData(boneName) : nullptr;
  if (boneData == nullptr) {
    kite::log("armature: \"%s\" has no bone \"%s\"", kite::loggedText(_name).c_str(),
              kite::loggedText(boneName).c_str());
    return nullptr;
  }
  // _bonesInCreation holds the chain of bones whose parents are being made. Example: A's parent is
  // B and B's parent is A; createBone(A) pushes A, createBone(B) pushes B, and the inner
  // createBone(A) finds A in the chain, logs and returns null, so B becomes a top bone and A is
  // created under B.
  if (std::find(_bonesInCreation.begin(), _bonesInCreation.end(), boneName) !=
      _bonesInCreation.end()) {
    kite::log("armature: the parents of bone \"%s\" of \"%s\" form a loop",
              kite::loggedText(boneName).c_str(), kite::loggedText(_name).c_str());
    return nullptr;
  }
  // Keeps the description while its parents are made.
  boneData->retain();
  Bone* parent = nullptr;
  if (!boneData->parentName.empty()) {
    _bonesInCreation.push_back(boneName);
    parent = createBone(boneData->parentName);
    _bonesInCreation.pop_back();
    // A missing parent is only logged; addBone then gets an empty parent name and the bone becomes
    // a top bone.
    if (parent == nullptr) {
      kite::log("armature: bone \"%s\" of \"%s\" has no parent \"%s\"",
                kite::loggedText(boneName).c_str(), kite::loggedText(_name).c_str(),
                kite::loggedText(boneData->parentName).c_str());
    }
  }
  Bone* bone = Bone::create(boneName);
  addBone(bone, parent != nullptr ? parent->getName() : std::string());
  bone->setBoneData(boneData);
  // The bone starts with display index -1 until a movement frame picks one, as init does.
  bone->getDisplayManager()->changeDisplayWithIndex(-1, false);
  boneData->release();
  return bone;
}

Bone* Armature::asBone(kite::Node* child) {
  if (child == nullptr) return nullptr;
  // Nearly every child is a plain bone: its exact type is checked before the full cast.
  if (typeid(*child) == typeid(Bone)) return static_cast<Bone*>(child);
  return dynamic_cast<Bone*>(child);
}

bool Armature::isBoneInSubtree(Bone* bone, Bone* root) {
  for (Bone* walk = bone; walk != nullptr; walk = walk->getParentBone()) {
    if (walk == root) return true;
  }
  return false;
}

void Armature::addBone(Bone* bone, const std::string& parentName) {
  if (bone == nullptr) return;
  // With no parent name, or no bone found for it, the bone goes to the top list.
  Bone* parent = parentName.empty() ? nullptr : _boneDic.at(parentName);
  // A parent lying inside the bone's own subtree would close a loop, so in that case the bone
  // becomes a top bone instead.
  if (parent != nullptr && !isBoneInSubtree(parent, bone)) {
    parent->addChildBone(bone);
  } else if (!_topBoneList.contains(bone)) {
    _topBoneList.pushBack(bone);
  }
  bone->setArmature(this);
  _boneDic.insert(bone->getName(), bone);
  // Only a bone not yet in the node tree becomes a child node of the armature.
  if (bone->getParent() == nullptr) addChild(bone);
}

Bone* Armature::getBone(const std::string& name) const { return _boneDic.at(name); }

void Armature::removeBone(Bone* bone, bool recursion) {
  if (bone == nullptr) return;
  // Held across the removals below, which drop the containers' references to the bone.
  bone->retain();
  // The tween leaves both the owned and any substituted animation, so neither updates it after the
  // bone is gone.
  _animation->removeTween(bone->getTween());
  if (_activeAnimation != _animation.get() && _activeAnimation != nullptr) {
    _activeAnimation->removeTween(bone->getTween());
  }
  bone->setArmature(nullptr);
  bone->removeFromParent(recursion);
  _topBoneList.eraseObject(bone);
  // The entry is erased only if it maps to this very bone, so another bone of the same name stays.
  if (_boneDic.at(bone->getName()) == bone) _boneDic.erase(bone->getName());
  removeChild(bone, true);
  bone->release();
}

void Armature::changeBoneParent(Bone* bone, const std::string& parentName) {
  if (bone == nullptr) return;
  if (Bone* oldParent = bone->getParentBone()) {
    oldParent->removeChildBone(bone, false);
    bone->setParentBone(nullptr);
  }
  if (parentName.empty()) return;
  Bone* parent = _boneDic.at(parentName);
  // The same loop guard as addBone; a bone that gets a parent leaves the top list.
  if (parent != nullptr && !isBoneInSubtree(parent, bone)) {
    parent->addChildBone(bone);
    _topBoneList.eraseObject(bone);
  } else if (!_topBoneList.contains(bone)) {
    _topBoneList.pushBack(bone);
  }
}

void Armature::setAnimation(ArmatureAnimation* animation) {
  // The owned animation is never retained or released here; null reverts to it. Example: setting a
  // substitute retains it, and setting null then releases the substitute and makes the owned one
  // active again.
  if (animation == _activeAnimation) return;
  ArmatureAnimation* own = _animation.get();
  if (animation != nullptr && animation != own) animation->retain();
  if (_activeAnimation != nullptr && _activeAnimation != own) _activeAnimation->release();
  _activeAnimation = animation != nullptr ? animation : own;
}

void Armature::setParentBone(Bone* parentBone) {
  _parentBone = parentBone;
  // Each bone is set to this armature again so that it takes the new parent link.
  for (const auto& [name, bone] : _boneDic) bone->setArmature(this);
}

void Armature::setAnchorPoint(const kite::Point& point) {
  if (point.equals(_anchorPoint)) return;
  _anchorPoint = point;
  // Example: content 100×50, anchor (0.5, 0.5) and offset (20, 10) give (30, 15) here and (50, 25)
  // as the real anchor.
  _anchorPointInPoints = kite::Point(_contentSize.width * point.x - _offsetPoint.x,
                                     _contentSize.height * point.y - _offsetPoint.y);
  _realAnchorPointInPoints =
      kite::Point(_contentSize.width * point.x, _contentSize.height * point.y);
  _transformDirty = _inverseDirty = _transformUpdated = true;
}

void Armature::onEnter() {
  kite::Node::onEnter();
  // The update is scheduled only while the armature is in a running scene.
  scheduleUpdate();
}

void Armature::onExit() {
  kite::Node::onExit();
  unscheduleUpdate();
}

void Armature::update(float dt) {
  // A listener may remove this armature from the scene in the middle of the frame.
  retain();
  // Asking for every bone's frame data first lets the memory fetches of all bones overlap,
  // instead of each bone waiting for its own in turn.
  for (kite::Node* child : _children) {
    if (Bone* bone = asBone(child)) bone->prefetchUpdateData();
  }
  if (_activeAnimation != nullptr) _activeAnimation->update(dt);
  // Indexed with the size read on each pass, so a list changed during the walk is not read past
  // its end.
  for (ssize_t i = 0; i < _topBoneList.size(); ++i) _topBoneList.at(i)->update(dt);
  // Cleared after the bones have used it; getNodeToParentTransform sets it again when the node
  // transform is dirty.
  _armatureTransformDirty = false;
  release();
}

const kmMat4& Armature::getNodeToParentTransform() const {
  // The flag is mutable because this getter is const.
  if (_transformDirty) _armatureTransformDirty = true;
  return kite::Node::getNodeToParentTransform();
}

void Armature::visit(kite::Renderer* renderer, const kmMat4& parentTransform,
                     bool parentTransformUpdated) {
  if (!_visible) return;
  // The model-view matrix is recomputed only when the parent or this node moved, and draw gets the
  // same flag.
  const bool dirty = parentTransformUpdated || _transformUpdated;
  if (dirty) _modelViewTransform = transform(parentTransform);
  _transformUpdated = false;

  // The matrix stack is pushed and popped around draw, so it is left unchanged by visit.
  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);
  // Sorting here makes draw go through bones and displays in z order.
  sortAllChildren();
  draw(renderer, _modelViewTransform, dirty);
  kmGLPopMatrix();
}

void Armature::draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  for (kite::Node* child : _children) {
    if (Bone* bone = asBone(child)) bone->prefetchDrawData();
  }
  for (kite::Node* child : _children) {
    Bone* bone = asBone(child);
    // A child that is not a bone is visited as an ordinary node.
    if (bone == nullptr) {
      child->visit(renderer, transform, transformUpdated);
      continue;
    }
    if (Skin* skin = bone->getDisplaySkin()) {
      skin->updateTransform();
      // The bone's blend function is copied only when the bone marks it dirty.
      if (bone->isBlendDirty()) skin->setBlendFunc(bone->getBlendFunc());
      skin->draw(renderer, transform, transformUpdated);
      continue;
    }
    const DisplayManager* displays = bone->getDisplayManager();
    kite::Node* node = displays->getDisplayRenderNode();
    if (node == nullptr) continue;
    switch (displays->getDisplayRenderNodeType()) {
      case CS_DISPLAY_SPRITE:
        // A sprite display whose node is not a skin draws nothing.
        break;
      case CS_DISPLAY_ARMATURE:
        // A child armature is drawn under this armature's transform through draw, not through its
        // own visit.
        node->draw(renderer, transform, transformUpdated);
        break;
      default:
        node->visit(renderer, transform, transformUpdated);
        break;
    }
  }
}

kite::Rect Armature::getBoundingBox() const {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  kite::Rect box(0, 0, 0, 0);
  for (kite::Node* child : _children) {
    Bone* bone = asBone(child);
    if (bone == nullptr) continue;
    const kite::Rect r = bone->getDisplayManager()->getBoundingBox();
    // The first bone's box starts the union; with no bones the result is a zero rectangle at the
    // origin. Example: boxes (0,0,10,10) and (5,-5,10,10) give (0,-5,15,20).
    if (first) {
      minX = r.getMinX();
      minY = r.getMinY();
      maxX = r.getMaxX();
      maxY = r.getMaxY();
      first = false;
    } else {
      minX = std::min(minX, r.getMinX());
      minY = std::min(minY, r.getMinY());
      maxX = std::max(maxX, r.getMaxX());
      maxY = std::max(maxY, r.getMaxY());
    }
    box.setRect(minX, minY, maxX - minX, maxY - minY);
  }
  // The union is in the armature's space and is returned in the parent's space.
  return kite::RectApplyTransform(box, getNodeToParentTransform());
}

void Armature::updateOffsetPoint() {
  const kite::Rect box = getBoundingBox();
  setContentSize(box.size);
  // Example: a box at (-20,-10) sized 100×50 gives offset (20,10) and anchor (0.2,0.2); a zero
  // width or height leaves the anchor as it was.
  _offsetPoint = kite::Point(-box.origin.x, -box.origin.y);
  if (box.size.width != 0 && box.size.height != 0) {
    setAnchorPoint(kite::Point(_offsetPoint.x / box.size.width, _offsetPoint.y / box.size.height));
  }
}

Bone* Armature::getBoneAtPoint(float x, float y) const {
  // Walked from the last child back, so the bone drawn on top wins.
  for (ssize_t i = _children.size() - 1; i >= 0; --i) {
    Bone* bone = asBone(_children.at(i));
    if (bone != nullptr && bone->getDisplayManager()->containPoint(x, y)) return bone;
  }
  return nullptr;
}

void Armature::drawContour() {
  for (const auto& [name, bone] : _boneDic) {
    ColliderDetector* detector = bone->getColliderDetector();
    if (detector == nullptr) continue;
    for (ColliderBody* body : detector->getColliderBodyList()) {
      const std::vector<kite::Point>& vertices = body->getCalculatedVertexList();
      // Bodies with no computed vertices are skipped, since there is nothing to draw.
      if (vertices.empty()) continue;
      kite::DrawPrimitives::drawPoly(vertices.data(), static_cast<unsigned int>(vertices.size()),
                                     true);
    }
  }
}

}  // namespace studio
