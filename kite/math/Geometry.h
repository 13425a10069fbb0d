#pragma once

#include <cfloat>
#include <string_view>

// The plain 2D value types: Point (also a 2D vector), Size and Rect. Copyable values, any
// thread. `equals` compares within FLT_EPSILON; == and != compare exactly.

namespace kite {

class Size;

class Point {
 public:
  float x = 0;
  float y = 0;

  static const Point ZERO;
  static const Point ANCHOR_MIDDLE;
  static const Point ANCHOR_BOTTOM_LEFT;
  static const Point ANCHOR_TOP_LEFT;

  constexpr Point() = default;
  constexpr Point(float xx, float yy) : x(xx), y(yy) {}
  explicit Point(const Size& size);

  void setPoint(float xx, float yy) {
    x = xx;
    y = yy;
  }

  constexpr Point operator+(const Point& other) const { return {x + other.x, y + other.y}; }
  constexpr Point operator-(const Point& other) const { return {x - other.x, y - other.y}; }
  constexpr Point operator-() const { return {-x, -y}; }
  constexpr Point operator*(float factor) const { return {x * factor, y * factor}; }
  constexpr Point operator/(float divisor) const { return {x / divisor, y / divisor}; }
  Point& operator+=(const Point& other) {
    x += other.x;
    y += other.y;
    return *this;
  }
  constexpr bool operator==(const Point& other) const = default;

  // Both differences strictly below FLT_EPSILON.
  bool equals(const Point& target) const {
    const float dx = x - target.x;
    const float dy = y - target.y;
    return dx < FLT_EPSILON && -dx < FLT_EPSILON && dy < FLT_EPSILON && -dy < FLT_EPSILON;
  }

  float getLength() const;
  // This point divided by its length; (1, 0) when the length is 0.
  Point normalize() const;
  // Rotated a quarter turn anticlockwise: (-y, x).
  constexpr Point getPerp() const { return {-y, x}; }
  constexpr Point getMidpoint(const Point& other) const {
    return {(x + other.x) / 2, (y + other.y) / 2};
  }
  constexpr float dot(const Point& other) const { return x * other.x + y * other.y; }
  // This point rotated about `pivot` by `angle` radians, anticlockwise.
  Point rotateByAngle(const Point& pivot, float angle) const;

  // Intersects the infinite lines AB and CD. False when A equals B, C equals D, or the
  // lines are parallel or coincident. Otherwise *S receives the hit's parameter along AB
  // and *T along CD (0 at A or C, 1 at B or D; either may lie outside 0 to 1), each only
  // when given.
  static bool isLineIntersect(const Point& A, const Point& B, const Point& C, const Point& D,
                              float* S = nullptr, float* T = nullptr);
};

class Size {
 public:
  float width = 0;
  float height = 0;

  static const Size ZERO;

  constexpr Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}
  explicit constexpr Size(const Point& point) : width(point.x), height(point.y) {}

  void setSize(float w, float h) {
    width = w;
    height = h;
  }

  constexpr Size operator+(const Size& other) const {
    return {width + other.width, height + other.height};
  }
  constexpr Size operator-(const Size& other) const {
    return {width - other.width, height - other.height};
  }
  constexpr Size operator-() const { return {-width, -height}; }
  constexpr Size operator*(float factor) const { return {width * factor, height * factor}; }
  constexpr Size operator/(float divisor) const { return {width / divisor, height / divisor}; }
  Size& operator+=(const Size& other) {
    width += other.width;
    height += other.height;
    return *this;
  }
  constexpr bool operator==(const Size& other) const = default;

  bool equals(const Size& target) const;
};

class Rect {
 public:
  Point origin;
  Size size;

  static const Rect ZERO;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}

  // Negative sizes are kept as given.
  void setRect(float x, float y, float width, float height) {
    origin.setPoint(x, y);
    size.setSize(width, height);
  }

  constexpr float getMinX() const { return origin.x; }
  constexpr float getMaxX() const { return origin.x + size.width; }
  constexpr float getMinY() const { return origin.y; }
  constexpr float getMaxY() const { return origin.y + size.height; }

  constexpr bool operator==(const Rect& other) const = default;
  bool equals(const Rect& rect) const;
  // Edges included.
  bool containsPoint(const Point& point) const;
  // Rectangles that only touch intersect.
  bool intersectsRect(const Rect& rect) const;
};

inline constexpr Point Point::ZERO{0, 0};
inline constexpr Point Point::ANCHOR_MIDDLE{0.5f, 0.5f};
inline constexpr Point Point::ANCHOR_BOTTOM_LEFT{0, 0};
inline constexpr Point Point::ANCHOR_TOP_LEFT{0, 1};
inline constexpr Size Size::ZERO{0, 0};
inline constexpr Rect Rect::ZERO{0, 0, 0, 0};

inline Point::Point(const Size& size) : x(size.width), y(size.height) {}

// The property-list text forms; text of any other shape gives the ZERO value.
// "{x,y}"
Point PointFromString(std::string_view text);
// "{w,h}"
Size SizeFromString(std::string_view text);
// "{{x,y},{w,h}}"
Rect RectFromString(std::string_view text);

}  // namespace kite
