/*
 * Keeps one texture atlas whose quads mirror every descendant sprite, so the whole subtree draws
 * with a single batch command. Adding a child appends its subtree's quads at the end of the atlas
 * and of _descendants, and removing one takes them out and shifts later indices down. Reordering
 * only marks the node dirty. On visit, sortAllChildren stably sorts the children, then walks the
 * tree in drawing order and swaps quads and _descendants entries until each sprite's atlas index
 * equals its position. The bookkeeping methods at the end let sprites and other callers place
 * quads at chosen indices directly.
 */
#include "kite/2d/SpriteBatchNode.h"

#include <algorithm>

#include "kite/2d/Sprite.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

// The result of initWithTexture is not checked; the node is returned autoreleased either way.
SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, ssize_t capacity) {
  auto* batchNode = new SpriteBatchNode();
  batchNode->initWithTexture(texture, capacity);
  batchNode->autorelease();
  return batchNode;
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, ssize_t capacity) {
  auto* batchNode = new SpriteBatchNode();
  batchNode->initWithFile(fileImage, capacity);
  batchNode->autorelease();
  return batchNode;
}

SpriteBatchNode::~SpriteBatchNode() {
  // Descendants another owner keeps alive must not point at this node or its atlas.
  for (Sprite* sprite : _descendants) sprite->setBatchNode(nullptr);
  // This drops the single reference the node took in setTextureAtlas.
  if (_textureAtlas) _textureAtlas->release();
}

