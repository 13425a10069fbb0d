/*
 * Checks the free easing functions and evaluate, which picks one of them by a numeric type. Each
 * curve is compared at seven sample times with values worked out in double precision, and evaluate
 * must return exactly what the direct call returns. Further tests pin exact end values, curves
 * that leave the range 0 to 1, and the fallback for unknown types. They also cover the custom
 * Bezier that reads y values from an eight-float array, the elastic period taken from the first
 * parameter, zero periods and rates, the power and cubic Bezier helpers, and bounceCurve's four
 * branches.
 */
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <functional>

#include "kite/2d/actions/TweenFunction.h"

namespace easing = kite::easing;

namespace {

// Both ends and the midpoint, plus points inside each half, such as 0.6 just past the midpoint
// where the in-out curves switch branch.
constexpr std::array<float, 7> kTimes = {0, 0.1f, 0.25f, 0.5f, 0.6f, 0.75f, 1};

// type is the number passed to evaluate for this curve, function the direct call it must agree
// with, and expected one value per entry of kTimes.
struct Curve {
  const char* name;
  int type;
  float (*function)(float);  // null for the elastic curves, which take a period
  std::array<double, 7> expected;
};

// Values of the curve formulas worked out in double precision.
const Curve kCurves[] = {
    {"sineIn",
     1,
     easing::sineIn,
     {0, 0.0123116594, 0.0761204675, 0.292893219, 0.412214748, 0.617316568, 1}},
    {"sineOut",
     2,
     easing::sineOut,
     {0, 0.156434465, 0.382683432, 0.707106781, 0.809016994, 0.923879533, 1}},
    {"sineInOut",
     3,
     easing::sineInOut,
     {0, 0.0244717419, 0.146446609, 0.5, 0.654508497, 0.853553391, 1}},
    {"quadIn", 4, easing::quadIn, {0, 0.01, 0.0625, 0.25, 0.36, 0.5625, 1}},
    {"quadOut", 5, easing::quadOut, {0, 0.19, 0.4375, 0.75, 0.84, 0.9375, 1}},
    {"quadInOut", 6, easing::quadInOut, {0, 0.02, 0.125, 0.5, 0.68, 0.875, 1}},
    {"cubicIn", 7, easing::cubicIn, {0, 0.001, 0.015625, 0.125, 0.216, 0.421875, 1}},
    {"cubicOut", 8, easing::cubicOut, {0, 0.271, 0.578125, 0.875, 0.936, 0.984375, 1}},
    {"cubicInOut", 9, easing::cubicInOut, {0, 0.004, 0.0625, 0.5, 0.744, 0.9375, 1}},
    {"quartIn", 10, easing::quartIn, {0, 0.0001, 0.00390625, 0.0625, 0.1296, 0.31640625, 1}},
    {"quartOut", 11, easing::quartOut, {0, 0.3439, 0.68359375, 0.9375, 0.9744, 0.99609375, 1}},
    {"quartInOut", 12, easing::quartInOut, {0, 0.0008, 0.03125, 0.5, 0.7952, 0.96875, 1}},
    {"quintIn", 13, easing::quintIn, {0, 1e-05, 0.0009765625, 0.03125, 0.07776, 0.237304688, 1}},
    {"quintOut", 14, easing::quintOut, {0, 0.40951, 0.762695312, 0.96875, 0.98976, 0.999023438, 1}},
    {"quintInOut", 15, easing::quintInOut, {0, 0.00016, 0.015625, 0.5, 0.83616, 0.984375, 1}},
    {"expoIn",
     16,
     easing::expoIn,
     {0, 0.000953125, 0.00452427173, 0.03025, 0.0615, 0.175776695, 0.999}},
    {"expoOut", 17, easing::expoOut, {0, 0.5, 0.823223305, 0.96875, 0.984375, 0.994475728, 1}},
    {"expoInOut",
     18,
     easing::expoInOut,
     {0.00048828125, 0.001953125, 0.015625, 0.5, 0.875, 0.984375, 0.999511719}},
    {"circIn",
     19,
     easing::circIn,
     {0, 0.00501256289, 0.0317541634, 0.133974596, 0.2, 0.338562172, 1}},
    {"circOut",
     20,
     easing::circOut,
     {0, 0.435889894, 0.661437828, 0.866025404, 0.916515139, 0.968245837, 1}},
    {"circInOut", 21, easing::circInOut, {0, 0.0101020514, 0.0669872981, 0.5, 0.8, 0.933012702, 1}},
    {"elasticIn",
     22,
     nullptr,
     {0, 0.001953125, -0.00552427173, -0.015625, -0.03125, 0.0883883476, 1}},
    {"elasticOut", 23, nullptr, {0, 1.25, 0.911611652, 1.015625, 0.984375, 1.00552427, 1}},
    {"elasticInOut", 24, nullptr, {0, -0.0009765625, -0.0078125, 0.5, 1.0625, 1.0078125, 1}},
    {"backIn",
     25,
     easing::backIn,
     {0, -0.01431422, -0.0641365625, -0.0876975, -0.02902752, 0.182590312, 1}},
    {"backOut",
     26,
     easing::backOut,
     {0, 0.40882798, 0.817409688, 1.0876975, 1.09935168, 1.06413656, 1}},
    {"backInOut",
     27,
     easing::backInOut,
     {0, -0.037518552, -0.0996818437, 0.5, 0.910074208, 1.09968184, 1}},
    {"bounceIn", 28, easing::bounceIn, {0, 0.011875, 0.02734375, 0.234375, 0.09, 0.52734375, 1}},
    {"bounceOut",
     29,
     easing::bounceOut,
     {0, 0.075625, 0.47265625, 0.765625, 0.7725, 0.97265625, 1}},
    {"bounceInOut", 30, easing::bounceInOut, {0, 0.03, 0.1171875, 0.5, 0.65125, 0.8828125, 1}},
};

// The elastic functions take a period, so they are called through this with the 0.3 that evaluate
// uses when it gets no parameters.
float elasticByType(int type, float t) {
  if (type == easing::Elastic_EaseIn) return easing::elasticIn(t, 0.3f);
  if (type == easing::Elastic_EaseOut) return easing::elasticOut(t, 0.3f);
  return easing::elasticInOut(t, 0.3f);
}

TEST(EasingTest, EveryCurveMatchesItsFormulaAtZeroHalfOneAndBetween) {
  for (const Curve& curve : kCurves) {
    for (size_t i = 0; i < kTimes.size(); ++i) {
      const float t = kTimes[i];
      const float direct = curve.function ? curve.function(t) : elasticByType(curve.type, t);
      EXPECT_NEAR(direct, curve.expected[i], 1e-5) << curve.name << " at " << t;
      // Exact equality: evaluate must give the very same float as the direct call, while the 1e-5
      // tolerance applies only against the double table.
      EXPECT_EQ(easing::evaluate(t, curve.type, nullptr), direct) << curve.name << " at " << t;
    }
  }
}

TEST(EasingTest, ExactValuesAtTheEnds) {
  EXPECT_EQ(easing::expoIn(0), 0.0f);
  // expoIn reaches only 0.999 at 1, and expoInOut stays a small offset inside 0 and 1 at its ends,
  // while every elastic curve hits 0 and 1 exactly for each period tried.
  EXPECT_EQ(easing::expoIn(1), 0.999f);
  EXPECT_EQ(easing::expoOut(1), 1.0f);
  EXPECT_EQ(easing::expoInOut(0), 0.00048828125f);
  EXPECT_EQ(easing::expoInOut(1), 0.99951171875f);
  EXPECT_EQ(easing::backIn(1), 1.0f);
  EXPECT_EQ(easing::backOut(0), 0.0f);
  EXPECT_EQ(easing::bounceOut(0), 0.0f);
  EXPECT_EQ(easing::bounceOut(1), 1.0f);
  EXPECT_EQ(easing::bounceInOut(0.5f), 0.5f);  // the midpoint takes the second branch
  EXPECT_EQ(easing::quadInOut(0.5f), 0.5f);
  for (float period : {0.1f, 0.3f, 0.45f, 2.0f}) {
    for (auto* curve : {easing::elasticIn, easing::elasticOut, easing::elasticInOut}) {
      EXPECT_EQ(curve(0, period), 0.0f) << period;
      EXPECT_EQ(curve(1, period), 1.0f) << period;
    }
  }
}

TEST(EasingTest, BackAndElasticCurvesLeaveTheUnitRangeInBetween) {
  // backIn and backInOut dip below 0 early, backOut and elasticOut go past 1, and elasticIn is
  // negative at the midpoint.
  EXPECT_LT(easing::backIn(0.1f), 0);
  EXPECT_GT(easing::backOut(0.9f), 1);
  EXPECT_LT(easing::backInOut(0.1f), 0);
  EXPECT_GT(easing::elasticOut(0.1f, 0.3f), 1);
  EXPECT_LT(easing::elasticIn(0.5f, 0.3f), 0);
}

TEST(EasingTest, UnknownCurveTypesAreSineInOut) {
  // 31 is one past the highest type in kCurves; negative and far-off values fall back the same
  // way.
  for (int type : {31, -2, 1000, -1000}) {
    for (float t : kTimes) EXPECT_EQ(easing::evaluate(t, type, nullptr), easing::sineInOut(t));
  }
}

TEST(EasingTest, CustomBezierUsesOnlyTheYValues) {
  // With no parameter array the custom type returns t unchanged.
  for (float t : kTimes) EXPECT_EQ(easing::evaluate(t, easing::CUSTOM_EASING, nullptr), t);

  // Even slots hold x values and odd slots y values; only y = 0, 0, 1, 1 count, so at 0.5 the sum
  // is 3 × 1 × 0.25 × 0.5 + 0.125 = 0.5.
  const float ramp[8] = {0.9f, 0, 0.3f, 0, 0.7f, 1, 0.1f, 1};
  EXPECT_EQ(easing::evaluate(0, easing::CUSTOM_EASING, ramp), 0.0f);
  EXPECT_EQ(easing::evaluate(1, easing::CUSTOM_EASING, ramp), 1.0f);
  // w^3 y0 + 3 y1 t w^2 + 3 y2 t^2 w + y3 t^3 at t = 0.5 with y = 0, 0, 1, 1.
  EXPECT_FLOAT_EQ(easing::evaluate(0.5f, easing::CUSTOM_EASING, ramp), 0.5f);

  // Same y values as ramp with arbitrary x values, so the result at 0.3 must match.
  float other[8] = {0, 0, 0, 0, 0, 1, 0, 1};
  for (int x : {0, 2, 4, 6}) other[x] = 123.0f;  // x values change nothing
  EXPECT_EQ(easing::evaluate(0.3f, easing::CUSTOM_EASING, other),
            easing::evaluate(0.3f, easing::CUSTOM_EASING, ramp));
  const float lifted[8] = {0, 0.2f, 0, 0, 0, 1, 0, 1};
  // With y0 = 0.2 the curve starts at 0.2 when t is 0, so the start is not pinned to 0.
  EXPECT_FLOAT_EQ(easing::customBezier(0, lifted), 0.2f);
}

TEST(EasingTest, ElasticPeriodComesFromTheFirstParameter) {
  // Through evaluate, the float the pointer gives is the period for the elastic types.
  const float period = 0.6f;
  for (float t : kTimes) {
    EXPECT_EQ(easing::evaluate(t, easing::Elastic_EaseIn, &period), easing::elasticIn(t, 0.6f));
    EXPECT_EQ(easing::evaluate(t, easing::Elastic_EaseOut, &period), easing::elasticOut(t, 0.6f));
  }
  const float zero = 0;
  // A zero period given to elasticInOut acts as 0.45000002, while a null parameter pointer gives
  // 0.3; the last check shows these two periods give different values at 0.3.
  EXPECT_EQ(easing::evaluate(0.3f, easing::Elastic_EaseInOut, &zero),
            easing::elasticInOut(0.3f, 0.45000002f));
  EXPECT_EQ(easing::elasticInOut(0.3f, 0), easing::elasticInOut(0.3f, 0.45000002f));
  EXPECT_EQ(easing::evaluate(0.3f, easing::Elastic_EaseInOut, nullptr),
            easing::elasticInOut(0.3f, 0.3f));
  EXPECT_NE(easing::elasticInOut(0.3f, 0.3f), easing::elasticInOut(0.3f, 0.45000002f));
}

TEST(EasingTest, ZeroPeriodAndZeroRateGiveFiniteValues) {
  for (float t : kTimes) {
    // For elasticIn and elasticOut a zero period gives the same values as 0.3.
    EXPECT_EQ(easing::elasticIn(t, 0), easing::elasticIn(t, 0.3f));
    EXPECT_EQ(easing::elasticOut(t, 0), easing::elasticOut(t, 0.3f));
    // Rate 0 makes powerOut 0 below t = 1 and 1 at it, and powerIn 1 at every sample, 0 included.
    EXPECT_EQ(easing::powerOut(t, 0), t < 1 ? 0.0f : 1.0f);
    EXPECT_EQ(easing::powerIn(t, 0), 1.0f);
  }
}

TEST(EasingTest, PowerAndBezierCurves) {
  EXPECT_FLOAT_EQ(easing::powerIn(0.5f, 2), 0.25f);
  EXPECT_FLOAT_EQ(easing::powerOut(0.25f, 2), 0.5f);
  // powerInOut doubles t: at 0.25 it is 0.5 × (2 × 0.25)² = 0.125, at 0.75 it is 1 − 0.5 × (2 −
  // 1.5)² = 0.875, or 0.9375 with rate 3.
  EXPECT_FLOAT_EQ(easing::powerInOut(0.25f, 2), 0.125f);
  EXPECT_FLOAT_EQ(easing::powerInOut(0.5f, 2), 0.5f);
  EXPECT_FLOAT_EQ(easing::powerInOut(0.75f, 2), 0.875f);
  EXPECT_FLOAT_EQ(easing::powerInOut(0.75f, 3), 0.9375f);

  EXPECT_FLOAT_EQ(easing::cubicBezier(0, 0.5f, 0.8f, 1, 0), 0);
  // 3 × 0.25 × 0.5 × 0.5 + 3 × 0.5 × 0.25 × 0.8 + 0.125 × 1 = 0.1875 + 0.3 + 0.125 = 0.6125.
  EXPECT_FLOAT_EQ(easing::cubicBezier(0, 0.5f, 0.8f, 1, 0.5f), 0.6125f);
  EXPECT_FLOAT_EQ(easing::cubicBezier(0, 0.5f, 0.8f, 1, 1), 1);
}

TEST(EasingTest, BounceCurveBranches) {
  // One point inside each of the four parabolas.
  EXPECT_FLOAT_EQ(easing::bounceCurve(0.2f), 7.5625f * 0.04f);
  EXPECT_FLOAT_EQ(easing::bounceCurve(0.5f),
                  7.5625f * (0.5f - 0.54545456f) * (0.5f - 0.54545456f) + 0.75f);
  EXPECT_FLOAT_EQ(easing::bounceCurve(0.8f),
                  7.5625f * (0.8f - 0.8181818f) * (0.8f - 0.8181818f) + 0.9375f);
  EXPECT_FLOAT_EQ(easing::bounceCurve(0.95f),
                  7.5625f * (0.95f - 0.95454544f) * (0.95f - 0.95454544f) + 0.984375f);
}

}  // namespace
