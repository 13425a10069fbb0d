#pragma once

#include "kite/2d/transitions/TransitionScene.h"
#include "kite/renderer/CustomCommand.h"

namespace kite {

class NodeGrid;

// The page turn: forward, the outgoing scene curls away over the incoming one; backwards,
// the incoming scene un-curls over the outgoing one. Each scene is drawn through a NodeGrid
// proxy (made in the constructor, retained); the scene on top is drawn with its depth biased
// toward the viewer (polygon offset -20, -20). The grid is 16 × 12 on a wide window and
// 12 × 16 otherwise. Main thread only.
class TransitionPageTurn : public TransitionScene {
 public:
  // Autoreleased; null when the incoming scene is refused.
  static TransitionPageTurn* create(float t, Scene* scene, bool backwards);

  // A transition that is not initialised yet (owned by the caller): it must get
  // `initWithDuration` before it is handed to the director, which refuses it otherwise.
  TransitionPageTurn();
  ~TransitionPageTurn() override;

  // Sets the direction before the base initialisation (which reads it for the draw order).
  bool initWithDuration(float t, Scene* scene, bool backwards);

  // The page-turn action over a grid of `vector` tiles, reversed when turning backwards.
  ActionInterval* actionWithSize(const Size& vector);

  void onEnter() override;
  void onExit() override;
  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

 protected:
  void sceneOrder() override;
  void beginPolygonOffset();
  void endPolygonOffset();

  NodeGrid* _inSceneProxy = nullptr;
  NodeGrid* _outSceneProxy = nullptr;
  bool _back = false;
  CustomCommand _polygonOffsetOnCommand;
  CustomCommand _polygonOffsetOffCommand;
};

// The page grid for the window size: 16 × 12 when wider than high, else 12 × 16.
Size pageTurnGridSize(const Size& winSize);

}  // namespace kite