bool SpriteBatchNode::init() {
  // An empty texture object; with capacity 0, initWithTexture picks DEFAULT_CAPACITY.
  auto* texture = new Texture2D();
  texture->autorelease();
  return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(const std::string& fileImage, ssize_t capacity) {
  Director* director = Director::getInstance();
  // Without a director or texture cache the texture is null, and initWithTexture still builds an
  // atlas around it.
  TextureCache* cache = director ? director->getTextureCache() : nullptr;
  return initWithTexture(cache ? cache->addImage(fileImage) : nullptr, capacity);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, ssize_t capacity) {
  _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  // Example: a capacity of 0 or -5 becomes 29, and anything above TextureAtlas::MAX_CAPACITY is
  // cut to that maximum.
  if (capacity <= 0) capacity = DEFAULT_CAPACITY;
  capacity = std::min(capacity, TextureAtlas::MAX_CAPACITY);
  auto* atlas = new TextureAtlas();
  atlas->initWithTexture(texture, capacity);
  setTextureAtlas(atlas);
  // setTextureAtlas retained the atlas, so dropping the creation reference leaves the node as its
  // holder.
  atlas->release();
  // Must follow setTextureAtlas, since updateBlendFunc reads the texture through the atlas; it
  // only ever switches the premultiplied default set above to non-premultiplied.
  updateBlendFunc();
  // Both lists are reserved to the atlas capacity, so the first `capacity` additions do not
  // reallocate them.
  _children.reserve(capacity);
  _descendants.reserve(size_t(capacity));
  setShaderProgram(
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
  return true;
}

std::string SpriteBatchNode::getDescription() const {
  return StringUtils::format("<SpriteBatchNode | tag = %d>", _tag);
}

void SpriteBatchNode::setTextureAtlas(TextureAtlas* textureAtlas) {
  if (textureAtlas == _textureAtlas) return;
  if (textureAtlas) textureAtlas->retain();
  if (_textureAtlas) _textureAtlas->release();
  _textureAtlas = textureAtlas;
}

Texture2D* SpriteBatchNode::getTexture() const {
  return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture) {
  if (!_textureAtlas) return;
  _textureAtlas->setTexture(texture);
  // A new texture can differ in premultiplied alpha, so the blend mode is recomputed; as
  // updateBlendFunc never switches back to premultiplied, a node that once switched stays
  // non-premultiplied.
  updateBlendFunc();
}

void SpriteBatchNode::updateBlendFunc() {
  Texture2D* texture = getTexture();
  if (!texture || !texture->hasPremultipliedAlpha()) {
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  }
}

// --- Children ---

bool SpriteBatchNode::canHold(Node* node, const char* caller) const {
  // Only Sprite objects can have quads; any other node type is refused.
  auto* sprite = dynamic_cast<Sprite*>(node);
  if (!sprite) {
    log("%s: a batch node holds only sprites, not %s", caller,
        loggedText(node->getDescription()).c_str());
    return false;
  }
  const Texture2D* texture = getTexture();
  // Textures are compared by their getName values rather than by object, and a null texture on
  // either side fails.
  if (!texture || !sprite->getTexture() || sprite->getTexture()->getName() != texture->getName()) {
    log("%s: %s does not use the batch node's texture", caller,
        loggedText(node->getDescription()).c_str());
    return false;
  }
  // The whole subtree is checked, since appendChild recursively gives every descendant a quad in
  // this atlas.
  for (Node* child : node->getChildren()) {
    if (!canHold(child, caller)) return false;
  }
  return true;
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag) {
  if (!child) {
    log("SpriteBatchNode::addChild: the child is null");
    return;
  }
  // A node that already has a parent is refused instead of moved.
  if (child->getParent()) {
    log("SpriteBatchNode::addChild: %s already has a parent",
        loggedText(child->getDescription()).c_str());
    return;
  }
  if (!canHold(child, "SpriteBatchNode::addChild")) return;
  // The scene-graph add comes first. appendChild then gives the child and its subtree atlas
  // indices at the end of _descendants and marks the node for re-sorting at the next visit.
  Node::addChild(child, localZOrder, tag);
  appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
  // Nodes that are not direct children, including deeper descendants, are ignored.
  if (!child || !_children.contains(child)) return;
  // Removes the quads of the child's whole subtree and shifts later atlas indices down before the
  // child leaves the scene graph.
  removeSpriteFromAtlas(static_cast<Sprite*>(child));
  Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeChildAtIndex(ssize_t index, bool cleanup) {
  // Example: with 3 children, indices 0 to 2 are accepted, while 3 or -1 only logs.
  if (index < 0 || index >= _children.size()) {
    log("SpriteBatchNode::removeChildAtIndex: no child at %zd", index);
    return;
  }
  removeChild(_children.at(index), cleanup);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
  // Every descendant, not only the direct children, leaves batched mode before the scene graph
  // lets go of them.
  for (Sprite* sprite : _descendants) sprite->setBatchNode(nullptr);
  Node::removeAllChildrenWithCleanup(cleanup);
  _descendants.clear();
  if (_textureAtlas) _textureAtlas->removeAllQuads();
}

void SpriteBatchNode::reorderChild(Node* child, int localZOrder) {
  if (!child || localZOrder == child->getLocalZOrder()) return;
  Node::reorderChild(child, localZOrder);
}

void SpriteBatchNode::sortChildrenStably(Vector<Node*>& children) {
  // Example: children A (z 1, arrival 4), B (z 0, arrival 7) and C (z 1, arrival 2) sort to B, C,
  // A. stable_sort keeps the current order of exact ties, such as the zero arrivals left by
  // takeAtlasIndex.
  std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) {
    return a->getLocalZOrder() < b->getLocalZOrder() ||
           (a->getLocalZOrder() == b->getLocalZOrder() &&
            a->getOrderOfArrival() < b->getOrderOfArrival());
  });
}

void SpriteBatchNode::sortAllChildren() {
  // Runs only after something set the flag, so an unchanged batch skips the whole re-index.
  if (!_reorderChildDirty) return;
  sortChildrenStably(_children);
  if (!_children.empty()) {
    // Each child sorts its own children first, because updateAtlasIndex walks the sorted subtrees
    // to assign indices.
    for (Node* child : _children) child->sortAllChildren();
    // Indices are handed out from 0 in drawing order across all children, so afterwards each
    // sprite's atlas index equals its position in _descendants.
    ssize_t index = 0;
    for (Node* child : _children) updateAtlasIndex(static_cast<Sprite*>(child), &index);
  }
  _reorderChildDirty = false;
}

void SpriteBatchNode::takeAtlasIndex(Sprite* sprite, ssize_t* curIndex) {
  const ssize_t oldIndex = sprite->getAtlasIndex();
  // Example: a sprite at old index 3 with *curIndex 1 takes index 1. swap(3, 1) exchanges quads 1
  // and 3, gives the sprite previously at position 1 index 3, and exchanges the two _descendants
  // entries; *curIndex then ends at 2.
  sprite->setAtlasIndex(*curIndex);
  // Arrival is reset to 0, so later stable sorts order equal-z batched sprites by their current
  // position.
  sprite->setOrderOfArrival(0);
  if (oldIndex != *curIndex) swap(oldIndex, *curIndex);
  ++*curIndex;
}

void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, ssize_t* curIndex) {
  const Vector<Node*>& children = sprite->getChildren();
  // A leaf simply takes the next index.
  if (children.empty()) {
    takeAtlasIndex(sprite, curIndex);
    return;
  }
  bool needNewIndex = true;
  // Children are already sorted by z, so a non-negative first child means none is drawn under the
  // sprite, and the sprite goes before all of them.
  if (children.front()->getLocalZOrder() >= 0) {
    takeAtlasIndex(sprite, curIndex);
    needNewIndex = false;
  }
  for (Node* child : children) {
    // The sprite takes its index just before its first child with z >= 0, so children with
    // negative z come before it.
    if (needNewIndex && child->getLocalZOrder() >= 0) {
      takeAtlasIndex(sprite, curIndex);
      needNewIndex = false;
    }
    updateAtlasIndex(static_cast<Sprite*>(child), curIndex);
  }
  // All children had negative z, so the sprite comes after every one of them.
  if (needNewIndex) takeAtlasIndex(sprite, curIndex);
}

