/*
 * Implements the sprite: creation and initialisation to a texture and rect, then the quad's
 * corners, texture coordinates and colours, then batch-mode bookkeeping. Every texture or rect
 * change ends in setTextureRect, which sets the content size, rect, texture coordinates and
 * offset. It then writes node-space corners at once, or only marks a batched sprite dirty.
 * Transform setters mark the sprite dirty through markDirtyForBatch. For a batched sprite, the
 * batch node's call to updateTransform puts the corners through the accumulated batch transform
 * and copies the quad into the atlas at its index. A standalone sprite instead queues one quad
 * command in draw.
 */
#include "kite/2d/Sprite.h"

#include <algorithm>
#include <utility>

#include "kite/2d/Animation.h"
#include "kite/2d/AnimationCache.h"
#include "kite/2d/SpriteBatchNode.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// Takes over a freshly allocated sprite: it is autoreleased on success and deleted on failure, so
// no create function hands out or leaks a half-initialised sprite.
Sprite* autoreleasedOrNull(Sprite* sprite, bool initialised) {
  if (initialised) {
    sprite->autorelease();
    return sprite;
  }
  delete sprite;
  return nullptr;
}

}  // namespace

Sprite* Sprite::create() {
  Sprite* sprite = new Sprite();
  return autoreleasedOrNull(sprite, sprite->init());
}

Sprite* Sprite::create(const std::string& filename) {
  Sprite* sprite = new Sprite();
  return autoreleasedOrNull(sprite, sprite->initWithFile(filename));
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
  Sprite* sprite = new Sprite();
  return autoreleasedOrNull(sprite, sprite->initWithFile(filename, rect));
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  Sprite* sprite = new Sprite();
  return autoreleasedOrNull(sprite, sprite->initWithTexture(texture));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  Sprite* sprite = new Sprite();
  return autoreleasedOrNull(sprite, sprite->initWithTexture(texture, rect, rotated));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame) {
  // Checked first so that no sprite is allocated for a null frame.
  if (!spriteFrame) return nullptr;
  Sprite* sprite = new Sprite();
  return autoreleasedOrNull(sprite, sprite->initWithSpriteFrame(spriteFrame));
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName) {
  return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrame(spriteFrameName));
}

Sprite::Sprite() = default;

Sprite::~Sprite() {
  if (_texture) _texture->release();
}

// --- Initialisation ---

bool Sprite::init() { return initWithTexture(nullptr, Rect::ZERO); }

bool Sprite::initWithTexture(Texture2D* texture) {
  Rect rect;
  // A null texture leaves the rect zero-sized; setTexture later puts in the white texture, but the
  // rect stays zero.
  if (texture) rect.size = texture->getContentSize();
  return initWithTexture(texture, rect);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
  return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  bool result = false;
  if (Node::init()) {
    _batchNode = nullptr;
    _recursiveDirty = false;
    setDirty(false);
    _opacityModifyRGB = true;
    // Reset here, then replaced by setTexture or updateBlendFunc below with the blending the
    // texture's alpha mode needs.
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _flippedX = _flippedY = false;
    setAnchorPoint(Point(0.5f, 0.5f));
    _offsetPosition = Point::ZERO;

    _quad = V3F_C4B_T2F_Quad{};
    // White corners leave the texture's colours unchanged until updateColor applies the node's
    // colour.
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = Color4B::WHITE;

    setShaderProgram(ShaderCache::getInstance()->getProgram(
        GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    // setTexture returns without calling updateBlendFunc when the texture is unchanged, so the
    // previous pointer is kept to detect that case.
    Texture2D* previous = _texture;
    setTexture(texture);
    // A sprite initialised again on its own texture still needs the texture's blending.
    if (_texture == previous) updateBlendFunc();
    // The rect size doubles as the untrimmed size, so a 64×32 rect gives a 64×32 content size and
    // no centring offset.
    setTextureRect(rect, rotated, rect.size);
    setBatchNode(nullptr);
    result = true;
  }
  // The sprite leaves initialisation dirty, so the first batch update after a batch node adopts it
  // writes its quad.
  _recursiveDirty = true;
  setDirty(true);
  return result;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame) {
  if (!spriteFrame) return false;
  const bool result = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect());
  // Applied after the plain rect init to add the frame's offset, rotation and original size.
  setSpriteFrame(spriteFrame);
  return result;
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName) {
  return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrame(spriteFrameName));
}

