/*
 * Builds transitions drawn through grid effects. Each kind keeps a NodeGrid proxy that is no child
 * of the transition: onEnter aims it at a scene, enters it by hand and runs on it a grid action
 * sequence ending in finish and a StopGrid; draw visits it after Scene::draw; onExit detaches and
 * exits it and stops what is left of the sequence. The subclasses change only the action, the rows
 * split through action and the three further tile fades through actionWithSize.
 * transitionTileGridSize gives the tile grid that the turn-off and tile-fade kinds share.
 */
#include "kite/2d/transitions/TransitionTiles.h"

#include <algorithm>

#include "kite/2d/NodeGrid.h"
#include "kite/2d/actions/ActionEase.h"
#include "kite/2d/actions/ActionGrid.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionTiledGrid.h"
#include "kite/base/Director.h"

namespace kite {

namespace {

NodeGrid* newSceneProxy() {
  NodeGrid* proxy = NodeGrid::create();
  // Retained because the proxy is never added as a child; each owning kind's destructor releases
  // it.
  proxy->retain();
  return proxy;
}

void startSceneProxy(NodeGrid* proxy, Scene* target) {
  proxy->setTarget(target);
  // Entered by hand because, not being a child, it gets no enter or exit from the scene graph;
  // stopSceneProxy makes the matching exit.
  proxy->onEnter();
}

void stopSceneProxy(NodeGrid* proxy) {
  proxy->setTarget(nullptr);
  proxy->onExit();
  // What a cut-short recipe left on the proxy would wait, paused, for good.
  proxy->stopAllActions();
}

// The outgoing proxy over the incoming scene unless the incoming scene is on top.
void drawOverProxy(Node* proxy, Scene* in, bool inOnTop, Renderer* renderer,
                   const kmMat4& transform, bool transformUpdated) {
  // Example: the turn-off and tile-fade kinds set inOnTop false, so the incoming scene is drawn
  // first and the proxy's tiles over it.
  if (inOnTop) {
    proxy->visit(renderer, transform, transformUpdated);
    in->visit(renderer, transform, transformUpdated);
  } else {
    in->visit(renderer, transform, transformUpdated);
    proxy->visit(renderer, transform, transformUpdated);
  }
}

}  // namespace

Size transitionTileGridSize(const Size& winSize) {
  // The negated comparisons also catch NaN; any such size yields no columns.
  if (!(winSize.height > 0) || !(winSize.width > 0)) return Size(0, 12);
  // Beyond a million columns the grid is refused anyway.
  const float columns = std::min(winSize.width / winSize.height * 12, 1e6f);
  // Example: a 1136 x 640 window gives 1136 / 640 x 12 = 21.3, truncated to 21 columns by 12 rows;
  // the cap keeps the float within int range for the cast.
  return Size(static_cast<float>(static_cast<int>(columns)), 12);
}

// --- TransitionTurnOffTiles ---

TransitionTurnOffTiles::TransitionTurnOffTiles() : _outSceneProxy(newSceneProxy()) {}

TransitionTurnOffTiles::~TransitionTurnOffTiles() { _outSceneProxy->release(); }

TransitionTurnOffTiles* TransitionTurnOffTiles::create(float t, Scene* scene) {
  auto* ret = new TransitionTurnOffTiles();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionTurnOffTiles::sceneOrder() { _isInSceneOnTop = false; }

ActionInterval* TransitionTurnOffTiles::easeActionWithAction(ActionInterval* action) {
  return action;
}

void TransitionTurnOffTiles::onEnter() {
  TransitionScene::onEnter();
  // A transition never initialised has no incoming scene; it starts no proxy, and onExit matches
  // that by checking the same field.
  if (!_inScene) return;
  startSceneProxy(_outSceneProxy, _outScene);
  const Size gridSize = transitionTileGridSize(Director::getInstance()->getWinSize());
  ActionInterval* turnOff = easeActionWithAction(TurnOffTiles::create(_duration, gridSize));
  // finish runs before StopGrid; if the transition exits first, stopSceneProxy stops whatever of
  // the sequence is left.
  _outSceneProxy->runAction(
      Sequence::create(turnOff, transitionFinishCall(this), StopGrid::create(), nullptr));
}

void TransitionTurnOffTiles::onExit() {
  if (_inScene) stopSceneProxy(_outSceneProxy);
  TransitionScene::onExit();
}

void TransitionTurnOffTiles::draw(Renderer* renderer, const kmMat4& transform,
                                  bool transformUpdated) {
  // The scenes are no children, so after the transition's own drawing they are drawn here by hand.
  Scene::draw(renderer, transform, transformUpdated);
  if (!_inScene) return;
  drawOverProxy(_outSceneProxy, _inScene, _isInSceneOnTop, renderer, transform, transformUpdated);
}

// --- TransitionSplitCols, TransitionSplitRows ---

TransitionSplitCols::TransitionSplitCols() : _gridProxy(newSceneProxy()) {}

TransitionSplitCols::~TransitionSplitCols() { _gridProxy->release(); }

TransitionSplitCols* TransitionSplitCols::create(float t, Scene* scene) {
  auto* ret = new TransitionSplitCols();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

// Half the duration per half: with t = 1 the columns fly apart over 0.5 s and the incoming scene's
// fly back over the next 0.5 s.
ActionInterval* TransitionSplitCols::action() { return SplitCols::create(_duration / 2, 3); }

ActionInterval* TransitionSplitCols::easeActionWithAction(ActionInterval* action) {
  // The ease wraps the whole two-half sequence built in onEnter, not each half.
  return EaseInOut::create(action, 3.0f);
}

// Called through the alive reference at the midpoint, between the split and its reverse.
void TransitionSplitCols::retargetToInScene() { _gridProxy->setTarget(_inScene); }

void TransitionSplitCols::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  startSceneProxy(_gridProxy, _outScene);
  ActionInterval* split = action();
  // The second half is the same split reversed, now drawn over the incoming scene because the
  // retarget runs in between.
  ActionInterval* both =
      Sequence::create(split, transitionCall(this, &TransitionSplitCols::retargetToInScene),
                       split->reverse(), nullptr);
  _gridProxy->runAction(Sequence::create(easeActionWithAction(both), transitionFinishCall(this),
                                         StopGrid::create(), nullptr));
}

void TransitionSplitCols::onExit() {
  // Paired with the start in onEnter, which also happens only when there is an incoming scene.
  if (_inScene) stopSceneProxy(_gridProxy);
  TransitionScene::onExit();
}

void TransitionSplitCols::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  Scene::draw(renderer, transform, transformUpdated);
  if (!_inScene) return;
  // Neither live scene is visited: the proxy shows the outgoing scene in the first half and the
  // incoming one in the second.
  _gridProxy->visit(renderer, transform, transformUpdated);
}

TransitionSplitRows* TransitionSplitRows::create(float t, Scene* scene) {
  auto* ret = new TransitionSplitRows();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

// The rows kind inherits onEnter, the ease and the drawing; only the split differs.
ActionInterval* TransitionSplitRows::action() { return SplitRows::create(_duration / 2, 3); }

// --- Tile fades ---

TransitionFadeTR::TransitionFadeTR() : _outSceneProxy(newSceneProxy()) {}

TransitionFadeTR::~TransitionFadeTR() { _outSceneProxy->release(); }

TransitionFadeTR* TransitionFadeTR::create(float t, Scene* scene) {
  auto* ret = new TransitionFadeTR();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionFadeTR::sceneOrder() { _isInSceneOnTop = false; }

// Overridden by each tile fade to pick the direction; the grid size comes from
// transitionTileGridSize in onEnter.
ActionInterval* TransitionFadeTR::actionWithSize(const Size& size) {
  return FadeOutTRTiles::create(_duration, size);
}

ActionInterval* TransitionFadeTR::easeActionWithAction(ActionInterval* action) { return action; }

void TransitionFadeTR::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  startSceneProxy(_outSceneProxy, _outScene);
  const Size gridSize = transitionTileGridSize(Director::getInstance()->getWinSize());
  // The virtual call picks the kind's tile action, which spans the whole duration.
  ActionInterval* fade = actionWithSize(gridSize);
  _outSceneProxy->runAction(Sequence::create(easeActionWithAction(fade), transitionFinishCall(this),
                                             StopGrid::create(), nullptr));
}

void TransitionFadeTR::onExit() {
  // Only a proxy that onEnter started is stopped.
  if (_inScene) stopSceneProxy(_outSceneProxy);
  TransitionScene::onExit();
}

void TransitionFadeTR::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  Scene::draw(renderer, transform, transformUpdated);
  if (!_inScene) return;
  drawOverProxy(_outSceneProxy, _inScene, _isInSceneOnTop, renderer, transform, transformUpdated);
}

TransitionFadeBL* TransitionFadeBL::create(float t, Scene* scene) {
  auto* ret = new TransitionFadeBL();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

// Same duration and grid as the base kind; only the corner the tiles start from differs.
ActionInterval* TransitionFadeBL::actionWithSize(const Size& size) {
  return FadeOutBLTiles::create(_duration, size);
}

TransitionFadeUp* TransitionFadeUp::create(float t, Scene* scene) {
  auto* ret = new TransitionFadeUp();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

ActionInterval* TransitionFadeUp::actionWithSize(const Size& size) {
  return FadeOutUpTiles::create(_duration, size);
}

TransitionFadeDown* TransitionFadeDown::create(float t, Scene* scene) {
  auto* ret = new TransitionFadeDown();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

ActionInterval* TransitionFadeDown::actionWithSize(const Size& size) {
  return FadeOutDownTiles::create(_duration, size);
}

}  // namespace kite