void SpriteBatchNode::swap(ssize_t oldIndex, ssize_t newIndex) {
  const auto count = ssize_t(_descendants.size());
  // Positions outside either _descendants or the atlas's quad count are refused with a log, and
  // nothing changes.
  if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count ||
      oldIndex >= _textureAtlas->getTotalQuads() || newIndex >= _textureAtlas->getTotalQuads()) {
    log("SpriteBatchNode: atlas positions %zd and %zd cannot be exchanged", oldIndex, newIndex);
    return;
  }
  V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
  std::swap(quads[oldIndex], quads[newIndex]);
  // The sprite moving from newIndex to oldIndex gets its new index here; takeAtlasIndex has
  // already set the other sprite's index.
  _descendants[size_t(newIndex)]->setAtlasIndex(oldIndex);
  std::swap(_descendants[size_t(oldIndex)], _descendants[size_t(newIndex)]);
}

// --- Drawing ---

void SpriteBatchNode::visit(Renderer* renderer, const kmMat4& parentTransform,
                            bool parentTransformUpdated) {
  if (!_visible) return;
  sortAllChildren();
  // The model-view matrix is recomputed only when this node or an ancestor moved.
  const bool dirty = parentTransformUpdated || _transformUpdated;
  if (dirty) _modelViewTransform = transform(parentTransform);
  _transformUpdated = false;

  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);
  // Children are not visited: draw refreshes them and submits one command for the whole atlas.
  draw(renderer, _modelViewTransform, dirty);
  kmGLPopMatrix();
  setOrderOfArrival(0);
}

void SpriteBatchNode::draw(Renderer* renderer, const kmMat4& transform, bool) {
  // An empty atlas issues no command.
  if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) return;
  // Each direct child refreshes its transform before the command is built from the atlas.
  for (Node* child : _children) child->updateTransform();
  // The one command carries the global z order, shader, blend mode, atlas and transform.
  _batchCommand.init(_globalZOrder, _shaderProgram, _blendFunc, _textureAtlas, transform);
  renderer->addCommand(&_batchCommand);
}

// --- Atlas bookkeeping ---

bool SpriteBatchNode::increaseAtlasCapacity() {
  const ssize_t capacity = _textureAtlas->getCapacity();
  if (capacity >= TextureAtlas::MAX_CAPACITY) {
    log("SpriteBatchNode: the atlas is full at %zd quads", capacity);
    return false;
  }
  // Example: capacity 29 grows to (29 + 1) * 4 / 3 = 40, and capacity 0 grows to 1; the result
  // never passes MAX_CAPACITY.
  const ssize_t quantity = std::min((capacity + 1) * 4 / 3, TextureAtlas::MAX_CAPACITY);
  return _textureAtlas->resizeCapacity(quantity);
}

