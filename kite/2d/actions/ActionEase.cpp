/*
 * Wraps an interval action in an ease. The wrapper retains the inner action and takes its
 * duration. It passes start and stop on to the inner action, and on each update hands it the time
 * reshaped by a curve from the easing functions. The macros below give each ease kind its create,
 * update, clone and reverse. Clone clones the inner action with the same parameters. Reverse
 * reverses the inner action; the Exponential, Sine, Bounce, Back and Elastic In and Out kinds also
 * swap to the opposite curve, while InOut kinds keep their own.
 */
#include "kite/2d/actions/ActionEase.h"

#include "kite/2d/actions/TweenFunction.h"

namespace kite {

// --- ActionEase ---

bool ActionEase::initWithAction(ActionInterval* action) {
  // A null inner action fails the init and is never retained.
  if (!action) return false;
  // The ease takes the inner action's duration as it is at this point.
  ActionInterval::initWithDuration(action->getDuration());
  action->retain();
  _inner = action;
  return true;
}

ActionEase::~ActionEase() {
  if (_inner) _inner->release();
}

ActionInterval* ActionEase::getInnerAction() { return _inner; }

// The base start runs first so _target is set before the inner action is started on it.
void ActionEase::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  _inner->startWithTarget(_target);
}

// The inner action is stopped before the ease itself.
void ActionEase::stop() {
  _inner->stop();
  ActionInterval::stop();
}

// The base ease passes the time through unchanged; each ease kind replaces this with its curve.
void ActionEase::update(float time) { _inner->update(time); }

// The rate is stored only when the base init succeeds.
bool EaseRateAction::initWithAction(ActionInterval* action, float rate) {
  if (!ActionEase::initWithAction(action)) return false;
  _rate = rate;
  return true;
}

bool EaseElastic::initWithAction(ActionInterval* action, float period) {
  if (!ActionEase::initWithAction(action)) return false;
  _period = period;
  return true;
}

// --- Bezier ---

EaseBezierAction* EaseBezierAction::create(ActionInterval* action) {
  auto* ease = new EaseBezierAction();
  return autoreleasedOrNull(ease, ease->initWithAction(action));
}

// The four values go to easing::cubicBezier in this order on every update.
void EaseBezierAction::setBezierParamer(float p0, float p1, float p2, float p3) {
  _p0 = p0;
  _p1 = p1;
  _p2 = p2;
  _p3 = p3;
}

void EaseBezierAction::update(float time) {
  _inner->update(easing::cubicBezier(_p0, _p1, _p2, _p3, time));
}

// The create result is checked because a failed create leaves no action to set the parameters on.
EaseBezierAction* EaseBezierAction::clone() const {
  EaseBezierAction* ret = create(_inner->clone());
  if (ret) ret->setBezierParamer(_p0, _p1, _p2, _p3);
  return ret;
}

// The parameters are listed back to front, p3 to p0, to match the reversed inner action.
EaseBezierAction* EaseBezierAction::reverse() const {
  EaseBezierAction* ret = create(_inner->reverse());
  if (ret) ret->setBezierParamer(_p3, _p2, _p1, _p0);
  return ret;
}

// --- Rate eases ---

#define KITE_DEFINE_RATE_EASE(Name, curve, reverseRate)                  \
  Name* Name::create(ActionInterval* action, float rate) {               \
    auto* ease = new Name();                                             \
    return autoreleasedOrNull(ease, ease->initWithAction(action, rate)); \
  }                                                                      \
  void Name::update(float time) { _inner->update(curve(time, _rate)); }  \
  Name* Name::clone() const { return create(_inner->clone(), _rate); }   \
  Name* Name::reverse() const { return create(_inner->reverse(), reverseRate); }

// EaseIn and EaseOut reverse to their own kind with the reciprocal rate, e.g. rate 2 becomes 0.5,
// while EaseInOut keeps its rate. The elastic kinds default to a period of 0.3 and keep the period
// when reversed. The Quadratic, Quartic, Quintic, Circle and Cubic kinds reverse to their own
// class, with only the inner action reversed.
KITE_DEFINE_RATE_EASE(EaseIn, easing::powerIn, 1 / _rate)
KITE_DEFINE_RATE_EASE(EaseOut, easing::powerOut, 1 / _rate)
KITE_DEFINE_RATE_EASE(EaseInOut, easing::powerInOut, _rate)

// --- Elastic eases ---

#define KITE_DEFINE_ELASTIC_EASE(Name, curve, ReverseName)                    \
  Name* Name::create(ActionInterval* action) { return create(action, 0.3f); } \
  Name* Name::create(ActionInterval* action, float period) {                  \
    auto* ease = new Name();                                                  \
    return autoreleasedOrNull(ease, ease->initWithAction(action, period));    \
  }                                                                           \
  void Name::update(float time) { _inner->update(curve(time, _period)); }     \
  Name* Name::clone() const { return create(_inner->clone(), _period); }      \
  EaseElastic* Name::reverse() const { return ReverseName::create(_inner->reverse(), _period); }

