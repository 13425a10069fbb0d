/*
 * Implements the sprite that shows a bone. The skin keeps its own offset from its bone as a matrix
 * built from the skin data. `updateArmatureTransform` multiplies the bone's armature-space
 * transform by that offset and stores the product in the sprite's `_transform`. `updateTransform`
 * turns that matrix into quad vertices, and `draw` queues the quad with the model-view matrix
 * currently loaded, not with the transform the renderer passes. World transforms are the
 * armature's world transform times `_transform`, so they only include the armature once `setBone`
 * has found one.
 */
#include "kite/editor-data/Skin.h"

#include "kite/2d/SpriteFrameCache.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/Bone.h"
#include "kite/math/AffineTransform.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"

namespace studio {

namespace {
// Skin data carries skews in radians while the sprite setters take degrees.
constexpr float kSkinDegreesPerRadian = 57.29578f;
}

Skin* Skin::create() {
  auto* skin = new Skin();
  return kite::autoreleasedOrNull(skin, skin->init());
}

Skin* Skin::create(const std::string& fileName) {
  auto* skin = new Skin();
  return kite::autoreleasedOrNull(skin, skin->initWithFile(fileName));
}

Skin* Skin::createWithSpriteFrameName(const std::string& spriteFrameName) {
  auto* skin = new Skin();
  return kite::autoreleasedOrNull(skin, skin->initWithSpriteFrameName(spriteFrameName));
}

bool Skin::initWithSpriteFrameName(const std::string& spriteFrameName) {
  // The name is stored before the lookup, so it is set even when the frame is missing and init
  // fails.
  _displayName = spriteFrameName;
  kite::SpriteFrameCache* frames = kite::SpriteFrameCache::getInstance();
  if (!frames->hasSpriteFrame(spriteFrameName)) return false;
  return initWithSpriteFrame(frames->getSpriteFrame(spriteFrameName));
}

bool Skin::initWithFile(const std::string& fileName) {
  // Unlike the frame-name path, the file name is kept whatever the base init returned.
  const bool initialised = kite::Sprite::initWithFile(fileName);
  _displayName = fileName;
  return initialised;
}

void Skin::setSkinData(const BaseData& skinData) {
  // The setters go through the sprite's own transform, so `getNodeToParentTransform` yields the
  // offset matrix; it is captured in `_skinTransform` before the bone product replaces
  // `_transform`.
  _skinData.copy(&skinData);
  setScaleX(_skinData.scaleX);
  setScaleY(_skinData.scaleY);
  setRotationSkewX(_skinData.skewX * kSkinDegreesPerRadian);
  setRotationSkewY(_skinData.skewY * -kSkinDegreesPerRadian);
  setPosition(_skinData.x, _skinData.y);
  _skinTransform = getNodeToParentTransform();
  updateArmatureTransform();
}

void Skin::setBone(Bone* bone) {
  _bone = bone;
  // A bone without an armature leaves the previous armature in place, so world transforms keep
  // using it.
  if (bone != nullptr && bone->getArmature() != nullptr) _armature = bone->getArmature();
}

void Skin::updateArmatureTransform() {
  // Without a bone, `_transform` keeps its last value.
  if (_bone == nullptr) return;
  const kmMat4 boneTransform = _bone->getNodeToArmatureTransform();
  kmMat4 result;
  // Bone first, then the skin offset, so the offset acts in the bone's frame: a bone translated by
  // (10, 0) and a skin offset of (0, 5) put the skin origin at (10, 5) in armature space.
  kmMat4Multiply(&result, &boneTransform, &_skinTransform);
  _transform = result;
}

void Skin::updateTransform() {
  if (!_visible) {
    // All four corners collapse to the origin, so the quad draws nothing yet is still written to
    // the atlas.
    _quad.br.vertices = _quad.tl.vertices = _quad.tr.vertices = _quad.bl.vertices = {0, 0, 0};
  } else {
    setQuadVertices(_transform);
  }
  // The quad is written at the index equal to the atlas's current quad count.
  if (_textureAtlas != nullptr) _textureAtlas->updateQuad(&_quad, _textureAtlas->getTotalQuads());
}

void Skin::draw(kite::Renderer* renderer, const kmMat4& /*transform*/, bool /*transformUpdated*/) {
  // Nothing is queued without a texture.
  if (_texture == nullptr) return;
  kmMat4 modelView;
  // The matrix is read from the GL model-view stack, where the armature loaded its own matrix; the
  // transform argument is ignored.
  kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);
  _quadCommand.init(_globalZOrder, _texture->getName(), _shaderProgram, _blendFunc, &_quad, 1,
                    modelView);
  renderer->addCommand(&_quadCommand);
}

kmMat4 Skin::getNodeToWorldTransform() const {
  kmMat4 result;
  if (_armature == nullptr) return _transform;
  const kmMat4 armatureToWorld = _armature->getNodeToWorldTransform();
  kmMat4Multiply(&result, &armatureToWorld, &_transform);
  return result;
}

kmMat4 Skin::getNodeToWorldTransformAR() const {
  kmMat4 displayTransform = _transform;
  // The translation is moved to where `_transform` puts the anchor point. For example, with an
  // identity `_transform` and an anchor of (16, 16) points, the translation becomes (16, 16).
  const kite::Point anchor = kite::PointApplyTransform(_anchorPointInPoints, displayTransform);
  displayTransform.mat[12] = anchor.x;
  displayTransform.mat[13] = anchor.y;
  if (_armature == nullptr) return displayTransform;
  kmMat4 result;
  const kmMat4 armatureToWorld = _armature->getNodeToWorldTransform();
  kmMat4Multiply(&result, &armatureToWorld, &displayTransform);
  return result;
}

}  // namespace studio
