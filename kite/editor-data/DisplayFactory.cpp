/*
 * Turns a bone's display descriptions into nodes and keeps the shown node placed on its bone each
 * frame. addDisplay copies a description into a fresh object of the same kind and hands it to
 * createDisplay, which dispatches on the display type to the sprite, armature or particle builder.
 * The builders store the node they make in the DecorativeDisplay, and the sprite builder also sets
 * the skin's anchor, offset data and collider detector. updateDisplay runs per frame: a sprite
 * skin is refreshed only when the bone is dirty, other kinds are placed by kind, and colliders
 * follow the display only on dirty frames.
 */
#include "kite/editor-data/DisplayFactory.h"

#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/base/Log.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/Bone.h"
#include "kite/editor-data/DisplayManager.h"
#include "kite/editor-data/Skin.h"
#include "kite/editor-data/TransformHelp.h"
#include "kite/math/AffineTransform.h"

namespace studio {

namespace {

// An armature may not show itself, directly or through the armatures that show it.
bool nestsArmatureIn(Bone* bone, const std::string& armatureName) {
  // Climbs from the bone's armature through each armature's parent bone to the outermost armature,
  // and answers true at the first armature with the wanted name. Example: armature A's bone shows
  // armature B, and a bone of B asks to show A. The walk visits B, then A, and matches, so a
  // display can never contain one of its own enclosing armatures. A null bone starts with no
  // armature and answers false.
  for (Armature* armature = bone != nullptr ? bone->getArmature() : nullptr; armature != nullptr;) {
    if (armature->getName() == armatureName) return true;
    Bone* parentBone = armature->getParentBone();
    armature = parentBone != nullptr ? parentBone->getArmature() : nullptr;
  }
  return false;
}

}  // namespace

void DisplayFactory::addDisplay(Bone* bone, DecorativeDisplay* decoDisplay,
                                DisplayData* displayData) {
  // The description is copied into a new object of its own kind, so the decorative display holds
  // its own copy and the caller's description stays untouched. A type with no builder returns
  // before the decorative display is changed.
  DisplayData* copy = nullptr;
  switch (displayData->displayType) {
    case CS_DISPLAY_SPRITE:
      copy = SpriteDisplayData::create();
      break;
    case CS_DISPLAY_ARMATURE:
      copy = ArmatureDisplayData::create();
      break;
    case CS_DISPLAY_PARTICLE:
      copy = ParticleDisplayData::create();
      break;
    default:
      return;
  }
  copy->copy(displayData);
  decoDisplay->setDisplayData(copy);
  createDisplay(bone, decoDisplay);
}

void DisplayFactory::createDisplay(Bone* bone, DecorativeDisplay* decoDisplay) {
  DisplayData* data = decoDisplay->getDisplayData();
  if (data == nullptr) return;
  switch (data->displayType) {
    case CS_DISPLAY_SPRITE:
      createSpriteDisplay(bone, decoDisplay);
      break;
    case CS_DISPLAY_ARMATURE:
      createArmatureDisplay(bone, decoDisplay);
      break;
    case CS_DISPLAY_PARTICLE:
      createParticleDisplay(bone, decoDisplay);
      break;
    default:
      break;
  }
}

void DisplayFactory::createSpriteDisplay(Bone* bone, DecorativeDisplay* decoDisplay) {
  DisplayData* data = decoDisplay->getDisplayData();
  // An empty texture name gives a skin with no frame; otherwise the frame is looked up by the
  // texture name with ".png" appended.
  const std::string textureName = DisplayData::changeDisplayToTexture(data->displayName);
  Skin* skin =
      textureName.empty() ? Skin::create() : Skin::createWithSpriteFrameName(textureName + ".png");
  if (skin == nullptr) {
    kite::log("armature: no sprite frame \"%s.png\" for bone \"%s\"",
              kite::loggedText(textureName).c_str(), kite::loggedText(bone->getName()).c_str());
  }
  // A missing frame still replaces the old display, leaving the entry empty rather than showing
  // the previous node.
  decoDisplay->setDisplay(skin);
  if (skin == nullptr) return;

  skin->setBone(bone);
  initSpriteDisplay(bone, decoDisplay, data->displayName, skin);
  Armature* armature = bone->getArmature();
  if (armature != nullptr) {
    const auto* spriteData = dynamic_cast<SpriteDisplayData*>(data);
    const ArmatureData* armatureData = armature->getArmatureData();
    // Data of version 0.3 or later carries the offset per sprite display, and a non-sprite
    // description gets a default BaseData. Older data, or an armature with no data record, falls
    // back to the bone's own data.
    if (armatureData != nullptr && armatureData->dataVersion >= 0.3f) {
      if (spriteData != nullptr) {
        skin->setSkinData(spriteData->skinData);
      } else {
        skin->setSkinData(BaseData());
      }
    } else {
      skin->setSkinData(*bone->getBoneData());
    }
  }
}

void DisplayFactory::initSpriteDisplay(Bone* bone, DecorativeDisplay* decoDisplay,
                                       const std::string& displayName, Skin* skin) {
  const std::string textureName = DisplayData::changeDisplayToTexture(displayName);
  // Without texture data the skin keeps its current anchor and gets no collider detector. With it,
  // the texture's pivot becomes the anchor and a non-empty contour list becomes a detector for the
  // bone.
  TextureData* textureData = ArmatureDataManager::getInstance()->getTextureData(textureName);
  if (textureData == nullptr) return;
  skin->setAnchorPoint(kite::Point(textureData->pivotX, textureData->pivotY));
  if (!textureData->contourDatas.empty()) {
    ColliderDetector* detector = ColliderDetector::create(bone);
    detector->addContourDataList(textureData->contourDatas);
    decoDisplay->setColliderDetector(detector);
  }
}

void DisplayFactory::createArmatureDisplay(Bone* bone, DecorativeDisplay* decoDisplay) {
  const std::string& name = decoDisplay->getDisplayData()->displayName;
  // A refused nesting logs and leaves the decorative display's current node in place.
  if (nestsArmatureIn(bone, name)) {
    kite::log("armature: \"%s\" cannot show itself as a display of bone \"%s\"",
              kite::loggedText(name).c_str(), kite::loggedText(bone->getName()).c_str());
    return;
  }
  decoDisplay->setDisplay(Armature::create(name, bone));
}

void DisplayFactory::createParticleDisplay(Bone* bone, DecorativeDisplay* decoDisplay) {
  const std::string& file = decoDisplay->getDisplayData()->displayName;
  kite::ParticleSystemQuad* system = kite::ParticleSystemQuad::create(file);
  if (system == nullptr) {
    kite::log("armature: particle display \"%s\" of bone \"%s\" cannot be loaded",
              kite::loggedText(file).c_str(), kite::loggedText(bone->getName()).c_str());
    return;
  }
  // The system is taken out of any parent and cleaned up, then given the armature through
  // setParent rather than addChild.
  system->removeFromParentAndCleanup(true);
  system->cleanup();
  if (bone->getArmature() != nullptr) system->setParent(bone->getArmature());
  decoDisplay->setDisplay(system);
}

void DisplayFactory::updateDisplay(Bone* bone, float dt, bool dirty) {
  Skin* skin = bone->getDisplaySkin();
  if (skin != nullptr) {
    // The common case: a sprite skin, which moves only with its bone.
    if (!dirty) return;
    skin->updateArmatureTransform();
    updateColliders(bone, skin);
    return;
  }
  kite::Node* display = bone->getDisplayRenderNode();
  if (display == nullptr) return;

  // Non-skin nodes are placed by kind on every frame, dirty or not. Particles take only position
  // and scale from the bone's node-to-armature matrix, so rotation and skew are dropped. Nested
  // armatures re-sort their children and advance by dt. A sprite-typed node that is not a skin is
  // left alone, and any other node receives the whole matrix as an additional transform.
  switch (bone->getDisplayRenderNodeType()) {
    case CS_DISPLAY_SPRITE:
      break;
    case CS_DISPLAY_PARTICLE: {
      BaseData pose;
      TransformHelp::matrixToNode(bone->getNodeToArmatureTransform(), pose);
      display->setPosition(pose.x, pose.y);
      display->setScaleX(pose.scaleX);
      display->setScaleY(pose.scaleY);
      display->update(dt);
      break;
    }
    case CS_DISPLAY_ARMATURE:
      display->sortAllChildren();
      display->update(dt);
      break;
    default: {
      const kmMat4 transform = bone->getNodeToArmatureTransform();
      display->setAdditionalTransform(&transform);
      break;
    }
  }

  // Colliders move only on dirty frames, the same rule the skin path keeps.
  if (dirty) updateColliders(bone, display);
}

void DisplayFactory::updateColliders(Bone* bone, kite::Node* display) {
  DecorativeDisplay* deco = bone->getDisplayManager()->getCurrentDecorativeDisplay();
  ColliderDetector* detector = deco != nullptr ? deco->getColliderDetector() : nullptr;
  if (detector == nullptr || bone->getArmature() == nullptr) return;
  // The display's own transform has its translation slots (12 and 13 of the column-major matrix)
  // replaced by where its anchor point lands. The armature's node-to-parent transform is then
  // applied on the left, giving collider coordinates in the armature's parent space. Nothing
  // happens when no decorative display is current, when it has no detector, or when the bone has
  // no armature.
  kmMat4 displayTransform = display->getNodeToParentTransform();
  const kite::Point anchor =
      kite::PointApplyTransform(display->getAnchorPointInPoints(), displayTransform);
  displayTransform.mat[12] = anchor.x;
  displayTransform.mat[13] = anchor.y;
  kmMat4 transform;
  kmMat4Multiply(&transform, &bone->getArmature()->getNodeToParentTransform(), &displayTransform);
  detector->updateTransform(transform);
}

}  // namespace studio
