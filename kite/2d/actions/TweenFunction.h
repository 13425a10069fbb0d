#pragma once

namespace kite {
namespace easing {

// Easing curves: pure single-precision functions mapping a normalised time (nominally
// 0..1) to eased progress. Stateless; callable from any thread.

// Curve numbers read from editor files: -1 custom Bezier, 0 linear, 1..30 the in, out and
// in-out curves of the sine, quad, cubic, quart, quint, expo, circ, elastic, back and bounce
// families. Every other value selects sineInOut.
enum CurveType {
  CUSTOM_EASING = -1,
  Linear,
  Sine_EaseIn,
  Sine_EaseOut,
  Sine_EaseInOut,
  Quad_EaseIn,
  Quad_EaseOut,
  Quad_EaseInOut,
  Cubic_EaseIn,
  Cubic_EaseOut,
  Cubic_EaseInOut,
  Quart_EaseIn,
  Quart_EaseOut,
  Quart_EaseInOut,
  Quint_EaseIn,
  Quint_EaseOut,
  Quint_EaseInOut,
  Expo_EaseIn,
  Expo_EaseOut,
  Expo_EaseInOut,
  Circ_EaseIn,
  Circ_EaseOut,
  Circ_EaseInOut,
  Elastic_EaseIn,
  Elastic_EaseOut,
  Elastic_EaseInOut,
  Back_EaseIn,
  Back_EaseOut,
  Back_EaseInOut,
  Bounce_EaseIn,
  Bounce_EaseOut,
  Bounce_EaseInOut,
};

// The curve of `curveType` at `time`. easingParams (may be null, only read): for
// CUSTOM_EASING eight floats x0 y0 x1 y1 x2 y2 x3 y3, of which the y values are used; for
// the elastic curves the first float is the period (0.3 when the pointer is null).
float evaluate(float time, int curveType, const float* easingParams);

float sineIn(float time);
float sineOut(float time);
float sineInOut(float time);
float quadIn(float time);
float quadOut(float time);
float quadInOut(float time);
float cubicIn(float time);
float cubicOut(float time);
float cubicInOut(float time);
float quartIn(float time);
float quartOut(float time);
float quartInOut(float time);
float quintIn(float time);
float quintOut(float time);
float quintInOut(float time);
// 0 at 0 but 0.999 at 1.
float expoIn(float time);
float expoOut(float time);
// 0.00048828125 at 0 and 0.99951171875 at 1.
float expoInOut(float time);
float circIn(float time);
float circOut(float time);
float circInOut(float time);
// Exactly 0 at 0 and 1 at 1 for any period. A period of 0 is taken as 0.3.
float elasticIn(float time, float period);
float elasticOut(float time, float period);
// A period of 0 is taken as 0.45000002.
float elasticInOut(float time, float period);
float backIn(float time);
float backOut(float time);
float backInOut(float time);
// The piecewise parabola shared by the bounce curves.
float bounceCurve(float time);
float bounceIn(float time);
float bounceOut(float time);
float bounceInOut(float time);

// The curves of the rate eases. A rate of 0 makes powerOut a step to 1 at time 1 (its limit).
float powerIn(float time, float rate);
float powerOut(float time, float rate);
float powerInOut(float time, float rate);

// The one-dimensional cubic Bezier curve through the values a, b, c, d.
float cubicBezier(float a, float b, float c, float d, float time);
// The curve of CUSTOM_EASING: time itself when params is null.
float customBezier(float time, const float* params);

}  // namespace easing
}  // namespace kite
