/*
 * Turns the UI editor's key frames into engine actions: each frame subclass builds a To-action
 * toward its stored value, and getEasingAction then wraps it according to the easing type. The
 * wrapper is either a Bézier ease from the stored parameters or one of thirty eases picked from a
 * table. The two-argument getAction forwards to the one-argument form, except for rotation, which
 * turns by the angle difference from a source frame.
 */
#include "kite/editor-data/ActionFrame.h"

#include <cstdint>
#include <iterator>

#include "kite/2d/actions/ActionAppearance.h"
#include "kite/2d/actions/ActionEase.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/base/Log.h"

namespace studio {

using kite::ActionInterval;

namespace {

constexpr int kBezierEasing = -1;
constexpr int kBezierParameterCount = 4;

// The engine eases in the editor's order, types 1 to 30.
using EaseMaker = ActionInterval* (*)(ActionInterval*);
template <class Ease>
ActionInterval* makeEase(ActionInterval* action) {
  return Ease::create(action);
}
// Indexed by easing type minus 1, so the order must follow the editor's numbering: type 8 reads
// index 7, EaseCubicActionOut.
constexpr EaseMaker kEaseMakers[] = {
    makeEase<kite::EaseSineIn>,
    makeEase<kite::EaseSineOut>,
    makeEase<kite::EaseSineInOut>,
    makeEase<kite::EaseQuadraticActionIn>,
    makeEase<kite::EaseQuadraticActionOut>,
    makeEase<kite::EaseQuadraticActionInOut>,
    makeEase<kite::EaseCubicActionIn>,
    makeEase<kite::EaseCubicActionOut>,
    makeEase<kite::EaseCubicActionInOut>,
    makeEase<kite::EaseQuarticActionIn>,
    makeEase<kite::EaseQuarticActionOut>,
    makeEase<kite::EaseQuarticActionInOut>,
    makeEase<kite::EaseQuinticActionIn>,
    makeEase<kite::EaseQuinticActionOut>,
    makeEase<kite::EaseQuinticActionInOut>,
    makeEase<kite::EaseExponentialIn>,
    makeEase<kite::EaseExponentialOut>,
    makeEase<kite::EaseExponentialInOut>,
    makeEase<kite::EaseCircleActionIn>,
    makeEase<kite::EaseCircleActionOut>,
    makeEase<kite::EaseCircleActionInOut>,
    makeEase<kite::EaseElasticIn>,
    makeEase<kite::EaseElasticOut>,
    makeEase<kite::EaseElasticInOut>,
    makeEase<kite::EaseBackIn>,
    makeEase<kite::EaseBackOut>,
    makeEase<kite::EaseBackInOut>,
    makeEase<kite::EaseBounceIn>,
    makeEase<kite::EaseBounceOut>,
    makeEase<kite::EaseBounceInOut>,
};
constexpr int kEaseCount = static_cast<int>(std::size(kEaseMakers));

}  // namespace

// The base frame has no property to move, so it logs and answers null, which getEasingAction
// passes through as null.
ActionInterval* ActionFrame::getAction(float) {
  kite::log("Need a definition of <getAction> for ActionFrame");
  return nullptr;
}

// The call is virtual, so a subclass's one-argument override answers here and the source is
// ignored.
ActionInterval* ActionFrame::getAction(float duration, ActionFrame*) { return getAction(duration); }

void ActionFrame::setEasingParameter(const std::vector<float>& parameters) {
  _parameters = parameters;
}

ActionInterval* ActionFrame::getEasingAction(ActionInterval* action) {
  if (!action) return nullptr;
  if (_easingType == kBezierEasing) {
    // With fewer than four parameters the action stays linear; any parameters past the fourth are
    // ignored.
    if (_parameters.size() < kBezierParameterCount) return action;
    kite::EaseBezierAction* eased = kite::EaseBezierAction::create(action);
    eased->setBezierParamer(_parameters[0], _parameters[1], _parameters[2], _parameters[3]);
    return eased;
  }
  // Type 0 and any value outside -1 to 30 fall through and leave the action unwrapped.
  if (_easingType >= 1 && _easingType <= kEaseCount) return kEaseMakers[_easingType - 1](action);
  return action;
}

ActionInterval* ActionMoveFrame::getAction(float duration) {
  return getEasingAction(kite::MoveTo::create(duration, _position));
}

ActionInterval* ActionScaleFrame::getAction(float duration) {
  return getEasingAction(kite::ScaleTo::create(duration, _scaleX, _scaleY));
}

ActionInterval* ActionRotationFrame::getAction(float duration) {
  return getEasingAction(kite::RotateTo::create(duration, _rotation));
}

ActionInterval* ActionRotationFrame::getAction(float duration, ActionFrame* source) {
  auto* from = dynamic_cast<ActionRotationFrame*>(source);
  // A null source or a frame of another kind falls back to RotateTo toward this frame's angle.
  if (!from) return getAction(duration);
  // Example: a source at 350 degrees and this frame at 10 give RotateBy with -340 degrees.
  return getEasingAction(kite::RotateBy::create(duration, _rotation - from->_rotation));
}

ActionInterval* ActionFadeFrame::getAction(float duration) {
  // The opacity holds a whole number from the file; it goes to the action modulo 256.
  const auto opacity = static_cast<uint8_t>(static_cast<int64_t>(_opacity));
  // The fraction is cut off before the wrap, so 300.0 becomes 44 and -1.0 becomes 255.
  return getEasingAction(kite::FadeTo::create(duration, opacity));
}

ActionInterval* ActionTintFrame::getAction(float duration) {
  return getEasingAction(kite::TintTo::create(duration, _color.r, _color.g, _color.b));
}

}  // namespace studio
