/*
 * Runs the shared life of every transition. initWithDuration retains the incoming scene, and also
 * retains as outgoing scene the one running at the time, or a new empty scene. onEnter and onExit
 * pass the enter and exit calls on to both scenes around the subclass's recipe, and draw visits
 * both in the order sceneOrder sets. finish resets both scenes; a later scheduled call then
 * replaces the transition with the incoming scene. The constructor registers the two scene tests
 * the director uses to recognise transitions and to refuse uninitialised ones.
 */
#include "kite/2d/transitions/TransitionScene.h"

#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"

namespace kite {

namespace {

bool isTransitionScene(Scene* scene) { return dynamic_cast<TransitionScene*>(scene) != nullptr; }

// A transition made by `new` and never initialised has nothing to bring in.
bool isRunnableScene(Scene* scene) {
  auto* transition = dynamic_cast<TransitionScene*>(scene);
  return !transition || transition->getInScene();
}

void resetSceneForSwap(Scene* scene, bool visible) {
  scene->setVisible(visible);
  scene->setPosition(Point(0, 0));
  scene->setScale(1.0f);
  scene->setRotation(0.0f);
  scene->setAdditionalTransform(nullptr);
}

}  // namespace

// _alive points back at this object until the destructor clears it, so anything holding a copy can
// tell the transition is gone.
TransitionScene::TransitionScene() : _alive(std::make_shared<TransitionScene*>(this)) {
  Director* director = Director::getInstance();
  director->setTransitionSceneTest(isTransitionScene);
  director->setSceneRunnableTest(isRunnableScene);
}

TransitionScene::~TransitionScene() {
  *_alive = nullptr;
  if (_inScene) _inScene->release();
  if (_outScene) _outScene->release();
}

TransitionScene* TransitionScene::create(float t, Scene* scene) {
  auto* ret = new TransitionScene();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

bool TransitionScene::initWithDuration(float t, Scene* scene) {
  if (!scene) {
    log("TransitionScene: no incoming scene");
    return false;
  }
  Director* director = Director::getInstance();
  if (scene == this || scene == director->getRunningScene() || scene->isRunning()) {
    log("TransitionScene: the incoming scene is already running");
    return false;
  }
  if (isRunning()) {
    log("TransitionScene: a running transition cannot be initialised again");
    return false;
  }
  if (!Scene::init()) return false;

  _duration = t;
  scene->retain();
  // The new scene is retained before the old one is released, so re-initialising with the same
  // scene keeps it alive.
  if (_inScene) _inScene->release();
  _inScene = scene;

  Scene* out = director->getRunningScene();
  // With no running scene, a new empty scene serves as the outgoing one, so the recipes always
  // have two scenes.
  if (!out) out = Scene::create();
  if (out) out->retain();
  if (_outScene) _outScene->release();
  _outScene = out;
  if (!_outScene) return false;

  _finished = false;
  // Called last so that overrides can read fields set before the base init.
  sceneOrder();
  return true;
}

void TransitionScene::sceneOrder() { _isInSceneOnTop = true; }

void TransitionScene::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  Scene::draw(renderer, transform, transformUpdated);
  if (!_inScene) return;
  if (_isInSceneOnTop) {
    _outScene->visit(renderer, transform, transformUpdated);
    _inScene->visit(renderer, transform, transformUpdated);
  } else {
    _inScene->visit(renderer, transform, transformUpdated);
    _outScene->visit(renderer, transform, transformUpdated);
  }
}

void TransitionScene::finish() {
  if (!_inScene || !isRunning()) {
    log("TransitionScene::finish: the transition is not running");
    return;
  }
  if (_finished) {
    log("TransitionScene::finish: the transition has finished already");
    return;
  }
  // A second finish call then logs and returns.
  _finished = true;
  resetSceneForSwap(_inScene, true);
  resetSceneForSwap(_outScene, false);
  // The swap waits for a scheduled call instead of replacing the scene inside the caller.
  schedule(scheduleSelector(&TransitionScene::swapScenes), 0);
}

void TransitionScene::swapScenes(float /*dt*/) {
  // Unscheduled first so the swap runs only once.
  unschedule(scheduleSelector(&TransitionScene::swapScenes));
  Director* director = Director::getInstance();
  _isSendCleanupToScene = director->isSendCleanupToScene();
  // Skipped when another scene has replaced the transition in the meantime.
  if (director->getRunningScene() == this) director->replaceScene(_inScene);
  // Visible again should it be shown later.
  _outScene->setVisible(true);
}

void TransitionScene::stopRecipeActions(Node* node) {
  if (!node) return;
  node->stopAllActions();
  for (Node* child : node->getChildren()) stopRecipeActions(child);
}

void TransitionScene::hideOutShowIn() {
  if (!_inScene) return;
  _inScene->setVisible(true);
  _outScene->setVisible(false);
}

void TransitionScene::onEnter() {
  Scene::onEnter();
  if (!_inScene) return;
  // Input stays off for the whole transition and is turned back on in onExit.
  if (_eventDispatcher) _eventDispatcher->setEnabled(false);
  _outScene->onExitTransitionDidStart();
  _inScene->onEnter();
}

void TransitionScene::onExit() {
  Scene::onExit();
  if (!_inScene) return;
  if (_eventDispatcher) _eventDispatcher->setEnabled(true);
  _outScene->onExit();
  _inScene->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup() {
  Scene::cleanup();
  // The outgoing scene is cleaned up only when the director asked for cleanup at the time of the
  // swap.
  if (_isSendCleanupToScene && _outScene) _outScene->cleanup();
}

// --- TransitionSceneOriented ---

TransitionSceneOriented* TransitionSceneOriented::create(float t, Scene* scene,
                                                         Orientation orientation) {
  auto* ret = new TransitionSceneOriented();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene, orientation));
}

bool TransitionSceneOriented::initWithDuration(float t, Scene* scene, Orientation orientation) {
  if (!TransitionScene::initWithDuration(t, scene)) return false;
  _orientation = orientation;
  return true;
}

}  // namespace kite
