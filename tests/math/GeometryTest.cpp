/*
 * Tests the point, size and rectangle value types. It covers equality within a tolerance against
 * exact operators, vector arithmetic, and the intersection of infinite lines, with a parameter
 * along each line. It also checks containment and intersection of rectangles with the edges
 * included, and parsing of the brace-delimited text forms, where any malformed input gives zero.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "kite/math/Geometry.h"

namespace {

using kite::Point;
using kite::Rect;
using kite::Size;

TEST(Point, EqualsWithinEpsilonButNotEqualOperatorIsExact) {
  const Point a(0, 0);
  const Point b(1e-8f, 0);
  // equals allows a difference up to FLT_EPSILON, while == and != compare exactly, so a 1e-8
  // difference is equal by the first and different by the second.
  EXPECT_TRUE(a.equals(b));
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a.equals(Point(0, 2e-7f)));  // FLT_EPSILON is about 1.19e-7
  EXPECT_TRUE(Size(1, 1).equals(Size(1 + 5e-8f, 1)));
  EXPECT_FALSE(Size(1, 1).equals(Size(1, 1.5f)));
  EXPECT_TRUE(Rect(1, 2, 3, 4).equals(Rect(1, 2, 3, 4 + 1e-8f)));
  EXPECT_FALSE(Rect(1, 2, 3, 4).equals(Rect(1, 2, 3.001f, 4)));
}

TEST(Point, VectorOperations) {
  const Point p(3, 4);
  EXPECT_FLOAT_EQ(p.getLength(), 5);
  EXPECT_EQ(p.normalize(), Point(0.6f, 0.8f));
  // A zero vector has no direction, so normalize gives (1, 0) instead of dividing by a length of
  // zero.
  EXPECT_EQ(Point::ZERO.normalize(), Point(1, 0));
  EXPECT_EQ(p.getPerp(), Point(-4, 3));
  EXPECT_EQ(p.getMidpoint(Point(1, -2)), Point(2, 1));
  // 3*2 + 4*(-1) = 2.
  EXPECT_EQ(p.dot(Point(2, -1)), 2);
  EXPECT_EQ(p + Point(1, 1), Point(4, 5));
  EXPECT_EQ(p - Point(1, 1), Point(2, 3));
  EXPECT_EQ(-p, Point(-3, -4));
  EXPECT_EQ(p * 2, Point(6, 8));
  EXPECT_EQ(p / 2, Point(1.5f, 2));
  Point q = p;
  q += Point(1, 2);
  EXPECT_EQ(q, Point(4, 6));
  EXPECT_EQ(Point(Size(7, 8)), Point(7, 8));
  EXPECT_EQ(Size(Point(7, 8)), Size(7, 8));
  // (1, 2) * 3 = (3, 6), and minus (1, 1) gives (2, 5).
  EXPECT_EQ(Size(1, 2) * 3 - Size(1, 1), Size(2, 5));

  // A quarter turn about (1, 1): (2, 1) goes to (1, 2).
  const Point turned = Point(2, 1).rotateByAngle(Point(1, 1), std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(turned.x, 1, 1e-6);
  EXPECT_NEAR(turned.y, 2, 1e-6);
}

TEST(Point, LineIntersection) {
  float s = -1, t = -1;
  EXPECT_TRUE(Point::isLineIntersect({0, 0}, {2, 0}, {1, -1}, {1, 1}, &s, &t));
  // s runs along AB and t along CD, and x = 1 is halfway along both.
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, 0.5f);

  // Infinite lines: the hit may lie beyond the segments.
  EXPECT_TRUE(Point::isLineIntersect({0, 0}, {1, 0}, {4, 1}, {4, 3}, &s, &t));
  // The hit is (4, 0): four lengths of AB from A, and half a length of CD before C.
  EXPECT_FLOAT_EQ(s, 4);
  EXPECT_FLOAT_EQ(t, -0.5f);
  EXPECT_TRUE(Point::isLineIntersect({0, 0}, {1, 0}, {4, 1}, {4, 3}));  // no result places

  s = t = 7;
  EXPECT_FALSE(Point::isLineIntersect({0, 0}, {1, 1}, {0, 1}, {1, 2}, &s, &t));  // parallel
  EXPECT_FALSE(Point::isLineIntersect({0, 0}, {1, 1}, {2, 2}, {3, 3}, &s, &t));  // coincident
  EXPECT_FALSE(Point::isLineIntersect({1, 1}, {1, 1}, {0, 1}, {1, 2}, &s, &t));  // A = B
  EXPECT_FALSE(Point::isLineIntersect({0, 0}, {1, 1}, {3, 1}, {3, 1}, &s, &t));  // C = D
  // After every refusal the result places still hold their 7s.
  EXPECT_EQ(s, 7);
  EXPECT_EQ(t, 7);
}

TEST(Rect, ContainsAndIntersectIncludeEdges) {
  const Rect r(0, 0, 10, 10);
  EXPECT_EQ(r.getMaxX(), 10);
  EXPECT_EQ(r.getMaxY(), 10);
  EXPECT_TRUE(r.containsPoint({10, 10}));
  EXPECT_TRUE(r.containsPoint({0, 0}));
  EXPECT_TRUE(r.containsPoint({5, 0}));
  EXPECT_FALSE(r.containsPoint({10.001f, 5}));
  EXPECT_FALSE(r.containsPoint({5, -0.001f}));

  struct Case {
    Rect other;
    bool intersects;
  };
  const Case cases[] = {
      {{10, 0, 5, 5}, true},     // shares the right edge
      {{0, 10, 5, 5}, true},     // shares the top edge
      {{10, 10, 1, 1}, true},    // shares a corner
      {{-5, -5, 5, 5}, true},    // shares the bottom-left corner
      {{2, 2, 1, 1}, true},      // inside
      {{-1, -1, 20, 20}, true},  // around
      {{10.5f, 0, 5, 5}, false}, {{0, -5.5f, 5, 5}, false},
      {{-3, 3, 2, 2}, false},    {{3, 11, 2, 2}, false},
  };
  for (const Case& c : cases) {
    // Each case is checked with each rectangle as the receiver, so the result must not depend on
    // which side asks.
    EXPECT_EQ(r.intersectsRect(c.other), c.intersects)
        << c.other.origin.x << "," << c.other.origin.y;
    EXPECT_EQ(c.other.intersectsRect(r), c.intersects);
  }

  Rect negative;
  negative.setRect(5, 5, -2, -2);  // kept as given: max below min contains nothing
  // The max is the origin plus the size: 5 + (-2) = 3.
  EXPECT_EQ(negative.getMaxX(), 3);
  EXPECT_FALSE(negative.containsPoint({4, 4}));
}

TEST(TextForms, PointAndSize) {
  struct Case {
    std::string text;
    Point expected;
  };
  const Case cases[] = {
      {"{3.5,-2}", {3.5f, -2}}, {"{ 1 , 2 }", {1, 2}}, {"x{4,5}y", {4, 5}}, {"{1abc,2}", {1, 2}},
      {"{1,2,3}", {0, 0}},      {"{1}", {0, 0}},       {"{,2}", {0, 0}},    {"{1,}", {0, 0}},
      {"1,2", {0, 0}},          {"}1,2{", {0, 0}},     {"{{1,2}", {0, 0}},  {"", {0, 0}},
  };
  for (const Case& c : cases) {
    // A number is read only as far as it is numeric, so "1abc" gives 1. A wrong number of parts,
    // an empty part, missing or extra braces, or empty text gives (0, 0).
    EXPECT_EQ(kite::PointFromString(c.text), c.expected) << c.text;
    // SizeFromString follows the same rules, giving width and height.
    EXPECT_EQ(kite::SizeFromString(c.text), Size(c.expected)) << c.text;
  }
}

TEST(TextForms, Rect) {
  EXPECT_EQ(kite::RectFromString("{{1,2},{3,4}}"), Rect(1, 2, 3, 4));
  EXPECT_EQ(kite::RectFromString("{{-1.5, 2},{ 30,40}}"), Rect(-1.5f, 2, 30, 40));
  // Each bad form breaks one rule: an unclosed brace, empty text, no comma between the pairs, a
  // short pair, a long pair, a missing opening brace, or closing braces first.
  for (const char* bad : {"{{1,2},{3,4}", "", "{{1,2}{3,4}}", "{{1,2},{3}}", "{{1,2,5},{3,4}}",
                          "{1,2},{3,4}}", "}}}{{1,2},{3,4}}"}) {
    EXPECT_EQ(kite::RectFromString(bad), Rect::ZERO) << bad;
  }
}

}  // namespace