bool Sprite::initWithFile(const std::string& filename) {
  TextureCache* cache = directorTextureCache();
  Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
  // Without a cache, or without a texture for the file, initialisation fails before the sprite is
  // touched.
  if (!texture) return false;
  const Size size = texture->getContentSize();
  return initWithTexture(texture, Rect(0, 0, size.width, size.height));
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
  TextureCache* cache = directorTextureCache();
  Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
  if (!texture) return false;
  return initWithTexture(texture, rect);
}

std::string Sprite::getDescription() const {
  GLuint name = 0;
  // A batched sprite reports the atlas's texture, because setTexture leaves _texture alone while
  // batched.
  if (_batchNode && _textureAtlas && _textureAtlas->getTexture()) {
    name = _textureAtlas->getTexture()->getName();
  } else if (_texture) {
    name = _texture->getName();
  }
  return StringUtils::format("<Sprite | Tag = %d, TextureID = %d>", _tag, int(name));
}

// --- Texture and rectangle ---

void Sprite::setTexture(const std::string& filename) {
  TextureCache* cache = directorTextureCache();
  Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
  setTexture(texture);
  Rect rect;
  if (texture) rect.size = texture->getContentSize();
  setTextureRect(rect);
}

void Sprite::setTexture(Texture2D* texture) {
  // The white texture is put in before the batch check, so null is never stored while a cache
  // exists.
  if (!texture) {
    TextureCache* cache = directorTextureCache();
    texture = cache ? cache->getWhiteTexture() : nullptr;
  }
  // A batched sprite draws with the atlas's texture, so its own texture is not changed; an
  // unchanged texture needs no retain or release.
  if (_batchNode || texture == _texture) return;
  // The new texture is retained before the old one is released; the sprite holds one reference to
  // whatever _texture points at.
  if (texture) texture->retain();
  if (_texture) _texture->release();
  _texture = texture;
  updateBlendFunc();
}

void Sprite::updateBlendFunc() {
  // A premultiplied texture gets premultiplied blending and opacity scaling of r, g and b in
  // updateColor. Anything else, including no texture, gets non-premultiplied blending.
  if (_texture && _texture->hasPremultipliedAlpha()) {
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setOpacityModifyRGB(true);
  } else {
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setOpacityModifyRGB(false);
  }
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
  _rectRotated = rotated;
  setContentSize(untrimmedSize);
  setVertexRect(rect);
  setTextureCoords(rect);

  // The frame's offset is mirrored on each flipped axis, then the rect is centred in the content
  // box. For example, content 100×80, rect 60×40, offset (5, -3) and flipped X give (-5 + 20, -3 +
  // 20) = (15, 17).
  Point relativeOffset = _unflippedOffsetPositionFromCenter;
  if (_flippedX) relativeOffset.x = -relativeOffset.x;
  if (_flippedY) relativeOffset.y = -relativeOffset.y;
  _offsetPosition.x = relativeOffset.x + (_contentSize.width - _rect.size.width) / 2;
  _offsetPosition.y = relativeOffset.y + (_contentSize.height - _rect.size.height) / 2;

  // A batched sprite's corners depend on the batch transform, so they are only written later, in
  // updateTransform.
  if (_batchNode) {
    setDirty(true);
  } else {
    setQuadVertices();
  }
}

