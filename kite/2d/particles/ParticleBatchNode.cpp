/*
 * Keeps one texture atlas whose quads are split into consecutive runs, one per child particle
 * system, and draws the whole atlas with a single batch command. Adding, removing and reordering
 * children keep the child list in z order and move the matching run of quads, so each child's
 * atlas index stays the running sum of the capacities before it; updateAllAtlasIndexes renumbers
 * after every change. Only particle systems get past addChild, which the later static_casts rely
 * on. visit draws the atlas but never visits the children.
 */
#include "kite/2d/particles/ParticleBatchNode.h"

#include <algorithm>

#include "kite/2d/particles/ParticleSystem.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

// initWithTexture always returns true, so the node is autoreleased and returned without a check.
ParticleBatchNode* ParticleBatchNode::createWithTexture(Texture2D* texture, int capacity) {
  auto* node = new ParticleBatchNode();
  node->initWithTexture(texture, capacity);
  node->autorelease();
  return node;
}

ParticleBatchNode* ParticleBatchNode::create(const std::string& fileImage, int capacity) {
  auto* node = new ParticleBatchNode();
  node->initWithFile(fileImage, capacity);
  node->autorelease();
  return node;
}

ParticleBatchNode::~ParticleBatchNode() {
  // Children that live on elsewhere must not point at this node or its atlas.
  for (Node* child : _children) static_cast<ParticleSystem*>(child)->setBatchNode(nullptr);
  if (_textureAtlas) _textureAtlas->release();
}

bool ParticleBatchNode::initWithTexture(Texture2D* texture, int capacity) {
  // A negative capacity becomes 0 and one above MAX_CAPACITY becomes MAX_CAPACITY; for example -5
  // is logged and cut to 0 quads.
  const ssize_t quads = std::clamp<ssize_t>(capacity, 0, TextureAtlas::MAX_CAPACITY);
  if (quads != capacity) {
    log("ParticleBatchNode: capacity %d cut to %zd quads", capacity, quads);
  }
  auto* atlas = new TextureAtlas();
  atlas->initWithTexture(texture, quads);
  setTextureAtlas(atlas);
  // Drops the reference from `new`, so the retain taken by setTextureAtlas is the batch's only
  // hold on the atlas and the destructor's release balances it.
  atlas->release();
  _children.reserve(quads);
  // Premultiplied blending stays until the first child or setTexture changes it.
  _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  setShaderProgram(
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
  return true;
}

bool ParticleBatchNode::initWithFile(const std::string& fileImage, int capacity) {
  TextureCache* cache = Director::getInstance()->getTextureCache();
  // Without a texture cache, the atlas is built with a null texture.
  return initWithTexture(cache ? cache->addImage(fileImage) : nullptr, capacity);
}

void ParticleBatchNode::setTextureAtlas(TextureAtlas* atlas) {
  if (atlas == _textureAtlas) return;
  // The new atlas is retained before the old one is released.
  if (atlas) atlas->retain();
  if (_textureAtlas) _textureAtlas->release();
  _textureAtlas = atlas;
}

void ParticleBatchNode::visit(Renderer* renderer, const kmMat4& parentTransform,
                              bool parentTransformUpdated) {
  // An invisible batch returns before clearing _transformUpdated, so a pending transform change is
  // applied once it shows again.
  if (!_visible) return;
  const bool dirty = parentTransformUpdated || _transformUpdated;
  // The model-view transform is recomputed only when this node or an ancestor moved.
  if (dirty) _modelViewTransform = transform(parentTransform);
  _transformUpdated = false;

  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);
  // The children are never visited; draw sends the atlas they share.
  draw(renderer, _modelViewTransform, dirty);
  kmGLPopMatrix();
}

void ParticleBatchNode::draw(Renderer* renderer, const kmMat4& transform, bool) {
  // Nothing is submitted without an atlas or when it holds no quads.
  if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) return;
  // The command is a member, so it outlives this call while the renderer holds its address.
  _batchCommand.init(_globalZOrder, _shaderProgram, _blendFunc, _textureAtlas, transform);
  renderer->addCommand(&_batchCommand);
}