KITE_DEFINE_ELASTIC_EASE(EaseElasticIn, easing::elasticIn, EaseElasticOut)
KITE_DEFINE_ELASTIC_EASE(EaseElasticOut, easing::elasticOut, EaseElasticIn)
KITE_DEFINE_ELASTIC_EASE(EaseElasticInOut, easing::elasticInOut, EaseElasticInOut)

// --- Plain eases ---

#define KITE_DEFINE_EASE(Name, curve, ReverseType, ReverseName)    \
  Name* Name::create(ActionInterval* action) {                     \
    auto* ease = new Name();                                       \
    return autoreleasedOrNull(ease, ease->initWithAction(action)); \
  }                                                                \
  void Name::update(float time) { _inner->update(curve(time)); }   \
  Name* Name::clone() const { return create(_inner->clone()); }    \
  ReverseType* Name::reverse() const { return ReverseName::create(_inner->reverse()); }

KITE_DEFINE_EASE(EaseExponentialIn, easing::expoIn, ActionEase, EaseExponentialOut)
KITE_DEFINE_EASE(EaseExponentialOut, easing::expoOut, ActionEase, EaseExponentialIn)
KITE_DEFINE_EASE(EaseExponentialInOut, easing::expoInOut, EaseExponentialInOut,
                 EaseExponentialInOut)
KITE_DEFINE_EASE(EaseSineIn, easing::sineIn, ActionEase, EaseSineOut)
KITE_DEFINE_EASE(EaseSineOut, easing::sineOut, ActionEase, EaseSineIn)
KITE_DEFINE_EASE(EaseSineInOut, easing::sineInOut, EaseSineInOut, EaseSineInOut)
KITE_DEFINE_EASE(EaseBounceIn, easing::bounceIn, EaseBounce, EaseBounceOut)
KITE_DEFINE_EASE(EaseBounceOut, easing::bounceOut, EaseBounce, EaseBounceIn)
KITE_DEFINE_EASE(EaseBounceInOut, easing::bounceInOut, EaseBounceInOut, EaseBounceInOut)
KITE_DEFINE_EASE(EaseBackIn, easing::backIn, ActionEase, EaseBackOut)
KITE_DEFINE_EASE(EaseBackOut, easing::backOut, ActionEase, EaseBackIn)
KITE_DEFINE_EASE(EaseBackInOut, easing::backInOut, EaseBackInOut, EaseBackInOut)
KITE_DEFINE_EASE(EaseQuadraticActionIn, easing::quadIn, EaseQuadraticActionIn,
                 EaseQuadraticActionIn)
KITE_DEFINE_EASE(EaseQuadraticActionOut, easing::quadOut, EaseQuadraticActionOut,
                 EaseQuadraticActionOut)
KITE_DEFINE_EASE(EaseQuadraticActionInOut, easing::quadInOut, EaseQuadraticActionInOut,
                 EaseQuadraticActionInOut)
KITE_DEFINE_EASE(EaseQuarticActionIn, easing::quartIn, EaseQuarticActionIn, EaseQuarticActionIn)
KITE_DEFINE_EASE(EaseQuarticActionOut, easing::quartOut, EaseQuarticActionOut, EaseQuarticActionOut)
KITE_DEFINE_EASE(EaseQuarticActionInOut, easing::quartInOut, EaseQuarticActionInOut,
                 EaseQuarticActionInOut)
KITE_DEFINE_EASE(EaseQuinticActionIn, easing::quintIn, EaseQuinticActionIn, EaseQuinticActionIn)
KITE_DEFINE_EASE(EaseQuinticActionOut, easing::quintOut, EaseQuinticActionOut, EaseQuinticActionOut)
KITE_DEFINE_EASE(EaseQuinticActionInOut, easing::quintInOut, EaseQuinticActionInOut,
                 EaseQuinticActionInOut)
KITE_DEFINE_EASE(EaseCircleActionIn, easing::circIn, EaseCircleActionIn, EaseCircleActionIn)
KITE_DEFINE_EASE(EaseCircleActionOut, easing::circOut, EaseCircleActionOut, EaseCircleActionOut)
KITE_DEFINE_EASE(EaseCircleActionInOut, easing::circInOut, EaseCircleActionInOut,
                 EaseCircleActionInOut)
KITE_DEFINE_EASE(EaseCubicActionIn, easing::cubicIn, EaseCubicActionIn, EaseCubicActionIn)
KITE_DEFINE_EASE(EaseCubicActionOut, easing::cubicOut, EaseCubicActionOut, EaseCubicActionOut)
KITE_DEFINE_EASE(EaseCubicActionInOut, easing::cubicInOut, EaseCubicActionInOut,
                 EaseCubicActionInOut)

#undef KITE_DEFINE_EASE
#undef KITE_DEFINE_RATE_EASE
#undef KITE_DEFINE_ELASTIC_EASE

}  // namespace kite