void Sprite::setQuadVertices() {
  const float x1 = _offsetPosition.x;
  const float y1 = _offsetPosition.y;
  const float x2 = x1 + _rect.size.width;
  const float y2 = y1 + _rect.size.height;
  _quad.bl.vertices = {x1, y1, 0};
  _quad.br.vertices = {x2, y1, 0};
  _quad.tl.vertices = {x1, y2, 0};
  _quad.tr.vertices = {x2, y2, 0};
}

void Sprite::setQuadVertices(const kmMat4& transform) {
  const float x1 = _offsetPosition.x;
  const float y1 = _offsetPosition.y;
  const float x2 = x1 + _rect.size.width;
  const float y2 = y1 + _rect.size.height;
  const float* m = transform.mat;
  // Takes the 2D affine part of the column-major 4×4 matrix: the first two columns and the
  // translation. With identity rotation and tx = 10, the bottom-left corner becomes (x1 + 10, y1).
  const float a = m[0], b = m[1], c = m[4], d = m[5], tx = m[12], ty = m[13];
  const float z = _positionZ;
  _quad.bl.vertices = {x1 * a + y1 * c + tx, x1 * b + y1 * d + ty, z};
  _quad.br.vertices = {x2 * a + y1 * c + tx, x2 * b + y1 * d + ty, z};
  _quad.tl.vertices = {x1 * a + y2 * c + tx, x1 * b + y2 * d + ty, z};
  _quad.tr.vertices = {x2 * a + y2 * c + tx, x2 * b + y2 * d + ty, z};
}

void Sprite::setTextureCoords(Rect rect) {
  // Rects are in points, but coordinates divide by pixel sizes. At scale 2, a rect at x = 10 with
  // width 20 in a 256-pixel-wide texture gives u from 20/256 to 60/256.
  const float scale = directorContentScaleFactor();
  rect = Rect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
              rect.size.height * scale);
  // A batched sprite samples the atlas's texture, not its own.
  Texture2D* texture =
      _batchNode ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr) : _texture;
  if (!texture) return;
  const float atlasWidth = float(texture->getPixelsWide());
  const float atlasHeight = float(texture->getPixelsHigh());
  // A texture without pixels (its upload failed) has no coordinates to give.
  if (atlasWidth <= 0 || atlasHeight <= 0) return;

  float left, right, top, bottom;
  // A rotated rect lies turned in the texture, so its height spans u and its width spans v. The
  // corners map transposed, and each flip swaps the other axis's pair.
  if (_rectRotated) {
    left = rect.origin.x / atlasWidth;
    right = (rect.origin.x + rect.size.height) / atlasWidth;
    top = rect.origin.y / atlasHeight;
    bottom = (rect.origin.y + rect.size.width) / atlasHeight;
    if (_flippedX) std::swap(top, bottom);
    if (_flippedY) std::swap(left, right);
    _quad.bl.texCoords = {left, top};
    _quad.br.texCoords = {left, bottom};
    _quad.tl.texCoords = {right, top};
    _quad.tr.texCoords = {right, bottom};
  } else {
    left = rect.origin.x / atlasWidth;
    right = (rect.origin.x + rect.size.width) / atlasWidth;
    top = rect.origin.y / atlasHeight;
    bottom = (rect.origin.y + rect.size.height) / atlasHeight;
    if (_flippedX) std::swap(left, right);
    if (_flippedY) std::swap(top, bottom);
    // The rect's origin row (the smaller v) goes to the upper corners, and its far row to the
    // lower ones.
    _quad.bl.texCoords = {left, bottom};
    _quad.br.texCoords = {right, bottom};
    _quad.tl.texCoords = {left, top};
    _quad.tr.texCoords = {right, top};
  }
}

void Sprite::setFlippedX(bool flippedX) {
  if (_flippedX == flippedX) return;
  _flippedX = flippedX;
  // Rebuilt through setTextureRect so that both the swapped texture coordinates and the mirrored
  // offset are recomputed.
  setTextureRect(_rect, _rectRotated, _contentSize);
}

