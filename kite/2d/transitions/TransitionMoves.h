#pragma once

#include "kite/2d/transitions/TransitionScene.h"

namespace kite {

// Transitions that move, scale and turn the two scenes themselves with ordinary actions.
// Each `create` (duration in seconds, incoming scene) returns an autoreleased transition, or
// null when the incoming scene is refused (see TransitionScene). Main thread only.

// The outgoing scene spins away and shrinks in the first half; the incoming one spins in.
class TransitionRotoZoom : public TransitionScene {
 public:
  static TransitionRotoZoom* create(float t, Scene* scene);
  void onEnter() override;

 protected:
  TransitionRotoZoom() = default;
};

// The outgoing scene shrinks and jumps away; the incoming one jumps in and grows.
class TransitionJumpZoom : public TransitionScene {
 public:
  static TransitionJumpZoom* create(float t, Scene* scene);
  void onEnter() override;

 protected:
  TransitionJumpZoom() = default;
};

// The incoming scene slides in from the left over the outgoing one.
class TransitionMoveInL : public TransitionScene, public TransitionEaseScene {
 public:
  static TransitionMoveInL* create(float t, Scene* scene);

  // The move the incoming scene makes (a new action).
  virtual ActionInterval* action();
  ActionInterval* easeActionWithAction(ActionInterval* action) override;
  // Puts the incoming scene at its start.
  virtual void placeInScene();

  void onEnter() override;

 protected:
  TransitionMoveInL() = default;
};

// From the right.
class TransitionMoveInR : public TransitionMoveInL {
 public:
  static TransitionMoveInR* create(float t, Scene* scene);
  void placeInScene() override;

 protected:
  TransitionMoveInR() = default;
};

// From the top.
class TransitionMoveInT : public TransitionMoveInL {
 public:
  static TransitionMoveInT* create(float t, Scene* scene);
  void placeInScene() override;

 protected:
  TransitionMoveInT() = default;
};

// From the bottom.
class TransitionMoveInB : public TransitionMoveInL {
 public:
  static TransitionMoveInB* create(float t, Scene* scene);
  void placeInScene() override;

 protected:
  TransitionMoveInB() = default;
};

// The incoming scene pushes the outgoing one out to the right, coming in from the left (the
// two overlap by half a point). The outgoing scene is drawn on top.
class TransitionSlideInL : public TransitionScene, public TransitionEaseScene {
 public:
  static TransitionSlideInL* create(float t, Scene* scene);

  ActionInterval* easeActionWithAction(ActionInterval* action) override;
  // The move both scenes make (a new action each call).
  virtual ActionInterval* action();
  virtual void placeInScene();

  void onEnter() override;

 protected:
  TransitionSlideInL() = default;
  void sceneOrder() override;
};

// From the right; the incoming scene is drawn on top.
class TransitionSlideInR : public TransitionSlideInL {
 public:
  static TransitionSlideInR* create(float t, Scene* scene);
  ActionInterval* action() override;
  void placeInScene() override;

 protected:
  TransitionSlideInR() = default;
  void sceneOrder() override;
};

// From the top; the outgoing scene is drawn on top.
class TransitionSlideInT : public TransitionSlideInL {
 public:
  static TransitionSlideInT* create(float t, Scene* scene);
  ActionInterval* action() override;
  void placeInScene() override;

 protected:
  TransitionSlideInT() = default;
  void sceneOrder() override;
};

// From the bottom; the incoming scene is drawn on top.
class TransitionSlideInB : public TransitionSlideInL {
 public:
  static TransitionSlideInB* create(float t, Scene* scene);
  ActionInterval* action() override;
  void placeInScene() override;

 protected:
  TransitionSlideInB() = default;
  void sceneOrder() override;
};

// The outgoing scene shrinks toward its left third while the incoming one grows.
class TransitionShrinkGrow : public TransitionScene, public TransitionEaseScene {
 public:
  static TransitionShrinkGrow* create(float t, Scene* scene);

  ActionInterval* easeActionWithAction(ActionInterval* action) override;
  void onEnter() override;

 protected:
  TransitionShrinkGrow() = default;
};

// The outgoing scene turns away by a quarter turn and the incoming one turns in (orbit
// cameras); the two-argument creates turn the positive way.
class TransitionFlipX : public TransitionSceneOriented {
 public:
  static TransitionFlipX* create(float t, Scene* s, Orientation o);
  static TransitionFlipX* create(float t, Scene* s);
  void onEnter() override;

 protected:
  TransitionFlipX() = default;
};

class TransitionFlipY : public TransitionSceneOriented {
 public:
  static TransitionFlipY* create(float t, Scene* s, Orientation o);
  static TransitionFlipY* create(float t, Scene* s);
  void onEnter() override;

 protected:
  TransitionFlipY() = default;
};

class TransitionFlipAngular : public TransitionSceneOriented {
 public:
  static TransitionFlipAngular* create(float t, Scene* s, Orientation o);
  static TransitionFlipAngular* create(float t, Scene* s);
  void onEnter() override;

 protected:
  TransitionFlipAngular() = default;
};

// The flips with the scenes shrinking to half size while they turn.
class TransitionZoomFlipX : public TransitionSceneOriented {
 public:
  static TransitionZoomFlipX* create(float t, Scene* s, Orientation o);
  static TransitionZoomFlipX* create(float t, Scene* s);
  void onEnter() override;

 protected:
  TransitionZoomFlipX() = default;
};

class TransitionZoomFlipY : public TransitionSceneOriented {
 public:
  static TransitionZoomFlipY* create(float t, Scene* s, Orientation o);
  static TransitionZoomFlipY* create(float t, Scene* s);
  void onEnter() override;

 protected:
  TransitionZoomFlipY() = default;
};

class TransitionZoomFlipAngular : public TransitionSceneOriented {
 public:
  static TransitionZoomFlipAngular* create(float t, Scene* s, Orientation o);
  static TransitionZoomFlipAngular* create(float t, Scene* s);
  void onEnter() override;

 protected:
  TransitionZoomFlipAngular() = default;
};

// Fades to an opaque colour over both scenes, swaps them under it, and fades back.
class TransitionFade : public TransitionScene {
 public:
  // Through black.
  static TransitionFade* create(float duration, Scene* scene);
  static TransitionFade* create(float duration, Scene* scene, const Color3B& color);

  void onEnter() override;
  void onExit() override;

 protected:
  TransitionFade() = default;
  bool initWithDuration(float t, Scene* scene, const Color3B& color);

  Color4B _color;
};

}  // namespace kite