// Returns the first child whose z is strictly greater, so a new child goes after those of equal z;
// with z orders [0, 2, 2, 5], z = 2 gives 3 and z = 9 gives 4.
ssize_t ParticleBatchNode::searchNewPositionInChildrenForZ(int z) const {
  const ssize_t count = _children.size();
  for (ssize_t i = 0; i < count; ++i) {
    if (_children.at(i)->getLocalZOrder() > z) return i;
  }
  return count;
}

void ParticleBatchNode::addChild(Node* child, int zOrder, int tag) {
  if (!child) {
    log("ParticleBatchNode::addChild: the child is null");
    return;
  }
  if (child->getParent()) {
    log("ParticleBatchNode::addChild: %s already has a parent",
        loggedText(child->getDescription()).c_str());
    return;
  }
  auto* system = dynamic_cast<ParticleSystem*>(child);
  if (!system) {
    log("ParticleBatchNode::addChild: %s is not a particle system",
        loggedText(child->getDescription()).c_str());
    return;
  }
  // The room test subtracts the used quads from MAX_CAPACITY instead of adding the two counts.
  if (!_textureAtlas ||
      system->getTotalParticles() > TextureAtlas::MAX_CAPACITY - _textureAtlas->getTotalQuads()) {
    log("ParticleBatchNode::addChild: no room for the %d quads of %s (%zd of %zd used)",
        system->getTotalParticles(), loggedText(child->getDescription()).c_str(),
        _textureAtlas ? _textureAtlas->getTotalQuads() : ssize_t(0), TextureAtlas::MAX_CAPACITY);
    return;
  }

  if (_children.empty()) setBlendFunc(system->getBlendFunc());

  const ssize_t pos = searchNewPositionInChildrenForZ(zOrder);
  _children.insert(pos, child);
  child->setTag(tag);
  child->_setLocalZOrder(zOrder);
  child->setParent(this);
  if (_running) {
    child->onEnter();
    child->onEnterTransitionDidFinish();
  }

  // The new run starts right after the previous sibling's: a sibling at atlas index 100 with 50
  // particles gives 150; the first child starts at 0.
  int atlasIndex = 0;
  if (pos != 0) {
    auto* previous = static_cast<ParticleSystem*>(_children.at(pos - 1));
    atlasIndex = previous->getAtlasIndex() + previous->getTotalParticles();
  }
  insertChild(system, atlasIndex);
  system->setBatchNode(this);
}

void ParticleBatchNode::insertChild(ParticleSystem* system, int index) {
  system->setAtlasIndex(index);
  const ssize_t quads = system->getTotalParticles();
  const ssize_t total = _textureAtlas->getTotalQuads();
  if (total + quads > _textureAtlas->getCapacity()) {
    if (!_textureAtlas->resizeCapacity(total + quads)) {
      log("ParticleBatchNode: the atlas cannot grow to %zd quads", total + quads);
      return;
    }
    // After growing, only the new tail of `quads` slots is emptied.
    _textureAtlas->fillWithEmptyQuadsFromIndex(_textureAtlas->getCapacity() - quads, quads);
  }
  // Quads from `index` onward are shifted up by `quads` to open the gap before the total grows.
  if (index + quads != _textureAtlas->getTotalQuads()) {
    _textureAtlas->moveQuadsFromIndex(index, index + quads);
  }
  _textureAtlas->increaseTotalQuadsWith(quads);
  updateAllAtlasIndexes();
}

void ParticleBatchNode::removeChild(Node* child, bool cleanup) {
  if (!child || !_children.contains(child)) return;
  auto* system = static_cast<ParticleSystem*>(child);
  // Removes the child's run, shifting later quads down, then empties as many slots past the new
  // end so no stale copy stays behind.
  _textureAtlas->removeQuadsAtIndex(system->getAtlasIndex(), system->getTotalParticles());
  _textureAtlas->fillWithEmptyQuadsFromIndex(_textureAtlas->getTotalQuads(),
                                             system->getTotalParticles());
  system->setBatchNode(nullptr);
  Node::removeChild(child, cleanup);
  // Later siblings moved down in the atlas, so their indices are recomputed.
  updateAllAtlasIndexes();
}

