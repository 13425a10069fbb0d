/*
 * Keeps children of a parallax layer placed by a stored ratio and offset, so layers scroll at
 * different speeds. Each added child gets a PointObject record appended to a ccArray. visit
 * recomputes every recorded child's position from the node's absolute position whenever that
 * position differs from the one last used, and then visits like a plain node. Removing a child
 * drops its record first and then removes the child from the tree.
 */
#include "kite/2d/ParallaxNode.h"

#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"

namespace kite {

PointObject* PointObject::create(const Point& ratio, const Point& offset) {
  auto* object = new PointObject(ratio, offset);
  object->autorelease();
  return object;
}

// Starts with room for five records; appends resize the array as needed.
ParallaxNode::ParallaxNode() : _parallaxArray(ccArrayNew(5)) {}

ParallaxNode::~ParallaxNode() { ccArrayFree(_parallaxArray); }

ParallaxNode* ParallaxNode::create() {
  auto* node = new ParallaxNode();
  node->autorelease();
  return node;
}

std::string ParallaxNode::getDescription() const {
  return StringUtils::format("<ParallaxNode | Tag = %d>", _tag);
}

void ParallaxNode::setParallaxArray(ccArray* array) {
  if (array == _parallaxArray) return;
  ccArrayFree(_parallaxArray);
  // Null is replaced by a new empty array, so removeChild and visit can always read num.
  _parallaxArray = array ? array : ccArrayNew(5);
}

void ParallaxNode::addChild(Node* child, int z, const Point& ratio, const Point& offset) {
  if (!child || child->getParent()) {
    log("ParallaxNode::addChild: the child is null or already has a parent");
    return;
  }
  PointObject* object = PointObject::create(ratio, offset);
  object->setChild(child);
  ccArrayAppendObjectWithResize(_parallaxArray, object);

  const Point p = absolutePosition();
  // Positions are relative to this node, so subtracting p leaves the child on screen at offset + p
  // × ratio. Example: offset (10, 0), ratio (0.5, 1), p (200, 50) gives a local position of (-90,
  // 0), which is x 110 on screen.
  child->setPosition(offset.x + p.x * ratio.x - p.x, offset.y + p.y * ratio.y - p.y);
  Node::addChild(child, z, child->getTag());
}

void ParallaxNode::addChild(Node*, int, int) {
  log("ParallaxNode::addChild: children are added with a ratio and an offset");
}

void ParallaxNode::removeChild(Node* child, bool cleanup) {
  for (ssize_t i = 0; i < _parallaxArray->num; ++i) {
    auto* object = static_cast<PointObject*>(_parallaxArray->arr[i]);
    if (object && object->getChild() == child) {
      // Only the first record holding this child is removed; Node::removeChild still runs when no
      // record matched.
      ccArrayRemoveObjectAtIndex(_parallaxArray, i, true);
      break;
    }
  }
  Node::removeChild(child, cleanup);
}

void ParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
  ccArrayRemoveAllObjects(_parallaxArray);
  Node::removeAllChildrenWithCleanup(cleanup);
}

Point ParallaxNode::absolutePosition() const {
  Point position = _position;
  // Adds the positions of every ancestor up to the root, with no other transform applied.
  for (const Node* node = _parent; node; node = node->getParent()) {
    position += node->getPosition();
  }
  return position;
}

void ParallaxNode::visit(Renderer* renderer, const kmMat4& parentTransform,
                         bool parentTransformUpdated) {
  const Point p = absolutePosition();
  // Children are repositioned only when the absolute position has moved since the last update,
  // which stores p in _lastPosition.
  if (!p.equals(_lastPosition)) {
    for (ssize_t i = 0; i < _parallaxArray->num; ++i) {
      auto* object = static_cast<PointObject*>(_parallaxArray->arr[i]);
      if (!object) continue;
      const Point& ratio = object->getRatio();
      const Point& offset = object->getOffset();
      if (Node* child = object->getChild()) {
        child->setPosition(offset.x + p.x * ratio.x - p.x, offset.y + p.y * ratio.y - p.y);
      }
    }
    _lastPosition = p;
  }
  Node::visit(renderer, parentTransform, parentTransformUpdated);
}

}  // namespace kite
