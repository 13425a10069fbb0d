/*
 * Builds each transition's recipe from ordinary actions that onEnter runs on the incoming and
 * outgoing scenes after the base onEnter, and ends the recipe with transitionFinishCall, which
 * hands control back to TransitionScene. The move-ins and slide-ins split the recipe into the
 * virtual steps placeInScene, action and easeActionWithAction, so the R, T and B variants override
 * only the start position or the move. The slide-ins also pick the draw order in sceneOrder. All
 * six flips share runFlip and differ only in the FlipRecipe they pass. Every onEnter returns early
 * when the transition has no incoming scene.
 */
#include "kite/2d/transitions/TransitionMoves.h"

#include "kite/2d/LayerColor.h"
#include "kite/2d/actions/ActionAppearance.h"
#include "kite/2d/actions/ActionCamera.h"
#include "kite/2d/actions/ActionEase.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/base/Director.h"

namespace kite {

namespace {

// The flips and zoom-flips: the outgoing scene turns away in the first half and is hidden,
// the incoming one (hidden until then) turns in from the opposite quarter in the second.
struct FlipRecipe {
  // True turns both scenes by +90 around Z, the incoming one from 270 to 360 and the outgoing one
  // from 0 to 90; false turns both by -90, the incoming one from 90 to 0 and the outgoing one from
  // 0 to -90.
  bool positiveTurn;
  // Fixed X angles for the two orbit cameras: 0 and 0 for the X flips, 90 and 90 for Y, and -45 in
  // with 45 out for the angular ones.
  float inAngleX;
  float outAngleX;
  // Adds scaling: the incoming scene grows from 0.5 to 1 and the outgoing one shrinks from 1 to
  // 0.5 while they turn.
  bool zoom;
  bool extraShow;  // one more Show before finish (the angular zoom-flip)
};

// Both sequences last the whole duration. The outgoing scene turns in the first half, then hides
// and waits; the incoming one waits, then shows and turns in the second half. The finish call ends
// the incoming sequence, so a 1 s flip finishes at 1 s.
void runFlip(TransitionScene* transition, const FlipRecipe& recipe) {
  Scene* in = transition->getInScene();
  Scene* out = transition->getOutScene();
  const float half = transition->getDuration() / 2;
  const float inAngleZ = recipe.positiveTurn ? 270.0f : 90.0f;
  const float deltaZ = recipe.positiveTurn ? 90.0f : -90.0f;
  // Every turn lasts half the duration. Only the starting Z angle, the Z change and the X angle
  // differ between the two scenes.
  auto orbit = [half](float angleZ, float delta, float angleX) {
    return OrbitCamera::create(half, 1, 0, angleZ, delta, angleX, 0);
  };

  // Hidden so it cannot show over the outgoing scene in the first half; a Show in its recipe
  // reveals it.
  in->setVisible(false);
  FiniteTimeAction* inTurn = orbit(inAngleZ, deltaZ, recipe.inAngleX);
  FiniteTimeAction* outTurn = orbit(0, deltaZ, recipe.outAngleX);
  if (recipe.zoom) {
    // The Show inside the spawn reveals the incoming scene as its turn starts, so the zoom paths
    // below put no Show before the turn.
    inTurn = Spawn::create(inTurn, ScaleTo::create(half, 1), Show::create(), nullptr);
    outTurn = Spawn::create(outTurn, ScaleTo::create(half, 0.5f), nullptr);
  }
  ActionInterval* inAction;
  // The angular zoom-flip adds a second Show after the turn, just before the finish call.
  if (recipe.zoom && recipe.extraShow) {
    inAction = Sequence::create(DelayTime::create(half), inTurn, Show::create(),
                                transitionFinishCall(transition), nullptr);
  } else if (recipe.zoom) {
    inAction = Sequence::create(DelayTime::create(half), inTurn, transitionFinishCall(transition),
                                nullptr);
  } else {
    inAction = Sequence::create(DelayTime::create(half), Show::create(), inTurn,
                                transitionFinishCall(transition), nullptr);
  }
  // The trailing delay makes the outgoing sequence as long as the incoming one.
  ActionInterval* outAction =
      Sequence::create(outTurn, Hide::create(), DelayTime::create(half), nullptr);
  // Must come before runAction: the zoom starts the incoming scene at half size, and ScaleTo(half,
  // 1) grows it from there.
  if (recipe.zoom) in->setScale(0.5f);
  in->runAction(inAction);
  out->runAction(outAction);
}

}  // namespace

// --- TransitionRotoZoom ---

TransitionRotoZoom* TransitionRotoZoom::create(float t, Scene* scene) {
  auto* ret = new TransitionRotoZoom();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionRotoZoom::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  // The incoming scene starts at 0.001, the outgoing scene's ScaleBy factor, so running the recipe
  // in reverse brings it back to 1. The centred anchors make both scenes spin and shrink about
  // their middle.
  _inScene->setScale(0.001f);
  _outScene->setScale(1.0f);
  _inScene->setAnchorPoint(Point(0.5f, 0.5f));
  _outScene->setAnchorPoint(Point(0.5f, 0.5f));

  const float half = _duration / 2;
  // The outgoing scene shrinks by 0.001 while turning 720 degrees in the first half, then waits.
  // The incoming scene runs the reverse: it waits first, then grows and turns in the second half.
  ActionInterval* rotoZoom = Sequence::create(
      Spawn::create(ScaleBy::create(half, 0.001f), RotateBy::create(half, 720), nullptr),
      DelayTime::create(half), nullptr);
  _outScene->runAction(rotoZoom);
  // The finish call follows the reversed recipe, at the full duration.
  _inScene->runAction(Sequence::create(rotoZoom->reverse(), transitionFinishCall(this), nullptr));
}

// --- TransitionJumpZoom ---

TransitionJumpZoom* TransitionJumpZoom::create(float t, Scene* scene) {
  auto* ret = new TransitionJumpZoom();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionJumpZoom::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  const Size size = Director::getInstance()->getWinSize();
  // The incoming scene waits at half size one window width to the right, at x 480 on a 480-wide
  // window, so the jump by -480 lands it at 0.
  _inScene->setScale(0.5f);
  _inScene->setPosition(Point(size.width, 0));
  _inScene->setAnchorPoint(Point(0.5f, 0.5f));
  _outScene->setAnchorPoint(Point(0.5f, 0.5f));

  // The duration is split into quarters. The outgoing scene shrinks, then jumps off to the left.
  // The incoming one waits two quarters, then jumps in and grows.
  const float quarter = _duration / 4;
  // One jump serves both scenes: the outgoing one uses it first, each start re-targets it.
  ActionInterval* jump = JumpBy::create(quarter, Point(-size.width, 0), size.width / 4, 2);
  ActionInterval* scaleIn = ScaleTo::create(quarter, 1.0f);
  ActionInterval* scaleOut = ScaleTo::create(quarter, 0.5f);
  ActionInterval* jumpZoomOut = Sequence::create(scaleOut, jump, nullptr);
  ActionInterval* jumpZoomIn = Sequence::create(jump, scaleIn, nullptr);
  // Keeps the incoming scene still until the outgoing one has shrunk and jumped away.
  ActionInterval* delay = DelayTime::create(_duration / 2);
  _outScene->runAction(jumpZoomOut);
  _inScene->runAction(Sequence::create(delay, jumpZoomIn, transitionFinishCall(this), nullptr));
}

// --- Move-in ---

TransitionMoveInL* TransitionMoveInL::create(float t, Scene* scene) {
  auto* ret = new TransitionMoveInL();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

// MoveTo ends at the origin from any start, so the R, T and B variants override only placeInScene.
ActionInterval* TransitionMoveInL::action() { return MoveTo::create(_duration, Point(0, 0)); }

ActionInterval* TransitionMoveInL::easeActionWithAction(ActionInterval* action) {
  // Rate-2 ease-out, which the R, T and B move-ins inherit.
  return EaseOut::create(action, 2.0f);
}

void TransitionMoveInL::placeInScene() {
  // Starts one window width past the left edge.
  _inScene->setPosition(Point(-Director::getInstance()->getWinSize().width, 0));
}

// Only the incoming scene moves. The default draw order puts it on top, so it covers the outgoing
// scene, which stays still.
void TransitionMoveInL::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  placeInScene();
  _inScene->runAction(
      Sequence::create(easeActionWithAction(action()), transitionFinishCall(this), nullptr));
}

TransitionMoveInR* TransitionMoveInR::create(float t, Scene* scene) {
  auto* ret = new TransitionMoveInR();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionMoveInR::placeInScene() {
  _inScene->setPosition(Point(Director::getInstance()->getWinSize().width, 0));
}

TransitionMoveInT* TransitionMoveInT::create(float t, Scene* scene) {
  auto* ret = new TransitionMoveInT();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionMoveInT::placeInScene() {
  _inScene->setPosition(Point(0, Director::getInstance()->getWinSize().height));
}

TransitionMoveInB* TransitionMoveInB::create(float t, Scene* scene) {
  auto* ret = new TransitionMoveInB();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionMoveInB::placeInScene() {
  _inScene->setPosition(Point(0, -Director::getInstance()->getWinSize().height));
}

// --- Slide-in: the scenes overlap by half a point while they slide ---

TransitionSlideInL* TransitionSlideInL::create(float t, Scene* scene) {
  auto* ret = new TransitionSlideInL();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

// False makes the base draw the outgoing scene over the incoming one.
void TransitionSlideInL::sceneOrder() { _isInSceneOnTop = false; }

ActionInterval* TransitionSlideInL::easeActionWithAction(ActionInterval* action) {
  return EaseOut::create(action, 2.0f);
}

ActionInterval* TransitionSlideInL::action() {
  const Size size = Director::getInstance()->getWinSize();
  // The move is the width minus half a point. On a 480-wide window the incoming scene goes from
  // -479.5 to 0 while the outgoing one goes from 0 to 479.5, so their edges overlap by half a
  // point.
  return MoveBy::create(_duration, Point(size.width - 0.5f, 0));
}

void TransitionSlideInL::placeInScene() {
  const Size size = Director::getInstance()->getWinSize();
  _inScene->setPosition(Point(-(size.width - 0.5f), 0));
}

void TransitionSlideInL::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  placeInScene();
  // Two action() calls give each scene its own move, because both moves run at the same time.
  ActionInterval* inMove = action();
  ActionInterval* outMove = action();
  _inScene->runAction(easeActionWithAction(inMove));
  // The finish call follows the outgoing scene's move; both moves have the same duration and
  // easing.
  _outScene->runAction(
      Sequence::create(easeActionWithAction(outMove), transitionFinishCall(this), nullptr));
}

TransitionSlideInR* TransitionSlideInR::create(float t, Scene* scene) {
  auto* ret = new TransitionSlideInR();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

// True: the incoming scene is drawn over the outgoing one.
void TransitionSlideInR::sceneOrder() { _isInSceneOnTop = true; }

ActionInterval* TransitionSlideInR::action() {
  const Size size = Director::getInstance()->getWinSize();
  // The mirror of the L move: both scenes travel left by the width minus half a point.
  return MoveBy::create(_duration, Point(-(size.width - 0.5f), 0));
}

void TransitionSlideInR::placeInScene() {
  const Size size = Director::getInstance()->getWinSize();
  // The incoming scene starts just short of one width to the right, so the leftward move brings it
  // to 0.
  _inScene->setPosition(Point(size.width - 0.5f, 0));
}

TransitionSlideInT* TransitionSlideInT::create(float t, Scene* scene) {
  auto* ret = new TransitionSlideInT();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionSlideInT::sceneOrder() { _isInSceneOnTop = false; }

ActionInterval* TransitionSlideInT::action() {
  const Size size = Director::getInstance()->getWinSize();
  // Both scenes move down; the incoming one starts just short of one height above.
  return MoveBy::create(_duration, Point(0, -(size.height - 0.5f)));
}

void TransitionSlideInT::placeInScene() {
  const Size size = Director::getInstance()->getWinSize();
  _inScene->setPosition(Point(0, size.height - 0.5f));
}

TransitionSlideInB* TransitionSlideInB::create(float t, Scene* scene) {
  auto* ret = new TransitionSlideInB();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

void TransitionSlideInB::sceneOrder() { _isInSceneOnTop = true; }

ActionInterval* TransitionSlideInB::action() {
  const Size size = Director::getInstance()->getWinSize();
  // Both scenes move up; the incoming one starts just short of one height below.
  return MoveBy::create(_duration, Point(0, size.height - 0.5f));
}

void TransitionSlideInB::placeInScene() {
  const Size size = Director::getInstance()->getWinSize();
  _inScene->setPosition(Point(0, -(size.height - 0.5f)));
}

// --- TransitionShrinkGrow ---

TransitionShrinkGrow* TransitionShrinkGrow::create(float t, Scene* scene) {
  auto* ret = new TransitionShrinkGrow();
  return autoreleasedOrNull(ret, ret->initWithDuration(t, scene));
}

ActionInterval* TransitionShrinkGrow::easeActionWithAction(ActionInterval* action) {
  return EaseOut::create(action, 2.0f);
}

void TransitionShrinkGrow::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  _inScene->setScale(0.001f);
  _outScene->setScale(1.0f);
  // The anchors sit at different thirds, so the outgoing scene shrinks toward its left third while
  // the incoming one grows from its right third.
  _inScene->setAnchorPoint(Point(2 / 3.0f, 0.5f));
  _outScene->setAnchorPoint(Point(1 / 3.0f, 0.5f));
  // Both scales last the full duration with the same easing. The finish call follows the outgoing
  // scale, which stops at 0.01, not 0.
  ActionInterval* scaleOut = ScaleTo::create(_duration, 0.01f);
  ActionInterval* scaleIn = ScaleTo::create(_duration, 1.0f);
  _inScene->runAction(easeActionWithAction(scaleIn));
  _outScene->runAction(
      Sequence::create(easeActionWithAction(scaleOut), transitionFinishCall(this), nullptr));
}

// --- Flips and zoom-flips ---

#define KITE_DEFINE_FLIP_CREATES(Name, defaultOrientation)          \
  Name* Name::create(float t, Scene* s, Orientation o) {            \
    auto* ret = new Name();                                         \
    return autoreleasedOrNull(ret, ret->initWithDuration(t, s, o)); \
  }                                                                 \
  Name* Name::create(float t, Scene* s) { return create(t, s, defaultOrientation); }

// The two-argument create uses RIGHT_OVER for the X and angular flips and UP_OVER for the Y flips,
// which are the orientations each onEnter treats as a positive turn.
KITE_DEFINE_FLIP_CREATES(TransitionFlipX, Orientation::RIGHT_OVER)
KITE_DEFINE_FLIP_CREATES(TransitionFlipY, Orientation::UP_OVER)
KITE_DEFINE_FLIP_CREATES(TransitionFlipAngular, Orientation::RIGHT_OVER)
KITE_DEFINE_FLIP_CREATES(TransitionZoomFlipX, Orientation::RIGHT_OVER)
KITE_DEFINE_FLIP_CREATES(TransitionZoomFlipY, Orientation::UP_OVER)
KITE_DEFINE_FLIP_CREATES(TransitionZoomFlipAngular, Orientation::RIGHT_OVER)

#undef KITE_DEFINE_FLIP_CREATES

void TransitionFlipX::onEnter() {
  TransitionSceneOriented::onEnter();
  if (!_inScene) return;
  // Only RIGHT_OVER turns the positive way; any other orientation turns negative.
  runFlip(this, {_orientation == Orientation::RIGHT_OVER, 0, 0, false, false});
}

void TransitionFlipY::onEnter() {
  TransitionSceneOriented::onEnter();
  if (!_inScene) return;
  // Only UP_OVER turns the positive way here.
  runFlip(this, {_orientation == Orientation::UP_OVER, 90, 90, false, false});
}

void TransitionFlipAngular::onEnter() {
  TransitionSceneOriented::onEnter();
  if (!_inScene) return;
  runFlip(this, {_orientation == Orientation::RIGHT_OVER, -45, 45, false, false});
}

void TransitionZoomFlipX::onEnter() {
  TransitionSceneOriented::onEnter();
  if (!_inScene) return;
  runFlip(this, {_orientation == Orientation::RIGHT_OVER, 0, 0, true, false});
}

void TransitionZoomFlipY::onEnter() {
  TransitionSceneOriented::onEnter();
  if (!_inScene) return;
  runFlip(this, {_orientation == Orientation::UP_OVER, 90, 90, true, false});
}

void TransitionZoomFlipAngular::onEnter() {
  TransitionSceneOriented::onEnter();
  if (!_inScene) return;
  runFlip(this, {_orientation == Orientation::RIGHT_OVER, -45, 45, true, true});
}

// --- TransitionFade ---

TransitionFade* TransitionFade::create(float duration, Scene* scene) {
  // Black when no colour is given.
  return create(duration, scene, Color3B::BLACK);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
  auto* ret = new TransitionFade();
  return autoreleasedOrNull(ret, ret->initWithDuration(duration, scene, color));
}

bool TransitionFade::initWithDuration(float t, Scene* scene, const Color3B& color) {
  if (!TransitionScene::initWithDuration(t, scene)) return false;
  // Alpha 0 makes the layer start transparent, so FadeIn can take it to opaque.
  _color = Color4B(color.r, color.g, color.b, 0);
  return true;
}

void TransitionFade::onEnter() {
  TransitionScene::onEnter();
  if (!_inScene) return;
  LayerColor* layer = LayerColor::create(_color);
  // The incoming scene stays hidden until hideOutShowIn runs under the opaque layer at the halfway
  // point.
  _inScene->setVisible(false);
  // The tag lets onEnter and onExit find the layer again; z order 2 puts it over both scenes.
  addChild(layer, 2, kSceneFade);
  Node* fading = getChildByTag(kSceneFade);
  const float half = _duration / 2;
  // Fade in for half the duration, swap the scenes while covered, fade out for the other half,
  // then finish. A 2 s fade swaps the scenes at 1 s.
  fading->runAction(Sequence::create(
      FadeIn::create(half), transitionCall<TransitionScene>(this, &TransitionScene::hideOutShowIn),
      FadeOut::create(half), transitionFinishCall(this), nullptr));
}

void TransitionFade::onExit() {
  // The layer is removed below without cleanup, so any actions still queued on it or its children
  // are stopped first, such as an unfinished fade when the transition exits early.
  stopRecipeActions(getChildByTag(kSceneFade));
  TransitionScene::onExit();
  removeChildByTag(kSceneFade, false);
}

}  // namespace kite