void Sprite::setFlippedY(bool flippedY) {
  if (_flippedY == flippedY) return;
  _flippedY = flippedY;
  setTextureRect(_rect, _rectRotated, _contentSize);
}

// --- Sprite frames ---

void Sprite::setSpriteFrame(const std::string& spriteFrameName) {
  setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrame(spriteFrameName));
}

void Sprite::setSpriteFrame(SpriteFrame* newFrame) {
  if (!newFrame) return;
  // Stored before setTextureRect, which reads it to place the rect.
  _unflippedOffsetPositionFromCenter = newFrame->getOffset();
  Texture2D* texture = newFrame->getTexture();
  // setTexture is a no-op while batched, so a batched sprite keeps the atlas texture here.
  if (texture != _texture) setTexture(texture);
  _rectRotated = newFrame->isRotated();
  setTextureRect(newFrame->getRect(), _rectRotated, newFrame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
  if (!frame || !_texture) return false;
  Texture2D* texture = frame->getTexture();
  // Textures are compared by their GL names rather than by object, together with the rect and the
  // unflipped offset.
  return texture && frame->getRect().equals(_rect) && texture->getName() == _texture->getName() &&
         frame->getOffset().equals(_unflippedOffsetPositionFromCenter);
}

SpriteFrame* Sprite::getSpriteFrame() const {
  // The stored rect, offset and size are in points; scaling them back gives pixel values for the
  // new frame.
  const float scale = directorContentScaleFactor();
  const Rect rectInPixels(_rect.origin.x * scale, _rect.origin.y * scale, _rect.size.width * scale,
                          _rect.size.height * scale);
  return SpriteFrame::createWithTexture(_texture, rectInPixels, _rectRotated,
                                        _unflippedOffsetPositionFromCenter * scale,
                                        _contentSize * scale);
}

void Sprite::setDisplayFrameWithAnimationName(const std::string& animationName,
                                              ssize_t frameIndex) {
  Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
  if (!animation) {
    log("Sprite::setDisplayFrameWithAnimationName: no animation \"%s\"",
        loggedText(animationName).c_str());
    return;
  }
  const Vector<AnimationFrame*>& frames = animation->getFrames();
  // The negative index is rejected first, so only a non-negative index is compared with the frame
  // count.
  if (frameIndex < 0 || frameIndex >= frames.size()) {
    log("Sprite::setDisplayFrameWithAnimationName: animation \"%s\" has no frame %zd",
        loggedText(animationName).c_str(), frameIndex);
    return;
  }
  setSpriteFrame(frames.at(frameIndex)->getSpriteFrame());
}

// --- Colour ---

void Sprite::updateColor() {
  Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
  // Premultiplied colours are scaled by opacity. Colour (200, 100, 50) at opacity 128 has factor
  // about 0.502 and becomes (100, 50, 25).
  if (_opacityModifyRGB) {
    const float factor = _displayedOpacity / 255.0f;
    color.r = uint8_t(color.r * factor);
    color.g = uint8_t(color.g * factor);
    color.b = uint8_t(color.b * factor);
  }
  _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = color;

  if (_batchNode) {
    // A batched sprite that has an atlas slot writes its quad straight into the atlas; otherwise
    // it waits for the next batch update.
    if (_atlasIndex != INDEX_NOT_INITIALIZED && _textureAtlas) {
      _textureAtlas->updateQuad(&_quad, _atlasIndex);
    } else {
      setDirty(true);
    }
  }
}

void Sprite::setOpacityModifyRGB(bool modify) {
  if (_opacityModifyRGB == modify) return;
  _opacityModifyRGB = modify;
  updateColor();
}

// --- Transform setters ---

void Sprite::markDirtyForBatch() {
  // An already-marked sprite returns at once, so repeated setter calls in one frame do not walk
  // the children again.
  if (_recursiveDirty) return;
  _recursiveDirty = true;
  setDirty(true);
  if (!_children.empty()) setDirtyRecursively(true);
}

void Sprite::setDirtyRecursively(bool value) {
  _recursiveDirty = value;
  setDirty(value);
  for (Node* child : _children) {
    // Only sprite children are descended into, and each is marked dirty whatever value this sprite
    // got.
    if (auto* sprite = dynamic_cast<Sprite*>(child)) sprite->setDirtyRecursively(true);
  }
}

void Sprite::setScaleX(float scaleX) {
  Node::setScaleX(scaleX);
  markDirtyForBatch();
}

void Sprite::setScaleY(float scaleY) {
  Node::setScaleY(scaleY);
  markDirtyForBatch();
}

void Sprite::setScale(float scale) {
  Node::setScale(scale);
  markDirtyForBatch();
}

void Sprite::setScale(float scaleX, float scaleY) {
  Node::setScale(scaleX, scaleY);
  markDirtyForBatch();
}

void Sprite::setPosition(const Point& position) {
  Node::setPosition(position);
  markDirtyForBatch();
}

void Sprite::setPositionZ(float positionZ) {
  Node::setPositionZ(positionZ);
  markDirtyForBatch();
}

void Sprite::setSkewX(float skewX) {
  Node::setSkewX(skewX);
  markDirtyForBatch();
}

void Sprite::setSkewY(float skewY) {
  Node::setSkewY(skewY);
  markDirtyForBatch();
}

void Sprite::setAnchorPoint(const Point& anchorPoint) {
  Node::setAnchorPoint(anchorPoint);
  markDirtyForBatch();
}

void Sprite::setVisible(bool visible) {
  Node::setVisible(visible);
  markDirtyForBatch();
}

void Sprite::setRotation(float rotation) {
  Node::setRotation(rotation);
  markDirtyForBatch();
}

void Sprite::setRotationSkewX(float rotationX) {
  Node::setRotationSkewX(rotationX);
  markDirtyForBatch();
}

void Sprite::setRotationSkewY(float rotationY) {
  Node::setRotationSkewY(rotationY);
  markDirtyForBatch();
}

void Sprite::ignoreAnchorPointForPosition(bool ignore) {
  Node::ignoreAnchorPointForPosition(ignore);
}

// --- Batch mode ---

void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
  _batchNode = batchNode;
  if (!_batchNode) {
    // Leaving a batch drops the atlas slot and flags and writes node-space corners, which the
    // standalone draw uses.
    _atlasIndex = INDEX_NOT_INITIALIZED;
    _textureAtlas = nullptr;
    _recursiveDirty = false;
    setDirty(false);
    setQuadVertices();
  } else {
    // On entering a batch, the batch transform starts as identity and the atlas is taken from the
    // batch node.
    kmMat4Identity(&transformToBatch());
    _textureAtlas = _batchNode->getTextureAtlas();
  }
}

