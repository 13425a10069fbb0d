#pragma once

#include <string>

#include "kite/2d/Node.h"
#include "kite/base/ccArray.h"

namespace kite {

// A parallax child's ratio and offset. The child is not retained: the parallax node
// holds it as a child for as long as this record lives. `create` returns it autoreleased.
class PointObject : public Ref {
 public:
  static PointObject* create(const Point& ratio, const Point& offset);

  const Point& getRatio() const { return _ratio; }
  void setRatio(const Point& ratio) { _ratio = ratio; }
  const Point& getOffset() const { return _offset; }
  void setOffset(const Point& offset) { _offset = offset; }
  Node* getChild() const { return _child; }
  void setChild(Node* child) { _child = child; }

 private:
  PointObject(const Point& ratio, const Point& offset) : _ratio(ratio), _offset(offset) {}

  Point _ratio;
  Point _offset;
  Node* _child = nullptr;
};

// Moves its children at different speeds as the node (or any ancestor) moves, for layered
// scrolling backgrounds. Whenever the node's absolute position p changes, each child is
// placed at offset + p × ratio − p: ratio (1, 1) moves with the node, (0, 0) stays fixed
// on screen. Positions are updated when the node is visited. Children are added only
// with a ratio and an offset. `create` returns an autoreleased node. Main thread only.
class ParallaxNode : public Node {
 public:
  static ParallaxNode* create();

  ~ParallaxNode() override;

  // Adds the child (which must have no parent) under its own tag and places it at once.
  void addChild(Node* child, int z, const Point& ratio, const Point& offset);
  // Refused (the child stays out of the tree): children need a ratio and an offset.
  void addChild(Node* child, int z, int tag) override;
  using Node::addChild;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using Node::visit;

  // "<ParallaxNode | Tag = %d>".
  std::string getDescription() const override;

  // The point objects, one per child, in the order of adding.
  ccArray* getParallaxArray() { return _parallaxArray; }
  const ccArray* getParallaxArray() const { return _parallaxArray; }
  // Takes over `array` (null means an empty one) and frees the one held before.
  void setParallaxArray(ccArray* array);

 protected:
  ParallaxNode();

  // The node's position plus the positions of all its ancestors.
  Point absolutePosition() const;

  ccArray* _parallaxArray = nullptr;
  Point _lastPosition{-100, -100};
};

}  // namespace kite
