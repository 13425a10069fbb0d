/*
 * Draws the page turn by running a PageTurn3D grid action on one of two NodeGrid proxies that
 * stand for the two scenes, and by visiting those proxies itself in draw. The proxies are not
 * children, so onEnter and onExit set and clear their targets and start and stop them by hand. The
 * direction chosen at initialisation decides which proxy turns, whether the action is
 * time-reversed, and, through sceneOrder, which proxy is drawn on top.
 */
#include "kite/2d/transitions/TransitionPageTurn.h"

#include <GLES2/gl2.h>

#include "kite/2d/NodeGrid.h"
#include "kite/2d/actions/ActionGrid.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionTiledGrid.h"
#include "kite/base/Director.h"
#include "kite/renderer/Renderer.h"

namespace kite {

Size pageTurnGridSize(const Size& winSize) {
  // A square window does not count as wider, so 768 × 768 gives 12 × 16.
  return winSize.width > winSize.height ? Size(16, 12) : Size(12, 16);
}

TransitionPageTurn::TransitionPageTurn()
    : _inSceneProxy(NodeGrid::create()), _outSceneProxy(NodeGrid::create()) {
  _inSceneProxy->retain();
  _outSceneProxy->retain();
}

TransitionPageTurn::~TransitionPageTurn() {
  _inSceneProxy->release();
  _outSceneProxy->release();
}

TransitionPageTurn* TransitionPageTurn::create(float t, Scene* scene, bool backwards) {
  auto* ret = new TransitionPageTurn();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene, backwards));
}

bool TransitionPageTurn::initWithDuration(float t, Scene* scene, bool backwards) {
  // Set before the base init, because that init calls sceneOrder, which reads _back.
  _back = backwards;
  return TransitionScene::initWithDuration(t, scene);
}

// Forward, the outgoing page is on top while it curls away; backwards, the incoming one is.
void TransitionPageTurn::sceneOrder() { _isInSceneOnTop = _back; }

ActionInterval* TransitionPageTurn::actionWithSize(const Size& vector) {
  ActionInterval* turn = PageTurn3D::create(_duration, vector);
  return _back ? ReverseTime::create(turn) : turn;
}

void TransitionPageTurn::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  _inSceneProxy->setTarget(_inScene);
  _outSceneProxy->setTarget(_outScene);
  _inSceneProxy->onEnter();
  _outSceneProxy->onEnter();

  ActionInterval* turn = actionWithSize(pageTurnGridSize(Director::getInstance()->getWinSize()));
  if (!_back) {
    // StopGrid comes after the finish call, so the grid is removed only once finish has run.
    _outSceneProxy->runAction(
        Sequence::create(turn, transitionFinishCall(this), StopGrid::create(), nullptr));
  } else {
    // Hidden until the reversed turn has its grid, so it never shows unturned.
    _inSceneProxy->setVisible(false);
    _inSceneProxy->runAction(Sequence::create(Show::create(), turn, transitionFinishCall(this),
                                              StopGrid::create(), nullptr));
  }
}

void TransitionPageTurn::onExit() {
  if (_inScene) {
    _outSceneProxy->setTarget(nullptr);
    _inSceneProxy->setTarget(nullptr);
    _outSceneProxy->onExit();
    _inSceneProxy->onExit();
    // What a cut-short recipe left on the proxies would wait, paused, for good.
    _outSceneProxy->stopAllActions();
    _inSceneProxy->stopAllActions();
  }
  TransitionScene::onExit();
}

void TransitionPageTurn::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  Scene::draw(renderer, transform, transformUpdated);
  if (!_inScene) return;
  NodeGrid* below = _isInSceneOnTop ? _outSceneProxy : _inSceneProxy;
  NodeGrid* above = _isInSceneOnTop ? _inSceneProxy : _outSceneProxy;
  below->visit(renderer, transform, transformUpdated);

  // The two offset commands bracket the upper proxy's draw commands at the same global z order.
  // Only that proxy's depth is pulled toward the viewer, so the curling page wins over the flat
  // one beneath it.
  _polygonOffsetOnCommand.init(_globalZOrder);
  _polygonOffsetOnCommand.func = [this] { beginPolygonOffset(); };
  renderer->addCommand(&_polygonOffsetOnCommand);
  above->visit(renderer, transform, transformUpdated);
  _polygonOffsetOffCommand.init(_globalZOrder);
  _polygonOffsetOffCommand.func = [this] { endPolygonOffset(); };
  renderer->addCommand(&_polygonOffsetOffCommand);
}

void TransitionPageTurn::beginPolygonOffset() {
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-20, -20);
}

void TransitionPageTurn::endPolygonOffset() {
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0, 0);
}

}  // namespace kite