kmMat4& Sprite::transformToBatch() {
  if (!_transformToBatch) _transformToBatch = std::make_unique<kmMat4>();
  return *_transformToBatch;
}

void Sprite::updateTransform() {
  // Only the batch node asks; a sprite drawn on its own keeps its quad in node space.
  if (_batchNode && isDirty()) {
    // Children of a batched sprite are sprites (addChild refuses anything else).
    auto* parentSprite = _parent != _batchNode ? static_cast<Sprite*>(_parent) : nullptr;
    // A sprite is hidden when it is invisible itself or its parent sprite is hidden. Zeroed
    // corners leave an empty quad in the atlas. Because the parent's flag and matrix are read
    // here, the parent must be updated before its children.
    if (!_visible || (parentSprite && parentSprite->_shouldBeHidden)) {
      _quad.br.vertices = _quad.tl.vertices = _quad.tr.vertices = _quad.bl.vertices = {0, 0, 0};
      _shouldBeHidden = true;
    } else {
      _shouldBeHidden = false;
      if (!parentSprite) {
        transformToBatch() = getNodeToParentTransform();
      } else {
        // Accumulates down the tree: the parent's batch transform times this node's node-to-parent
        // transform.
        kmMat4Multiply(&transformToBatch(), &parentSprite->transformToBatch(),
                       &getNodeToParentTransform());
      }

      setQuadVertices(transformToBatch());
    }
    if (_textureAtlas) _textureAtlas->updateQuad(&_quad, _atlasIndex);
    _recursiveDirty = false;
    setDirty(false);
  }
  // Runs after this sprite's own quad is written, so the children read a current parent state.
  Node::updateTransform();
}