void ParticleBatchNode::removeChildAtIndex(ssize_t index, bool cleanup) {
  if (index < 0 || index >= _children.size()) {
    log("ParticleBatchNode::removeChildAtIndex: no child at %zd", index);
    return;
  }
  removeChild(_children.at(index), cleanup);
}

void ParticleBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
  // Every child is detached first; the atlas is then emptied in one step rather than run by run.
  for (Node* child : _children) static_cast<ParticleSystem*>(child)->setBatchNode(nullptr);
  Node::removeAllChildrenWithCleanup(cleanup);
  _textureAtlas->removeAllQuads();
}

void ParticleBatchNode::reorderChild(Node* child, int zOrder) {
  if (!child || !_children.contains(child)) {
    log("ParticleBatchNode::reorderChild: not a child");
    return;
  }
  // An unchanged z moves nothing.
  if (zOrder == child->getLocalZOrder()) return;

  if (!_children.empty()) {
    const ssize_t oldPosition = _children.getIndex(child);
    ssize_t newPosition = searchNewPositionInChildrenForZ(zOrder);
    // The search ran with the child still in the list; once it is erased, later entries shift down
    // by one. With z [1, 3, 5] and the first child moved to 4, the search gives 2, adjusted to 1,
    // giving [3, 4, 5].
    if (oldPosition < newPosition) --newPosition;

    if (oldPosition != newPosition) {
      auto* system = static_cast<ParticleSystem*>(child);
      // The retain keeps the child alive between erase and insert.
      child->retain();
      _children.erase(oldPosition);
      _children.insert(newPosition, child);
      child->release();

      // The old index must be read before renumbering, which gives the system the new index used
      // as the move's target.
      const int oldAtlasIndex = system->getAtlasIndex();
      updateAllAtlasIndexes();
      _textureAtlas->moveQuadsFromIndex(oldAtlasIndex, system->getTotalParticles(),
                                        system->getAtlasIndex());
      // Rewrites the child's quads at their new place without advancing time.
      system->updateWithNoTime();
    }
  }
  child->_setLocalZOrder(zOrder);
}

void ParticleBatchNode::updateAllAtlasIndexes() {
  int index = 0;
  for (Node* child : _children) {
    auto* system = static_cast<ParticleSystem*>(child);
    // Capacities 100, 50 and 30 give indices 0, 100 and 150.
    system->setAtlasIndex(index);
    index += system->getTotalParticles();
  }
}

void ParticleBatchNode::disableParticle(int particleIndex) {
  // The index is checked against the atlas capacity, not the used quad count.
  if (!_textureAtlas || particleIndex < 0 || particleIndex >= _textureAtlas->getCapacity()) {
    return;
  }
  V3F_C4B_T2F_Quad& quad = _textureAtlas->getQuads()[particleIndex];
  // Only x and y of each corner are zeroed, so the quad collapses to a point at the origin with
  // its z kept.
  quad.br.vertices.x = quad.br.vertices.y = 0;
  quad.tr.vertices.x = quad.tr.vertices.y = 0;
  quad.tl.vertices.x = quad.tl.vertices.y = 0;
  quad.bl.vertices.x = quad.bl.vertices.y = 0;
}

Texture2D* ParticleBatchNode::getTexture() const {
  return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void ParticleBatchNode::setTexture(Texture2D* texture) {
  if (!_textureAtlas) return;
  _textureAtlas->setTexture(texture);
  // Only the default blending is switched; a blend function set by a child or a caller is kept.
  if (texture && !texture->hasPremultipliedAlpha() &&
      _blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  }
}

}  // namespace kite