void SpriteBatchNode::appendChild(Sprite* sprite) {
  _reorderChildDirty = true;
  sprite->setBatchNode(this);
  sprite->setDirty(true);
  // A full atlas is grown by a third before the quad is added.
  if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity()) increaseAtlasCapacity();

  // The sprite goes at the end of _descendants and takes that position as its atlas index, keeping
  // position and index equal until sorting moves it.
  _descendants.push_back(sprite);
  const auto index = ssize_t(_descendants.size()) - 1;
  sprite->setAtlasIndex(index);
  V3F_C4B_T2F_Quad quad = sprite->getQuad();
  _textureAtlas->insertQuad(&quad, index);

  // Children follow their parent at the end whatever their z; sortAllChildren puts them in drawing
  // order later, because _reorderChildDirty was set above.
  for (Node* child : sprite->getChildren()) appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite) {
  const ssize_t atlasIndex = sprite->getAtlasIndex();
  // An index outside the atlas removes no quad, but the sprite still leaves batched mode and
  // _descendants.
  if (atlasIndex >= 0 && atlasIndex < _textureAtlas->getTotalQuads()) {
    _textureAtlas->removeQuadAtIndex(atlasIndex);
  }
  sprite->setBatchNode(nullptr);

  auto found = std::find(_descendants.begin(), _descendants.end(), sprite);
  if (found != _descendants.end()) {
    // Every later descendant moves down one position, so its atlas index is lowered to keep index
    // equal to position.
    for (auto later = found + 1; later != _descendants.end(); ++later) {
      (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
    }
    _descendants.erase(found);
  }

  // Children are removed after their parent, and each removal shifts later indices down again.
  for (Node* child : sprite->getChildren()) removeSpriteFromAtlas(static_cast<Sprite*>(child));
}

ssize_t SpriteBatchNode::rebuildIndexInOrder(Node* parent, ssize_t index) {
  const Vector<Node*>& children = parent->getChildren();
  // Example: a sprite with two leaf children at z -1 and z 2, called with index 5, gives the z -1
  // child 5, the sprite 6 and the z 2 child 7, and returns 8.
  for (Node* child : children) {
    if (child->getLocalZOrder() < 0) index = rebuildIndexInOrder(child, index);
  }
  // The batch node itself has no quad, so it takes no index.
  if (parent != this) {
    if (auto* sprite = dynamic_cast<Sprite*>(parent)) {
      sprite->setAtlasIndex(index);
      ++index;
    }
  }
  for (Node* child : children) {
    if (child->getLocalZOrder() >= 0) index = rebuildIndexInOrder(child, index);
  }
  return index;
}

ssize_t SpriteBatchNode::highestAtlasIndexInChild(Sprite* sprite) {
  // Follows the last child at each level down to a leaf and returns that leaf's index.
  while (!sprite->getChildren().empty())
    sprite = static_cast<Sprite*>(sprite->getChildren().back());
  return sprite->getAtlasIndex();
}

ssize_t SpriteBatchNode::lowestAtlasIndexInChild(Sprite* sprite) {
  // Follows the first child at each level down to a leaf.
  while (!sprite->getChildren().empty()) {
    sprite = static_cast<Sprite*>(sprite->getChildren().front());
  }
  return sprite->getAtlasIndex();
}

ssize_t SpriteBatchNode::atlasIndexForChild(Sprite* sprite, int z) {
  Node* parent = sprite->getParent();
  // A sprite with no parent, or one not listed among its parent's children, gets 0.
  if (!parent) return 0;
  const Vector<Node*>& siblings = parent->getChildren();
  const ssize_t childIndex = siblings.getIndex(sprite);
  if (childIndex < 0) return 0;
  auto* previous = childIndex > 0 ? static_cast<Sprite*>(siblings.at(childIndex - 1)) : nullptr;

  // A direct child of the batch goes right after the deepest last descendant of the previous
  // sibling, or at 0 when it is the first child.
  if (parent == this) return previous ? highestAtlasIndexInChild(previous) + 1 : 0;

  auto* parentSprite = static_cast<Sprite*>(parent);
  // First child of a sprite: a negative z takes the parent's index, so it lands before the parent;
  // otherwise it goes right after the parent.
  if (!previous) return z < 0 ? parentSprite->getAtlasIndex() : parentSprite->getAtlasIndex() + 1;
  // Previous sibling on the same side of z 0: the sprite goes after that sibling's deepest last
  // descendant.
  if ((previous->getLocalZOrder() < 0) == (z < 0)) return highestAtlasIndexInChild(previous) + 1;
  // Previous sibling has negative z and this one does not, so the parent lies between them and the
  // sprite goes right after the parent.
  return parentSprite->getAtlasIndex() + 1;
}

void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, ssize_t index) {
  if (!sprite || index < 0) return;
  // Grows until the index lies inside the capacity and at least one slot is free; when growth
  // fails, the sprite is left untouched and not batched.
  while (index >= _textureAtlas->getCapacity() ||
         _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads()) {
    if (!increaseAtlasCapacity()) return;
  }
  sprite->setBatchNode(this);
  sprite->setAtlasIndex(index);
  V3F_C4B_T2F_Quad quad = sprite->getQuad();
  _textureAtlas->insertQuad(&quad, index);
  sprite->setDirty(true);
  // Marked dirty and updated right away rather than waiting for the next draw.
  sprite->updateTransform();
}

SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int z, int tag) {
  if (!child) return this;
  // z serves as the atlas index here, not only as the local z order.
  child->setAtlasIndex(z);
  // The sprite goes before the first descendant whose atlas index is at least z, which keeps
  // _descendants in ascending index order.
  auto position = std::find_if(_descendants.begin(), _descendants.end(),
                               [z](const Sprite* sprite) { return sprite->getAtlasIndex() >= z; });
  _descendants.insert(position, child);
  Node::addChild(child, z, tag);
  // Clears the reorder flag, so the next visit does not sort and re-index these sprites, which
  // have no quads.
  reorderBatch(false);
  return this;
}

}  // namespace kite
