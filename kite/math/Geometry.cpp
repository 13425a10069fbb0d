/*
 * Implements the Point, Size and Rect helpers and the parsers of their brace text forms.
 * PointFromString and SizeFromString hand the text to splitWithForm, which takes the first brace
 * pair, requires exactly one comma inside and converts each side with readNumber. RectFromString
 * first finds the outer braces, splits the content at the comma after the first inner '}', and
 * runs splitWithForm on each half.
 */
#include "kite/math/Geometry.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kite/math/NumberText.h"

namespace kite {

namespace {

// The tolerance is absolute: for two values both 1 or more in magnitude, distinct floats already
// differ by at least FLT_EPSILON, so only equal values pass.
bool withinEpsilon(float a, float b) { return std::fabs(a - b) < FLT_EPSILON; }

// Reads "{a,b}" into two numbers; anything else fails and leaves them alone.
bool splitWithForm(std::string_view text, float* first, float* second) {
  if (text.empty()) return false;
  const size_t left = text.find('{');
  const size_t right = text.find('}');
  // Only the first '{' and the first '}' count, and text outside them is ignored, so "x{1,2}y"
  // reads as (1, 2).
  if (left == std::string_view::npos || right == std::string_view::npos || right < left) {
    return false;
  }
  const std::string_view content = text.substr(left + 1, right - left - 1);
  // Rejects nested braces, so "{{1,2}" fails.
  if (content.empty() || content.find_first_of("{}") != std::string_view::npos) return false;

  const size_t comma = content.find(',');
  if (comma == std::string_view::npos || content.find(',', comma + 1) != std::string_view::npos) {
    return false;
  }
  const std::string a(content.substr(0, comma));
  const std::string b(content.substr(comma + 1));
  if (a.empty() || b.empty()) return false;
  *first = static_cast<float>(readNumber(a.c_str()));
  *second = static_cast<float>(readNumber(b.c_str()));
  return true;
}

}  // namespace

float Point::getLength() const { return std::sqrt(x * x + y * y); }

Point Point::normalize() const {
  const float length = getLength();
  if (length == 0) return {1, 0};
  return *this / length;
}

Point Point::rotateByAngle(const Point& pivot, float angle) const {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float dx = x - pivot.x;
  const float dy = y - pivot.y;
  return {pivot.x + c * dx - s * dy, pivot.y + s * dx + c * dy};
}

bool Point::isLineIntersect(const Point& A, const Point& B, const Point& C, const Point& D,
                            float* S, float* T) {
  if (A == B || C == D) return false;
  const float denom = (B.x - A.x) * (D.y - C.y) - (D.x - C.x) * (B.y - A.y);
  if (denom == 0) return false;
  // Example: A (0,0), B (2,0), C (1,-1) and D (1,1) give denom 4 and S = T = 0.5, the hit at
  // (1,0).
  if (S) *S = ((D.x - C.x) * (A.y - C.y) - (A.x - C.x) * (D.y - C.y)) / denom;
  if (T) *T = ((A.y - C.y) * (B.x - A.x) - (A.x - C.x) * (B.y - A.y)) / denom;
  return true;
}

bool Size::equals(const Size& target) const {
  return withinEpsilon(width, target.width) && withinEpsilon(height, target.height);
}

bool Rect::equals(const Rect& rect) const {
  return origin.equals(rect.origin) && size.equals(rect.size);
}

// With a negative width or height the max lies below the min, so no point is contained.
bool Rect::containsPoint(const Point& point) const {
  return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() &&
         point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const {
  return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
           rect.getMaxY() < getMinY());
}

Point PointFromString(std::string_view text) {
  Point point;
  if (!splitWithForm(text, &point.x, &point.y)) return Point::ZERO;
  return point;
}

Size SizeFromString(std::string_view text) {
  Size size;
  if (!splitWithForm(text, &size.width, &size.height)) return Size::ZERO;
  return size;
}

Rect RectFromString(std::string_view text) {
  if (text.empty()) return Rect::ZERO;
  const size_t left = text.find('{');
  size_t right = text.find('}');
  // Moves right to the third '}', the outer closing brace: in "{{1,2},{3,4}}" it stops at index
  // 12, and text with fewer than three closing braces gives ZERO.
  for (int i = 0; i < 2 && right != std::string_view::npos; ++i) right = text.find('}', right + 1);
  if (left == std::string_view::npos || right == std::string_view::npos || right < left) {
    return Rect::ZERO;
  }

  const std::string_view content = text.substr(left + 1, right - left - 1);
  const size_t pointEnd = content.find('}');
  const size_t comma =
      pointEnd == std::string_view::npos ? std::string_view::npos : content.find(',', pointEnd);
  if (comma == std::string_view::npos) return Rect::ZERO;

  Rect rect;
  if (!splitWithForm(content.substr(0, comma), &rect.origin.x, &rect.origin.y) ||
      !splitWithForm(content.substr(comma + 1), &rect.size.width, &rect.size.height)) {
    return Rect::ZERO;
  }
  return rect;
}

}  // namespace kite
