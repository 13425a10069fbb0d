#pragma once

#include "kite/2d/transitions/TransitionScene.h"

namespace kite {

class NodeGrid;

// Transitions drawn through grid effects: a NodeGrid proxy (made in the constructor,
// retained, never a child) takes a scene as its target, runs the grid action and is drawn in
// place of the scene; the recipe ends with `finish` and a StopGrid. The tile grid is
// ((int)(W / H × 12), 12) tiles for window size W × H. `create` (duration in seconds, incoming
// scene) returns an autoreleased transition, or null when the scene is refused. Main thread
// only.

// The outgoing scene's tiles switch off one by one in a random order (reseeded with 0),
// uncovering the incoming scene.
class TransitionTurnOffTiles : public TransitionScene, public TransitionEaseScene {
 public:
  static TransitionTurnOffTiles* create(float t, Scene* scene);

  ~TransitionTurnOffTiles() override;

  // The action unchanged.
  ActionInterval* easeActionWithAction(ActionInterval* action) override;

  void onEnter() override;
  void onExit() override;
  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

 protected:
  TransitionTurnOffTiles();
  void sceneOrder() override;

  NodeGrid* _outSceneProxy = nullptr;
};

// The outgoing scene's three columns fly apart; at the midpoint the incoming scene's fly
// back together. Only the proxy is drawn.
class TransitionSplitCols : public TransitionScene, public TransitionEaseScene {
 public:
  static TransitionSplitCols* create(float t, Scene* scene);

  ~TransitionSplitCols() override;

  // The split of the first half (a new action).
  virtual ActionInterval* action();
  ActionInterval* easeActionWithAction(ActionInterval* action) override;

  void onEnter() override;
  void onExit() override;
  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

 protected:
  TransitionSplitCols();
  // At the midpoint: the proxy shows the incoming scene.
  void retargetToInScene();

  NodeGrid* _gridProxy = nullptr;
};

// The same with three rows.
class TransitionSplitRows : public TransitionSplitCols {
 public:
  static TransitionSplitRows* create(float t, Scene* scene);

  ActionInterval* action() override;

 protected:
  TransitionSplitRows() = default;
};

// The outgoing scene's tiles shrink away from the bottom-left corner toward the top right.
class TransitionFadeTR : public TransitionScene, public TransitionEaseScene {
 public:
  static TransitionFadeTR* create(float t, Scene* scene);

  ~TransitionFadeTR() override;

  // The tile action over a grid of `size` tiles (a new action).
  virtual ActionInterval* actionWithSize(const Size& size);
  // The action unchanged.
  ActionInterval* easeActionWithAction(ActionInterval* action) override;

  void onEnter() override;
  void onExit() override;
  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

 protected:
  TransitionFadeTR();
  void sceneOrder() override;

  NodeGrid* _outSceneProxy = nullptr;
};

// From the top-right corner.
class TransitionFadeBL : public TransitionFadeTR {
 public:
  static TransitionFadeBL* create(float t, Scene* scene);
  ActionInterval* actionWithSize(const Size& size) override;

 protected:
  TransitionFadeBL() = default;
};

// Row by row from the bottom.
class TransitionFadeUp : public TransitionFadeTR {
 public:
  static TransitionFadeUp* create(float t, Scene* scene);
  ActionInterval* actionWithSize(const Size& size) override;

 protected:
  TransitionFadeUp() = default;
};

// Row by row from the top.
class TransitionFadeDown : public TransitionFadeTR {
 public:
  static TransitionFadeDown* create(float t, Scene* scene);
  ActionInterval* actionWithSize(const Size& size) override;

 protected:
  TransitionFadeDown() = default;
};

// The tile grid of the turn-off and tile-fade kinds for the window size.
Size transitionTileGridSize(const Size& winSize);

}  // namespace kite