// --- Children ---

void Sprite::addChild(Node* child, int localZOrder, int tag) {
  if (!child) {
    log("Sprite::addChild: the child is null");
    return;
  }
  if (_batchNode) {
    // A batched child must be an orphan that the batch node accepts. It is appended to the batch
    // node before Node::addChild, and the reorder flag is raised up the sprite chain.
    if (child->getParent()) {
      log("Sprite::addChild: %s already has a parent", loggedText(child->getDescription()).c_str());
      return;
    }
    if (!_batchNode->canHold(child, "Sprite::addChild")) return;
    auto* sprite = static_cast<Sprite*>(child);
    _batchNode->appendChild(sprite);
    if (!_reorderChildDirty) setReorderChildDirtyRecursively();
  }
  Node::addChild(child, localZOrder, tag);
}

void Sprite::removeChild(Node* child, bool cleanup) {
  if (_batchNode && child && _children.contains(child)) {
    // Only an actual child is taken out of the atlas; Node::removeChild still runs either way.
    _batchNode->removeSpriteFromAtlas(static_cast<Sprite*>(child));
  }
  Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup) {
  if (_batchNode) {
    for (Node* child : _children) {
      if (auto* sprite = dynamic_cast<Sprite*>(child)) _batchNode->removeSpriteFromAtlas(sprite);
    }
  }
  Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int localZOrder) {
  // The reorder flag makes the batch node's reorder request happen once until sorting clears the
  // flag.
  if (_batchNode && !_reorderChildDirty) {
    setReorderChildDirtyRecursively();
    _batchNode->reorderBatch(true);
  }
  Node::reorderChild(child, localZOrder);
}

void Sprite::sortAllChildren() {
  // Nothing is sorted until a child was added or reordered. The stable sort keeps insertion order
  // among equal z orders.
  if (!_reorderChildDirty) return;
  SpriteBatchNode::sortChildrenStably(_children);
  if (_batchNode) {
    // Batched sprites sort their whole sprite subtree here, because the batch node draws the atlas
    // rather than visiting each sprite.
    for (Node* child : _children) child->sortAllChildren();
  }
  _reorderChildDirty = false;
}

void Sprite::setReorderChildDirtyRecursively() {
  if (_reorderChildDirty) return;
  _reorderChildDirty = true;
  // Walks up through parent sprites to the batch node, flagging each, so sorting reaches this
  // sprite. It stops at a non-sprite parent, and an already-flagged ancestor returns at once.
  for (Node* node = _parent; node && node != _batchNode; node = node->getParent()) {
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) break;
    sprite->setReorderChildDirtyRecursively();
  }
}

// --- Drawing ---

void Sprite::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  // Visibility is computed only when the transform changed and is cached otherwise; a sprite off
  // screen or without a texture queues no command.
  if (transformUpdated) _insideBounds = renderer->checkVisibility(transform, _contentSize);
  if (!_insideBounds || !_texture) return;
  _quadCommand.init(_globalZOrder, _texture->getName(), _shaderProgram, _blendFunc, &_quad, 1,
                    transform);
  renderer->addCommand(&_quadCommand);
}

}  // namespace kite
