/*
 * Checks the ease actions that wrap an inner interval action and pass it a reshaped time. Each
 * ease must move a node along the matching function from the easing namespace, reverse to the
 * expected class, keep its rate or period, and return null for a null inner action. easeCases
 * pairs every ease factory with its reference curve. The main test runs each ease through the
 * fixture frame by frame, then checks a clone by calling startWithTarget and update directly. The
 * Bezier case uses Recorder, whose updates list holds the exact times the ease handed to its inner
 * action.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ActionFixture.h"
#include "kite/2d/actions/ActionEase.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/2d/actions/TweenFunction.h"

using namespace kite;
using actiontest::ActionFixture;
using actiontest::Recorder;

namespace {

using EaseTest = ActionFixture;

// One table row: name labels failures, make wraps the given inner action, and curve is the
// function of normalized time the ease should follow.
struct EaseCase {
  const char* name;
  std::function<ActionEase*(ActionInterval*)> make;
  std::function<float(float)> curve;
};

// Elastic rows use a period of 0.3 where the factory is given none, the same default read back in
// RateAndPeriodCarryOverToReverses.
std::vector<EaseCase> easeCases() {
  namespace e = easing;
  return {
      {"EaseIn 2", [](ActionInterval* a) { return EaseIn::create(a, 2); },
       [](float t) { return e::powerIn(t, 2); }},
      {"EaseOut 3", [](ActionInterval* a) { return EaseOut::create(a, 3); },
       [](float t) { return e::powerOut(t, 3); }},
      {"EaseInOut 2", [](ActionInterval* a) { return EaseInOut::create(a, 2); },
       [](float t) { return e::powerInOut(t, 2); }},
      {"ExponentialIn", [](ActionInterval* a) { return EaseExponentialIn::create(a); }, e::expoIn},
      {"ExponentialOut", [](ActionInterval* a) { return EaseExponentialOut::create(a); },
       e::expoOut},
      {"ExponentialInOut", [](ActionInterval* a) { return EaseExponentialInOut::create(a); },
       e::expoInOut},
      {"SineIn", [](ActionInterval* a) { return EaseSineIn::create(a); }, e::sineIn},
      {"SineOut", [](ActionInterval* a) { return EaseSineOut::create(a); }, e::sineOut},
      {"SineInOut", [](ActionInterval* a) { return EaseSineInOut::create(a); }, e::sineInOut},
      {"ElasticIn", [](ActionInterval* a) { return EaseElasticIn::create(a); },
       [](float t) { return e::elasticIn(t, 0.3f); }},
      {"ElasticOut 0.5", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.5f); },
       [](float t) { return e::elasticOut(t, 0.5f); }},
      {"ElasticInOut", [](ActionInterval* a) { return EaseElasticInOut::create(a); },
       [](float t) { return e::elasticInOut(t, 0.3f); }},
      {"BounceIn", [](ActionInterval* a) { return EaseBounceIn::create(a); }, e::bounceIn},
      {"BounceOut", [](ActionInterval* a) { return EaseBounceOut::create(a); }, e::bounceOut},
      {"BounceInOut", [](ActionInterval* a) { return EaseBounceInOut::create(a); }, e::bounceInOut},
      {"BackIn", [](ActionInterval* a) { return EaseBackIn::create(a); }, e::backIn},
      {"BackOut", [](ActionInterval* a) { return EaseBackOut::create(a); }, e::backOut},
      {"BackInOut", [](ActionInterval* a) { return EaseBackInOut::create(a); }, e::backInOut},
      {"QuadraticIn", [](ActionInterval* a) { return EaseQuadraticActionIn::create(a); },
       e::quadIn},
      {"QuadraticOut", [](ActionInterval* a) { return EaseQuadraticActionOut::create(a); },
       e::quadOut},
      {"QuadraticInOut", [](ActionInterval* a) { return EaseQuadraticActionInOut::create(a); },
       e::quadInOut},
      {"QuarticIn", [](ActionInterval* a) { return EaseQuarticActionIn::create(a); }, e::quartIn},
      {"QuarticOut", [](ActionInterval* a) { return EaseQuarticActionOut::create(a); },
       e::quartOut},
      {"QuarticInOut", [](ActionInterval* a) { return EaseQuarticActionInOut::create(a); },
       e::quartInOut},
      {"QuinticIn", [](ActionInterval* a) { return EaseQuinticActionIn::create(a); }, e::quintIn},
      {"QuinticOut", [](ActionInterval* a) { return EaseQuinticActionOut::create(a); },
       e::quintOut},
      {"QuinticInOut", [](ActionInterval* a) { return EaseQuinticActionInOut::create(a); },
       e::quintInOut},
      {"CircleIn", [](ActionInterval* a) { return EaseCircleActionIn::create(a); }, e::circIn},
      {"CircleOut", [](ActionInterval* a) { return EaseCircleActionOut::create(a); }, e::circOut},
      {"CircleInOut", [](ActionInterval* a) { return EaseCircleActionInOut::create(a); },
       e::circInOut},
      {"CubicIn", [](ActionInterval* a) { return EaseCubicActionIn::create(a); }, e::cubicIn},
      {"CubicOut", [](ActionInterval* a) { return EaseCubicActionOut::create(a); }, e::cubicOut},
      {"CubicInOut", [](ActionInterval* a) { return EaseCubicActionInOut::create(a); },
       e::cubicInOut},
  };
}

TEST_F(EaseTest, EveryEaseMovesTheNodeAlongItsCurveFrameByFrame) {
  for (const EaseCase& c : easeCases()) {
    _node->setPosition(Point::ZERO);
    auto* move = MoveBy::create(2, Point(100, 0));
    ActionEase* ease = run(c.make(move));
    EXPECT_EQ(ease->getDuration(), 2) << c.name;
    EXPECT_EQ(ease->getInnerAction(), move) << c.name;
    // Nine frames at the default step over the 2 s move fall at elapsed 0, 0.25, …, 2, which is
    // normalized time i / 8; frame 4, for example, expects 100 × curve(0.5).
    for (int i = 0; i <= 8; ++i) {
      frame();
      EXPECT_NEAR(_node->getPositionX(), 100 * c.curve(i / 8.0f), 1e-3) << c.name << " frame " << i;
    }
    EXPECT_FALSE(running()) << c.name;
    EXPECT_EQ(move->getElapsed(), 0) << c.name;       // the inner action is never stepped
    EXPECT_EQ(move->getTarget(), nullptr) << c.name;  // stopping the ease stopped it

    // A clone eases the same way.
    ActionEase* copy = ease->clone();
    ASSERT_NE(copy, nullptr) << c.name;
    _node->setPosition(Point::ZERO);
    copy->startWithTarget(_node);
    // Called by hand, update takes normalized time, so 0.3 means 30 % of the way, not 0.3 s.
    copy->update(0.3f);
    EXPECT_NEAR(_node->getPositionX(), 100 * c.curve(0.3f), 1e-3) << c.name << " clone";
  }
}

// What an ease reverses to.
template <class Expected>
void expectReverse(ActionEase* ease, const char* name) {
  EXPECT_NE(dynamic_cast<Expected*>(ease->reverse()), nullptr) << name;
}

// In-only and out-only expo, sine, bounce and back eases reverse to the opposite side; the in-out
// ones and the quadratic, quartic, quintic, circle and cubic eases reverse to their own class.
TEST_F(EaseTest, ReversesSwapInAndOutOrKeepTheirClass) {
  auto move = [] { return MoveBy::create(1, Point(1, 0)); };
  expectReverse<EaseExponentialOut>(EaseExponentialIn::create(move()), "expo in");
  expectReverse<EaseExponentialIn>(EaseExponentialOut::create(move()), "expo out");
  expectReverse<EaseExponentialInOut>(EaseExponentialInOut::create(move()), "expo in-out");
  expectReverse<EaseSineOut>(EaseSineIn::create(move()), "sine in");
  expectReverse<EaseSineIn>(EaseSineOut::create(move()), "sine out");
  expectReverse<EaseBounceOut>(EaseBounceIn::create(move()), "bounce in");
  expectReverse<EaseBounceIn>(EaseBounceOut::create(move()), "bounce out");
  expectReverse<EaseBackOut>(EaseBackIn::create(move()), "back in");
  expectReverse<EaseBackIn>(EaseBackOut::create(move()), "back out");
  expectReverse<EaseQuadraticActionIn>(EaseQuadraticActionIn::create(move()), "quad in");
  expectReverse<EaseQuarticActionOut>(EaseQuarticActionOut::create(move()), "quart out");
  expectReverse<EaseQuinticActionInOut>(EaseQuinticActionInOut::create(move()), "quint in-out");
  expectReverse<EaseCircleActionIn>(EaseCircleActionIn::create(move()), "circ in");
  expectReverse<EaseCubicActionOut>(EaseCubicActionOut::create(move()), "cubic out");

  // The reverse wraps the inner action's reverse.
  _node->setPosition(Point(50, 0));
  // From 50 the reversed inner move goes by −50, so the node ends at 0.
  run(EaseSineIn::create(MoveBy::create(1, Point(50, 0)))->reverse());
  while (running()) frame();
  EXPECT_FLOAT_EQ(_node->getPositionX(), 0);

  // An inner action without a reverse gives none.
  EXPECT_EQ(EaseSineIn::create(RotateTo::create(1, 10))->reverse(), nullptr);
}

TEST_F(EaseTest, RateAndPeriodCarryOverToReverses) {
  EaseIn* in = EaseIn::create(MoveBy::create(1, Point(1, 0)), 2);
  // EaseIn with rate 2 reverses with rate 1 / 2 = 0.5, and reversing again gives 2 back; EaseOut
  // with 4 gives 0.25, while EaseInOut keeps its 3.
  EXPECT_FLOAT_EQ(in->reverse()->getRate(), 0.5f);
  EXPECT_FLOAT_EQ(in->reverse()->reverse()->getRate(), 2);
  EXPECT_FLOAT_EQ(EaseOut::create(MoveBy::create(1, Point(1, 0)), 4)->reverse()->getRate(), 0.25f);
  EXPECT_FLOAT_EQ(EaseInOut::create(MoveBy::create(1, Point(1, 0)), 3)->reverse()->getRate(), 3);
  in->setRate(5);
  EXPECT_FLOAT_EQ(in->clone()->getRate(), 5);

  EaseElasticIn* elastic = EaseElasticIn::create(MoveBy::create(1, Point(1, 0)));
  EXPECT_FLOAT_EQ(elastic->getPeriod(), 0.3f);
  // Elastic reverses swap in and out but keep the period, the default 0.3 here and 0.7 for the
  // in-out case.
  auto* out = dynamic_cast<EaseElasticOut*>(elastic->reverse());
  ASSERT_NE(out, nullptr);
  EXPECT_FLOAT_EQ(out->getPeriod(), 0.3f);
  EXPECT_NE(dynamic_cast<EaseElasticIn*>(
                EaseElasticOut::create(MoveBy::create(1, Point(1, 0)), 0.7f)->reverse()),
            nullptr);
  EXPECT_FLOAT_EQ(
      EaseElasticInOut::create(MoveBy::create(1, Point(1, 0)), 0.7f)->reverse()->getPeriod(), 0.7f);
}

TEST_F(EaseTest, BezierPassesItsCurveAndReversesItsValues) {
  std::vector<std::string> journal;
  EaseBezierAction* bezier = EaseBezierAction::create(Recorder::create(1, &journal, "a"));
  // Before the values are set, the time passes through unchanged.
  bezier->startWithTarget(_node);
  // Before setBezierParamer, update passes 0.3 to the inner action unchanged, as the journal entry
  // shows.
  bezier->update(0.3f);
  ASSERT_EQ(journal.back(), "a.update 0.3");

  // The four values 0, 0.5, 0.8, 1; the clone keeps them, and the reverse takes them in the
  // opposite order, 1, 0.8, 0.5, 0.
  bezier->setBezierParamer(0, 0.5f, 0.8f, 1);
  auto* reversed = bezier->reverse();
  auto* copy = bezier->clone();
  reversed->startWithTarget(_node);
  copy->startWithTarget(_node);
  for (float t : {0.0f, 0.5f, 1.0f}) {
    copy->update(t);
    reversed->update(t);
  }
  const auto* inner = static_cast<Recorder*>(copy->getInnerAction());
  const auto* innerReversed = static_cast<Recorder*>(reversed->getInnerAction());
  // At 0.5 the forward curve gives 0.6125, worked out in EasingTest's PowerAndBezierCurves; the
  // ends 0 and 1 pass through exactly.
  EXPECT_EQ(inner->updates,
            (std::vector<float>{0, easing::cubicBezier(0, 0.5f, 0.8f, 1, 0.5f), 1}));
  // The reversed curve starts at 1 and ends at 0.
  EXPECT_EQ(innerReversed->updates,
            (std::vector<float>{1, easing::cubicBezier(1, 0.8f, 0.5f, 0, 0.5f), 0}));
}

TEST_F(EaseTest, BackInFirstMovesTheOtherWay) {
  run(EaseBackIn::create(MoveBy::create(1, Point(100, 0))));
  frame();
  frame();
  // The second frame is at elapsed 0.25 of 1 s, where backIn is about −0.064, so x is about −6.4
  // before the move turns forward and ends at 100.
  EXPECT_LT(_node->getPositionX(), 0);
  while (running()) frame();
  EXPECT_FLOAT_EQ(_node->getPositionX(), 100);
}

// Every factory tested here returns null when given a null inner action.
TEST_F(EaseTest, NullInnerActionGivesNull) {
  EXPECT_EQ(EaseIn::create(nullptr, 2), nullptr);
  EXPECT_EQ(EaseSineOut::create(nullptr), nullptr);
  EXPECT_EQ(EaseElasticIn::create(nullptr), nullptr);
  EXPECT_EQ(EaseBezierAction::create(nullptr), nullptr);
}

}  // namespace
