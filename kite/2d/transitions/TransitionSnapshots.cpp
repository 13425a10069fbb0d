/*
 * Builds transitions over still snapshots of the scenes. Each kind's onEnter runs the base
 * onEnter, draws the chosen scene or scenes once into window-sized render textures, and puts the
 * snapshots under a tagged child: a colour layer for the cross-fade, a progress timer for the
 * progress kinds. It then runs on that child an action sequence that ends in finish, and onExit
 * takes the tagged child away before the base onExit. The progress kinds share one onEnter and
 * differ only through setupProgress (which scene and which percentages), makeProgressNode (the
 * timer's shape) and sceneOrder; a part that cannot be made makes the kind call finish at once.
 */
#include "kite/2d/transitions/TransitionSnapshots.h"

#include <GLES2/gl2.h>

#include "kite/2d/LayerColor.h"
#include "kite/2d/ProgressTimer.h"
#include "kite/2d/RenderTexture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/actions/ActionAppearance.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionProgressTimer.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"

namespace kite {

namespace {

// A window-sized render texture centred on the window, or null (logged).
RenderTexture* newSnapshotTexture(const char* kind) {
  const Size size = Director::getInstance()->getWinSize();
  // The window size is truncated to whole pixels: a 1136.7 x 640 window gives a 1136 x 640
  // texture.
  RenderTexture* texture =
      RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
  if (!texture) {
    log("%s: no %g x %g snapshot can be made; the transition ends at once", kind, size.width,
        size.height);
    return nullptr;
  }
  // With both anchors at the centre, the texture placed at the window's centre covers the window.
  texture->getSprite()->setAnchorPoint(Point(0.5f, 0.5f));
  texture->setPosition(Point(size.width / 2, size.height / 2));
  texture->setAnchorPoint(Point(0.5f, 0.5f));
  return texture;
}

// A progress timer over the snapshot, centred on the window.
ProgressTimer* snapshotProgressTimer(RenderTexture* texture, ProgressTimer::Type type) {
  ProgressTimer* timer = ProgressTimer::create(texture->getSprite());
  timer->getSprite()->setFlippedY(true);
  timer->setType(type);
  return timer;
}

// The starting percentage matches the _from that setupProgress leaves: 100 for every kind but the
// in-out one, which starts at 0.
Node* placeSnapshotTimer(ProgressTimer* timer, float percentage) {
  timer->setPercentage(percentage);
  const Size size = Director::getInstance()->getWinSize();
  timer->setPosition(Point(size.width / 2, size.height / 2));
  timer->setAnchorPoint(Point(0.5f, 0.5f));
  return timer;
}

}  // namespace

// --- TransitionCrossFade ---

TransitionCrossFade* TransitionCrossFade::create(float t, Scene* scene) {
  auto* ret = new TransitionCrossFade();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionCrossFade::onEnter() {
  TransitionScene::onEnter();
  // A transition never initialised has no incoming scene and builds nothing.
  if (!_inScene) return;

  LayerColor* layer = LayerColor::create(Color4B(0, 0, 0, 0));
  RenderTexture* inTexture = newSnapshotTexture("TransitionCrossFade");
  // The second texture is tried only after the first is made, so one null check covers both and a
  // failure is logged once.
  RenderTexture* outTexture = inTexture ? newSnapshotTexture("TransitionCrossFade") : nullptr;
  if (!layer || !outTexture) {
    finish();
    return;
  }

  // Each scene is drawn into its texture once, in this frame; later frames show only the
  // snapshots.
  inTexture->begin();
  _inScene->visit();
  inTexture->end();
  outTexture->begin();
  _outScene->visit();
  outTexture->end();

  // The incoming snapshot adds its colour while the outgoing one blends by its alpha, so as the
  // outgoing opacity falls from 255 to 0 the incoming snapshot shows through more and more.
  inTexture->getSprite()->setBlendFunc(BlendFunc{GL_ONE, GL_ONE});
  outTexture->getSprite()->setBlendFunc(BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
  // The outgoing snapshot is drawn over the incoming one.
  layer->addChild(inTexture);
  layer->addChild(outTexture);
  inTexture->getSprite()->setOpacity(255);
  outTexture->getSprite()->setOpacity(255);

  // After the fade the live scenes are switched, so the incoming scene shows before the hand-off;
  // both calls go through the alive reference and do nothing once the transition is gone.
  outTexture->getSprite()->runAction(
      Sequence::create(FadeTo::create(_duration, 0),
                       transitionCall<TransitionScene>(this, &TransitionScene::hideOutShowIn),
                       transitionFinishCall(this), nullptr));
  // The tag is how onExit finds the layer again.
  addChild(layer, 2, kSceneFade);
}

void TransitionCrossFade::onExit() {
  // The layer is removed without cleanup, so its fade is stopped here first.
  stopRecipeActions(getChildByTag(kSceneFade));
  removeChildByTag(kSceneFade, false);
  TransitionScene::onExit();
}

void TransitionCrossFade::draw(Renderer* /*renderer*/, const kmMat4& /*transform*/,
                               bool /*transformUpdated*/) {}

// --- TransitionProgress ---

TransitionProgress* TransitionProgress::create(float t, Scene* scene) {
  auto* ret = new TransitionProgress();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

// The outgoing scene stays the one drawn on top.
void TransitionProgress::sceneOrder() { _isInSceneOnTop = false; }

void TransitionProgress::setupProgress() {
  // By default the outgoing scene is captured and its snapshot runs from full to empty, uncovering
  // the live incoming scene.
  _sceneToBeModified = _outScene;
  _from = 100;
  _to = 0;
}

Node* TransitionProgress::makeProgressNode(RenderTexture* /*texture*/) { return nullptr; }

void TransitionProgress::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  // Must come before the capture: it picks the scene to draw and the percentages, and reads the
  // scenes that initWithDuration set.
  setupProgress();

  RenderTexture* texture = newSnapshotTexture("TransitionProgress");
  if (!texture) {
    finish();
    return;
  }
  texture->beginWithClear(0, 0, 0, 1);
  _sceneToBeModified->visit();
  texture->end();
  // The snapshot stands in for the outgoing scene, so the live incoming scene is shown beneath it;
  // when the incoming scene is the one captured (the in-out kind), the live outgoing scene stays
  // visible beneath instead.
  if (_sceneToBeModified == _outScene) hideOutShowIn();

  Node* node = makeProgressNode(texture);
  // The base kind makes no node and so ends at once.
  if (!node) {
    log("TransitionProgress: no progress node; the transition ends at once");
    finish();
    return;
  }
  node->runAction(Sequence::create(ProgressFromTo::create(_duration, _from, _to),
                                   transitionFinishCall(this), nullptr));
  addChild(node, 2, kSceneRadial);
}

void TransitionProgress::onExit() {
  // Unlike the cross-fade's layer, the timer is removed with cleanup.
  removeChildByTag(kSceneRadial, true);
  TransitionScene::onExit();
}

// --- The six kinds ---

#define KITE_DEFINE_PROGRESS_CREATE(Name)                            \
  Name* Name::create(float t, Scene* scene) {                        \
    auto* ret = new Name();                                          \
    return autoreleasedOrNull(ret, ret->initWithDuration(t, scene)); \
  }

KITE_DEFINE_PROGRESS_CREATE(TransitionProgressRadialCCW)
KITE_DEFINE_PROGRESS_CREATE(TransitionProgressRadialCW)
KITE_DEFINE_PROGRESS_CREATE(TransitionProgressHorizontal)
KITE_DEFINE_PROGRESS_CREATE(TransitionProgressVertical)
KITE_DEFINE_PROGRESS_CREATE(TransitionProgressInOut)
KITE_DEFINE_PROGRESS_CREATE(TransitionProgressOutIn)

#undef KITE_DEFINE_PROGRESS_CREATE

Node* TransitionProgressRadialCCW::makeProgressNode(RenderTexture* texture) {
  ProgressTimer* timer = snapshotProgressTimer(texture, ProgressTimer::Type::RADIAL);
  // The clockwise kind differs only by reversing; both start full at 100 and run down to 0.
  timer->setReverseDirection(false);
  return placeSnapshotTimer(timer, 100);
}

Node* TransitionProgressRadialCW::makeProgressNode(RenderTexture* texture) {
  ProgressTimer* timer = snapshotProgressTimer(texture, ProgressTimer::Type::RADIAL);
  timer->setReverseDirection(true);
  return placeSnapshotTimer(timer, 100);
}

Node* TransitionProgressHorizontal::makeProgressNode(RenderTexture* texture) {
  ProgressTimer* timer = snapshotProgressTimer(texture, ProgressTimer::Type::BAR);
  timer->setMidpoint(Point(1, 0));
  // A change rate of (1, 0) lets only the width change; the vertical kind uses (0, 1) so only the
  // height does.
  timer->setBarChangeRate(Point(1, 0));
  return placeSnapshotTimer(timer, 100);
}

Node* TransitionProgressVertical::makeProgressNode(RenderTexture* texture) {
  ProgressTimer* timer = snapshotProgressTimer(texture, ProgressTimer::Type::BAR);
  timer->setMidpoint(Point(0, 0));
  timer->setBarChangeRate(Point(0, 1));
  return placeSnapshotTimer(timer, 100);
}

void TransitionProgressInOut::sceneOrder() { _isInSceneOnTop = false; }

void TransitionProgressInOut::setupProgress() {
  // The incoming scene is captured and its snapshot grows from 0 to 100 over the live outgoing
  // scene, which is not hidden before finish.
  _sceneToBeModified = _inScene;
  _from = 0;
  _to = 100;
}

Node* TransitionProgressInOut::makeProgressNode(RenderTexture* texture) {
  ProgressTimer* timer = snapshotProgressTimer(texture, ProgressTimer::Type::BAR);
  timer->setMidpoint(Point(0.5f, 0.5f));
  // A centred midpoint with a rate of (1, 1) changes both axes together; the out-in kind uses the
  // same shape but runs the outgoing snapshot from 100 down.
  timer->setBarChangeRate(Point(1, 1));
  return placeSnapshotTimer(timer, 0);
}

Node* TransitionProgressOutIn::makeProgressNode(RenderTexture* texture) {
  ProgressTimer* timer = snapshotProgressTimer(texture, ProgressTimer::Type::BAR);
  timer->setMidpoint(Point(0.5f, 0.5f));
  timer->setBarChangeRate(Point(1, 1));
  return placeSnapshotTimer(timer, 100);
}

}  // namespace kite
