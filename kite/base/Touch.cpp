/*
 * Keeps a finger's positions in view coordinates and converts each one on read through a single
 * process-wide converter, which setLocationConverter replaces. setTouchInfo moves the current
 * point to previous and sets the start point only once.
 */
#include "kite/base/Touch.h"

#include <utility>

namespace kite {

namespace {

// A function-local static, so it is built on first use whatever the order of static
// initialization.
Touch::LocationConverter& locationConverter() {
  static Touch::LocationConverter converter;
  return converter;
}

Point toGL(const Point& point) {
  const Touch::LocationConverter& converter = locationConverter();
  return converter ? converter(point) : point;
}

}  // namespace

Touch::Touch() = default;

Touch::~Touch() = default;

Point Touch::getLocation() const { return toGL(_point); }

Point Touch::getPreviousLocation() const { return toGL(_prevPoint); }

Point Touch::getStartLocation() const { return toGL(_startPoint); }

Point Touch::getDelta() const { return getLocation() - getPreviousLocation(); }

void Touch::setTouchInfo(int id, float x, float y) {
  _id = id;
  _prevPoint = _point;
  _point = Point(x, y);
  if (!_startPointCaptured) {
    _startPoint = _point;
    _startPointCaptured = true;
  }
}

void Touch::setLocationConverter(LocationConverter converter) {
  locationConverter() = std::move(converter);
}

}  // namespace kite
