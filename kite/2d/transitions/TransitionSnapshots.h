#pragma once

#include "kite/2d/transitions/TransitionScene.h"

namespace kite {

class RenderTexture;

// Transitions over snapshots: in the frame it enters, the transition draws one or both
// scenes once into window-sized render textures and animates the snapshots instead of the
// live scenes. When a render texture cannot be made, the transition finishes at once (the
// hand-off follows on the next frames). `create` (duration in seconds, incoming scene)
// returns an autoreleased transition, or null when the scene is refused. Main thread only.

// The outgoing scene's snapshot fades out over the incoming scene's; neither live scene is
// drawn until the swap.
class TransitionCrossFade : public TransitionScene {
 public:
  static TransitionCrossFade* create(float t, Scene* scene);

  void onEnter() override;
  void onExit() override;
  using Node::draw;
  // Draws nothing itself: only the layer of snapshots (a child) shows.
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

 protected:
  TransitionCrossFade() = default;
};

// A progress timer over a snapshot uncovers the incoming scene. The base builds no progress
// node and therefore finishes at once; the kinds below choose the timer.
class TransitionProgress : public TransitionScene {
 public:
  static TransitionProgress* create(float t, Scene* scene);

  void onEnter() override;
  void onExit() override;

 protected:
  TransitionProgress() = default;
  void sceneOrder() override;

  // The progress timer over the render texture's sprite, or null (the base).
  virtual Node* makeProgressNode(RenderTexture* texture);
  // Which scene is captured and the percentages the timer runs between.
  virtual void setupProgress();

  float _to = 0;
  float _from = 0;
  Scene* _sceneToBeModified = nullptr;  // one of the two scenes, not retained
};

// Counter-clockwise radial wipe.
class TransitionProgressRadialCCW : public TransitionProgress {
 public:
  static TransitionProgressRadialCCW* create(float t, Scene* scene);

 protected:
  TransitionProgressRadialCCW() = default;
  Node* makeProgressNode(RenderTexture* texture) override;
};

// Clockwise radial wipe.
class TransitionProgressRadialCW : public TransitionProgress {
 public:
  static TransitionProgressRadialCW* create(float t, Scene* scene);

 protected:
  TransitionProgressRadialCW() = default;
  Node* makeProgressNode(RenderTexture* texture) override;
};

// Horizontal bar wipe.
class TransitionProgressHorizontal : public TransitionProgress {
 public:
  static TransitionProgressHorizontal* create(float t, Scene* scene);

 protected:
  TransitionProgressHorizontal() = default;
  Node* makeProgressNode(RenderTexture* texture) override;
};

// Vertical bar wipe.
class TransitionProgressVertical : public TransitionProgress {
 public:
  static TransitionProgressVertical* create(float t, Scene* scene);

 protected:
  TransitionProgressVertical() = default;
  Node* makeProgressNode(RenderTexture* texture) override;
};

// The incoming scene's snapshot grows from the centre over the live outgoing scene.
class TransitionProgressInOut : public TransitionProgress {
 public:
  static TransitionProgressInOut* create(float t, Scene* scene);

 protected:
  TransitionProgressInOut() = default;
  Node* makeProgressNode(RenderTexture* texture) override;
  void sceneOrder() override;
  void setupProgress() override;
};

// The outgoing scene's snapshot shrinks toward the centre.
class TransitionProgressOutIn : public TransitionProgress {
 public:
  static TransitionProgressOutIn* create(float t, Scene* scene);

 protected:
  TransitionProgressOutIn() = default;
  Node* makeProgressNode(RenderTexture* texture) override;
};

}  // namespace kite
