#pragma once

#include "kite/2d/actions/Action.h"
#include "kite/math/Geometry.h"

namespace kite {

// Keeps the node it runs on (a layer or scene) placed so that the followed node stays at
// the centre of the screen, optionally never showing anything outside a world rectangle.
// Retains the followed node. Done once the followed node leaves the running scene.
// Main thread only.
class Follow : public Action {
 public:
  // rect = Rect::ZERO follows without bounds. The screen size is read now.
  static Follow* create(Node* followedNode, const Rect& rect = Rect::ZERO);

  ~Follow() override;

  bool isBoundarySet() const { return _boundarySet; }
  // Stores the flag only; the boundaries are not recomputed.
  void setBoudarySet(bool value) { _boundarySet = value; }

  Follow* clone() const override;
  Follow* reverse() const override;
  void step(float dt) override;
  bool isDone() const override;
  void stop() override;

 protected:
  Follow() = default;
  bool initWithTarget(Node* followedNode, const Rect& rect);

  Node* _followedNode = nullptr;
  bool _boundarySet = false;
  bool _boundaryFullyCovered = false;
  Point _halfScreenSize;
  Point _fullScreenSize;
  float _leftBoundary = 0;
  float _rightBoundary = 0;
  float _topBoundary = 0;
  float _bottomBoundary = 0;
  Rect _worldRect;
};

}  // namespace kite
