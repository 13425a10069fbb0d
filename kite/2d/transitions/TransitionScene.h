#pragma once

#include <memory>

#include "kite/2d/Scene.h"
#include "kite/2d/actions/ActionInstant.h"

namespace kite {

class ActionInterval;

// A scene that stands in for the running scene while it animates from it (the outgoing
// scene) to a new one (the incoming scene), then hands the incoming scene to the director.
// Hand it to `Director::replaceScene` or `pushScene` like any scene. From its `onEnter` to
// its `onExit` the global event dispatcher is off. Retains both scenes; the scenes are not
// its children and are drawn only by its `draw`. A kind adds its recipe in `onEnter`, which
// ends by calling `finish`.
//
// Creation refuses (null, logged) a null incoming scene and one that is already running;
// the director refuses a transition that has no incoming scene (one made by `new` and never
// initialised). `finish` before the transition runs, or a second time, does nothing but
// log. `create` returns an autoreleased object. Main thread only.
class TransitionScene : public Scene {
 public:
  // Which way the oriented kinds turn; the two values 0 and 1.
  enum class Orientation {
    LEFT_OVER = 0,
    RIGHT_OVER = 1,
    UP_OVER = 0,
    DOWN_OVER = 1,
  };

  static TransitionScene* create(float t, Scene* scene);

  ~TransitionScene() override;

  // Takes the running scene (or a new empty one) as the outgoing scene; false, logged, for a
  // null or running incoming scene, or while the transition itself runs.
  bool initWithDuration(float t, Scene* scene);

  // Ends the transition: both scenes are reset (visible in, hidden out, at (0, 0), scale 1,
  // rotation 0, no additional transform) and the hand-off to the director is scheduled.
  void finish();
  // Shows the incoming scene and hides the outgoing one.
  void hideOutShowIn();

  Scene* getInScene() const { return _inScene; }
  Scene* getOutScene() const { return _outScene; }
  float getDuration() const { return _duration; }
  bool isInSceneOnTop() const { return _isInSceneOnTop; }
  // Points at the transition while it exists, and at null once it is destroyed.
  std::shared_ptr<TransitionScene*> aliveReference() const { return _alive; }

  void onEnter() override;
  void onExit() override;
  void cleanup() override;
  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  // Sets which scene is drawn on top; called once by `initWithDuration`.
  virtual void sceneOrder();

 protected:
  TransitionScene();

  // The scheduled hand-off of the incoming scene to the director.
  void swapScenes(float dt);
  // Stops what is left of a recipe on a node of the transition's own and its subtree (the
  // rest of a recipe that `finish` cut short would otherwise wait, paused, for good).
  static void stopRecipeActions(Node* node);

  Scene* _inScene = nullptr;
  Scene* _outScene = nullptr;
  float _duration = 0;
  bool _isInSceneOnTop = false;
  bool _isSendCleanupToScene = false;
  bool _finished = false;
  std::shared_ptr<TransitionScene*> _alive;
};

// A transition whose kind turns one of two ways.
class TransitionSceneOriented : public TransitionScene {
 public:
  // Null when the base initialisation fails.
  static TransitionSceneOriented* create(float t, Scene* scene, Orientation orientation);

  Orientation getOrientation() const { return _orientation; }

 protected:
  TransitionSceneOriented() = default;
  bool initWithDuration(float t, Scene* scene, Orientation orientation);

  Orientation _orientation = Orientation::LEFT_OVER;
};

// The kinds that ease their animation: the action wrapped in the kind's ease, or the action
// itself. Not reference counted; reach it from a transition with a dynamic cast.
class TransitionEaseScene {
 public:
  virtual ~TransitionEaseScene() = default;
  virtual ActionInterval* easeActionWithAction(ActionInterval* action) = 0;
};

// A CallFunc that calls `method` on the transition while it exists; once the transition is
// gone (a recipe's steps may outlive a transition that left the director early) it does
// nothing. It holds no reference, so it makes no cycle with the transition.
template <class T>
CallFunc* transitionCall(T* transition, void (T::*method)()) {
  std::shared_ptr<TransitionScene*> alive = transition->aliveReference();
  return CallFunc::create([alive, method] {
    if (*alive) (static_cast<T*>(*alive)->*method)();
  });
}

// The last step of every recipe: `finish` on the transition.
inline CallFunc* transitionFinishCall(TransitionScene* transition) {
  return transitionCall(transition, &TransitionScene::finish);
}

// Tags of the children the layer kinds add.
constexpr int kSceneFade = static_cast<int>(0xFADEFADE);
constexpr int kSceneRadial = 0xC001;

}  // namespace kite
