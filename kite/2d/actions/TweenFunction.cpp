/*
 * Maps a normalised time to eased progress using pure functions that share only the constants
 * below. `evaluate` dispatches on a curve type code. It reads the first easing parameter as the
 * elastic period and hands the whole array to customBezier. Unknown types fall back to sine
 * in-out.
 */
#include "kite/2d/actions/TweenFunction.h"

#include <cmath>

#include "kite/math/Angles.h"

namespace kite {
namespace easing {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = kPi * 2;
constexpr float kDefaultPeriod = 0.3f;
constexpr float kInOutDefaultPeriod = 0.45000002f;  // 0.3f * 1.5f
constexpr float kOvershoot = 1.70158f;
constexpr float kInOutOvershoot = 2.5949094f;  // 1.70158f * 1.525f

}  // namespace

float evaluate(float time, int curveType, const float* easingParams) {
  // When an array is given, element 0 is read for every type, but only the elastic curves use it.
  const float period = easingParams ? easingParams[0] : kDefaultPeriod;
  switch (curveType) {
    case CUSTOM_EASING:
      // customBezier reads indices 1, 3, 5 and 7, so this type needs at least eight entries.
      return customBezier(time, easingParams);
    case Linear:
      return time;
    case Sine_EaseIn:
      return sineIn(time);
    case Sine_EaseOut:
      return sineOut(time);
    case Sine_EaseInOut:
      return sineInOut(time);
    case Quad_EaseIn:
      return quadIn(time);
    case Quad_EaseOut:
      return quadOut(time);
    case Quad_EaseInOut:
      return quadInOut(time);
    case Cubic_EaseIn:
      return cubicIn(time);
    case Cubic_EaseOut:
      return cubicOut(time);
    case Cubic_EaseInOut:
      return cubicInOut(time);
    case Quart_EaseIn:
      return quartIn(time);
    case Quart_EaseOut:
      return quartOut(time);
    case Quart_EaseInOut:
      return quartInOut(time);
    case Quint_EaseIn:
      return quintIn(time);
    case Quint_EaseOut:
      return quintOut(time);
    case Quint_EaseInOut:
      return quintInOut(time);
    case Expo_EaseIn:
      return expoIn(time);
    case Expo_EaseOut:
      return expoOut(time);
    case Expo_EaseInOut:
      return expoInOut(time);
    case Circ_EaseIn:
      return circIn(time);
    case Circ_EaseOut:
      return circOut(time);
    case Circ_EaseInOut:
      return circInOut(time);
    case Elastic_EaseIn:
      return elasticIn(time, period);
    case Elastic_EaseOut:
      return elasticOut(time, period);
    case Elastic_EaseInOut:
      return elasticInOut(time, period);
    case Back_EaseIn:
      return backIn(time);
    case Back_EaseOut:
      return backOut(time);
    case Back_EaseInOut:
      return backInOut(time);
    case Bounce_EaseIn:
      return bounceIn(time);
    case Bounce_EaseOut:
      return bounceOut(time);
    case Bounce_EaseInOut:
      return bounceInOut(time);
    default:
      return sineInOut(time);
  }
}

float sineIn(float time) { return -1 * cosf(time * kHalfPi) + 1; }

float sineOut(float time) { return sinf(time * kHalfPi); }

float sineInOut(float time) { return -0.5f * (cosf(kPi * time) - 1); }

float quadIn(float time) { return time * time; }

float quadOut(float time) { return -1 * time * (time - 2); }

float quadInOut(float time) {
  // InOut forms double the time so each half runs a full curve, scaled by 0.5. Example: 0.75 → 1.5
  // → 0.5 → −0.5·(0.5·(−1.5) − 1) = 0.875.
  time = time * 2;
  if (time < 1) return 0.5f * time * time;
  --time;
  return -0.5f * (time * (time - 2) - 1);
}

float cubicIn(float time) { return time * time * time; }

float cubicOut(float time) {
  time -= 1;
  return time * time * time + 1;
}

float cubicInOut(float time) {
  time = time * 2;
  if (time < 1) return 0.5f * time * time * time;
  time -= 2;
  return 0.5f * (time * time * time + 2);
}

float quartIn(float time) { return time * time * time * time; }

float quartOut(float time) {
  time -= 1;
  return -(time * time * time * time - 1);
}

float quartInOut(float time) {
  time = time * 2;
  if (time < 1) return 0.5f * time * time * time * time;
  time -= 2;
  return -0.5f * (time * time * time * time - 2);
}

float quintIn(float time) { return time * time * time * time * time; }

float quintOut(float time) {
  time -= 1;
  return time * time * time * time * time + 1;
}

float quintInOut(float time) {
  time = time * 2;
  if (time < 1) return 0.5f * time * time * time * time * time;
  time -= 2;
  return 0.5f * (time * time * time * time * time + 2);
}

// Time 0 is special-cased because 2^(−10) is not zero; the 0.001 offset makes time 1 give 0.999.
float expoIn(float time) { return time == 0 ? 0 : exp2f(10 * (time - 1)) - 0.001f; }

float expoOut(float time) { return time == 1 ? 1 : -exp2f(-10 * time) + 1; }

float expoInOut(float time) {
  // Dividing by 0.5 doubles the time. There is no special case, so time 0 gives 2^(−10)/2.
  time /= 0.5f;
  if (time < 1) return 0.5f * exp2f(10 * (time - 1));
  return 0.5f * (-exp2f(-10 * (time - 1)) + 2);
}

float circIn(float time) { return -1 * (sqrtf(1 - time * time) - 1); }

float circOut(float time) {
  time = time - 1;
  return sqrtf(1 - time * time);
}

float circInOut(float time) {
  time = time * 2;
  if (time < 1) return -0.5f * (sqrtf(1 - time * time) - 1);
  time -= 2;
  return 0.5f * (sqrtf(1 - time * time) + 1);
}

float elasticIn(float time, float period) {
  // The ends are returned exactly, and a zero period is replaced because it is a divisor below.
  if (time == 0 || time == 1) return time;
  if (period == 0) period = kDefaultPeriod;
  // `s`, a quarter period, puts the sine at −1 on the boundary, so the curve meets 1 at time 1
  // here and 0 at time 0 in elasticOut.
  const float s = period / 4;
  time = time - 1;
  return -exp2f(10 * time) * sinf((time - s) * kTwoPi / period);
}

float elasticOut(float time, float period) {
  if (time == 0 || time == 1) return time;
  if (period == 0) period = kDefaultPeriod;
  const float s = period / 4;
  return exp2f(-10 * time) * sinf((time - s) * kTwoPi / period) + 1;
}

float elasticInOut(float time, float period) {
  if (time == 0 || time == 1) return time;
  if (period == 0) period = kInOutDefaultPeriod;
  const float s = period / 4;
  // Maps time to −1..1 around the midpoint; both halves meet 0.5 there.
  time = time * 2 - 1;
  if (time < 0) return -0.5f * exp2f(10 * time) * sinf((time - s) * kTwoPi / period);
  return exp2f(-10 * time) * sinf((time - s) * kTwoPi / period) * 0.5f + 1;
}

// The curve dips below 0 while time is under kOvershoot/(kOvershoot+1); backOut mirrors this above
// 1.
float backIn(float time) { return time * time * ((kOvershoot + 1) * time - kOvershoot); }

float backOut(float time) {
  time = time - 1;
  return time * time * ((kOvershoot + 1) * time + kOvershoot) + 1;
}

float backInOut(float time) {
  time = time * 2;
  if (time < 1) return (time * time * ((kInOutOvershoot + 1) * time - kInOutOvershoot)) / 2;
  time = time - 2;
  return (time * time * ((kInOutOvershoot + 1) * time + kInOutOvershoot)) / 2 + 1;
}

float bounceCurve(float time) {
  // Thresholds 1/2.75, 2/2.75 and 2.5/2.75 in double; the offsets are the floats of
  // 1.5/2.75, 2.25/2.75 and 2.625/2.75.
  const double t = time;
  // Four parabola pieces; the later ones bottom out at 0.75, 0.9375 and 0.984375, giving shrinking
  // bounces below 1.
  if (t < 1 / 2.75) return 7.5625f * time * time;
  if (t < 2 / 2.75) {
    time -= 0.54545456f;
    return 7.5625f * time * time + 0.75f;
  }
  if (t < 2.5 / 2.75) {
    time -= 0.8181818f;
    return 7.5625f * time * time + 0.9375f;
  }
  time -= 0.95454544f;
  return 7.5625f * time * time + 0.984375f;
}

float bounceIn(float time) { return 1 - bounceCurve(1 - time); }

float bounceOut(float time) { return bounceCurve(time); }

// Example: 0.25 → 0.5 → (1 − 0.765625)·0.5 = 0.1171875.
float bounceInOut(float time) {
  if (time < 0.5f) {
    time = time * 2;
    return (1 - bounceCurve(1 - time)) * 0.5f;
  }
  return bounceCurve(time * 2 - 1) * 0.5f + 0.5f;
}

float powerIn(float time, float rate) { return powf(time, rate); }

float powerOut(float time, float rate) {
  // A zero rate would make 1/rate infinite, so it becomes a step at time 1.
  if (rate == 0) return time < 1 ? 0 : 1;
  return powf(time, 1 / rate);
}

float powerInOut(float time, float rate) {
  time *= 2;
  if (time < 1) return 0.5f * powf(time, rate);
  return 1.0f - 0.5f * powf(2 - time, rate);
}

float cubicBezier(float a, float b, float c, float d, float time) {
  const float w = 1 - time;
  return powf(w, 3) * a + 3 * time * (w * w) * b + 3 * powf(time, 2) * w * c + powf(time, 3) * d;
}

float customBezier(float time, const float* params) {
  // With null params the curve is linear. It gives params[1] at time 0 and params[7] at time 1.
  if (!params) return time;
  const float w = 1 - time;
  return w * w * w * params[1] + 3 * params[3] * time * w * w + 3 * params[5] * time * time * w +
         params[7] * time * time * time;
}

}  // namespace easing
}  // namespace kite
