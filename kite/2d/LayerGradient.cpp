/*
 * Shades a colour layer linearly between two colours and opacities. The start colour and the node
 * opacity come from LayerColor, while the end colour, both end opacities, the direction and the
 * compression flag live here. Every setter stores its value and recomputes the four corner colours
 * through updateColor, which replaces LayerColor's single-colour fill. Only the corner colours
 * differ, so drawing is LayerColor's.
 */
#include "kite/2d/LayerGradient.h"

#include <cmath>

#include "kite/base/Director.h"
#include "kite/base/StringUtils.h"

namespace kite {

LayerGradient::LayerGradient() = default;

LayerGradient::~LayerGradient() = default;

LayerGradient* LayerGradient::create() {
  auto* layer = new LayerGradient();
  if (layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end) {
  auto* layer = new LayerGradient();
  layer->initWithColor(start, end);
  layer->autorelease();
  return layer;
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end,
                                     const Point& vector) {
  auto* layer = new LayerGradient();
  layer->initWithColor(start, end, vector);
  layer->autorelease();
  return layer;
}

bool LayerGradient::init() { return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255)); }

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end) {
  return initWithColor(start, end, Point(0, -1));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Point& vector) {
  // These fields are set before LayerColor::initWithColor because that calls updateColor, which
  // here reads them. The window size is used for the extent in every case.
  _endColor = Color3B(end.r, end.g, end.b);
  _endOpacity = end.a;
  _startOpacity = start.a;
  _alongVector = vector;
  _compressedInterpolation = true;
  const Size size = Director::getInstance()->getWinSize();
  LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255), size.width, size.height);
  return true;
}

void LayerGradient::updateColor() {
  LayerColor::updateColor();

  // A zero vector leaves the plain fill from LayerColor: the start colour at node opacity on all
  // corners, with both end opacities unused.
  const float h = _alongVector.getLength();
  if (h == 0) return;

  constexpr float c = 1.4142135f;  // √2
  Point u(_alongVector.x / h, _alongVector.y / h);
  // The scale √2 / (|u.x| + |u.y|) is √2 for an axis vector and 1 for a diagonal, so the weight
  // reaches 0 and 2√2 at the extreme corners in both cases. Uncompressed, an axis vector only
  // reaches (√2 ± 1) / (2√2), about 0.15 and 0.85 of the way.
  if (_compressedInterpolation) {
    const float h2 = 1 / (std::fabs(u.x) + std::fabs(u.y));
    u = u * (h2 * c);
  }

  // The node opacity scales both end opacities. For example, start 255 and end 128 at node opacity
  // 128 give alphas of 0.502 and about 0.252.
  const float opacity = _displayedOpacity / 255.0f;
  const Color4F s(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f,
                  _displayedColor.b / 255.0f, _startOpacity * opacity / 255.0f);
  const Color4F e(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f,
                  _endOpacity * opacity / 255.0f);
  // A weight of 2√2 gives the start colour and 0 gives the end colour. With the default (0, -1),
  // compressed u is (0, -√2): corner 0 at (0, 0) gets weight 0, the end colour, and corner 2 at
  // (0, h) gets 2√2, the start colour.
  auto mix = [&s, &e](float weight) {
    const float f = weight / (2.0f * c);
    return Color4F(e.r + (s.r - e.r) * f, e.g + (s.g - e.g) * f, e.b + (s.b - e.b) * f,
                   e.a + (s.a - e.a) * f);
  };
  // Corners in vertex order: (0, 0), (w, 0), (0, h), (w, h).
  _squareColors[0] = mix(c + u.x + u.y);
  _squareColors[1] = mix(c - u.x + u.y);
  _squareColors[2] = mix(c + u.x - u.y);
  _squareColors[3] = mix(c - u.x - u.y);
}

// Each setter recomputes all four corner colours at once from the current fields.
void LayerGradient::setEndColor(const Color3B& color) {
  _endColor = color;
  updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity) {
  _startOpacity = opacity;
  updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity) {
  _endOpacity = opacity;
  updateColor();
}

void LayerGradient::setVector(const Point& vector) {
  _alongVector = vector;
  updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compressed) {
  _compressedInterpolation = compressed;
  updateColor();
}

std::string LayerGradient::getDescription() const {
  return StringUtils::format("<LayerGradient | Tag = %d>", _tag);
}

}  // namespace kite
