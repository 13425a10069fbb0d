/*
 * Tests conversions between the byte and float color types, their mixed comparisons, the blend
 * function presets, rounding up to a power of two, and the builder that widens a polyline into
 * pairs of vertices. ccVertexLineToPolygon takes the points, a stroke width, a vertex vector with
 * two entries per point, an offset and a count of points counted from that offset. It writes the
 * pair for each point in that range and leaves the rest of the vector alone. It prints a message
 * and writes nothing when the inputs are too short. Line intersection returns the parameter along
 * the first line.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kite/math/PowerOfTwo.h"
#include "kite/math/Types.h"
#include "kite/math/VertexLine.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Color4F;
using kite::Point;
using kite::Vertex2F;

TEST(Color, Conversions) {
  // 0.5 x 255 = 127.5 is truncated to 127, not rounded.
  EXPECT_EQ(Color4B(Color4F(1, 0.5f, 0, 1)), Color4B(255, 127, 0, 255));
  EXPECT_EQ(Color4B(Color4F::GRAY), Color4B(165, 165, 165, 255));  // 0.65 x 255 truncated
  // Channels outside 0 to 1 are clamped instead of wrapping.
  EXPECT_EQ(Color4B(Color4F(1.5f, -0.2f, NAN, 2)), Color4B(255, 0, 0, 255));

  EXPECT_EQ(Color4B(Color3B::ORANGE), Color4B::ORANGE);
  EXPECT_EQ(Color3B(Color4B(1, 2, 3, 4)), Color3B(1, 2, 3));

  // A Color3B compares as an opaque color: it equals a Color4B only when the alpha is 255, and the
  // comparison works with either type on the left.
  EXPECT_TRUE(Color3B(1, 2, 3) == Color4B(1, 2, 3, 255));
  EXPECT_TRUE(Color3B(1, 2, 3) != Color4B(1, 2, 3, 254));
  EXPECT_TRUE(Color4B(1, 2, 4, 255) != Color3B(1, 2, 3));
  EXPECT_TRUE(kite::STD_STRING_EMPTY.empty());
}

TEST(Color, BlendFuncConstants) {
  EXPECT_EQ(kite::BlendFunc::DISABLE, (kite::BlendFunc{GL_ONE, GL_ZERO}));
  EXPECT_EQ(kite::BlendFunc::ALPHA_PREMULTIPLIED,
            (kite::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  EXPECT_EQ(kite::BlendFunc::ALPHA_NON_PREMULTIPLIED,
            (kite::BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
  EXPECT_EQ(kite::BlendFunc::ADDITIVE, (kite::BlendFunc{GL_SRC_ALPHA, GL_ONE}));
}

TEST(NextPOT, RoundsUpToPowersOfTwo) {
  // Above 1 << 30 no power of two fits in an int, so those inputs give 0, as zero and negative
  // inputs do.
  const std::pair<int, int> cases[] = {{1, 1},
                                       {2, 2},
                                       {3, 4},
                                       {4, 4},
                                       {5, 8},
                                       {1000, 1024},
                                       {1025, 2048},
                                       {0, 0},
                                       {-7, 0},
                                       {INT_MIN, 0},
                                       {1 << 30, 1 << 30},
                                       {(1 << 30) + 1, 0},
                                       {INT_MAX, 0}};
  for (auto [x, expected] : cases) EXPECT_EQ(kite::ccNextPOT(x), expected) << x;
}

// The sizes are asserted first, so a short result stops the check before any index runs out of
// range.
void expectVertices(const std::vector<Vertex2F>& actual, const std::vector<Vertex2F>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4) << "vertex " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4) << "vertex " << i;
  }
}

TEST(VertexLine, StraightLineIsUntwisted) {
  const std::vector<Point> points = {{0, 0}, {10, 0}, {20, 0}};
  std::vector<Vertex2F> vertices(6);
  // A stroke of 2 puts each vertex 1 away from the line, one on each side, so every point gives an
  // (x, -1), (x, 1) pair.
  kite::ccVertexLineToPolygon(points, 2, vertices, 0, 3);
  expectVertices(vertices, {{0, -1}, {0, 1}, {10, -1}, {10, 1}, {20, -1}, {20, 1}});

  // With an offset only the later points are computed; the earlier pair is kept and the
  // first new pair is untwisted against it.
  std::vector<Vertex2F> partial = vertices;
  for (size_t i = 2; i < 6; ++i) partial[i] = {99, 99};
  // Offset 1 with a count of 2 recomputes points 1 and 2, which are vertices 2 to 5, and must give
  // the same values as the full run.
  kite::ccVertexLineToPolygon(points, 2, partial, 1, 2);
  expectVertices(partial, vertices);
}

TEST(VertexLine, CornerKeepsSidesApart) {
  // A left turn: the first vertex of every pair stays on the outside of the bend.
  const std::vector<Point> points = {{0, 0}, {10, 0}, {10, 10}};
  std::vector<Vertex2F> vertices(6);
  kite::ccVertexLineToPolygon(points, 2, vertices, 0, 3);
  // At the corner each vertex lies 1 from (10, 0) along the bisector, so the two offsets are (h,
  // -h) and (-h, h) with h = sqrt(0.5).
  const float h = std::sqrt(0.5f);
  expectVertices(vertices, {{0, -1}, {0, 1}, {10 + h, -h}, {10 - h, h}, {11, 10}, {9, 10}});

  // A hairpin sharper than 70 degrees puts the middle pair across the bisector.
  const std::vector<Point> hairpin = {{0, 0}, {10, 0}, {0, 1}};
  kite::ccVertexLineToPolygon(hairpin, 2, vertices, 0, 3);
  const Point acrossBisector = (Point(-1, 0) + Point(-10, 1).normalize()).normalize().getPerp();
  const Point middle(vertices[2].x - 10, vertices[2].y);
  // The middle vertex lies 1 from the corner along the perpendicular of the bisector, on either
  // side.
  EXPECT_NEAR(std::fabs(middle.dot(acrossBisector)), 1, 1e-4);
}

TEST(VertexLine, ShortInputsAreRefused) {
  const std::vector<Point> points = {{0, 0}, {10, 0}, {20, 0}};
  std::vector<Vertex2F> vertices(6, Vertex2F{7, 7});
  kite::ccVertexLineToPolygon(points, 2, vertices, 0, 1);  // one point: nothing to do
  EXPECT_EQ(vertices[0].x, 7);

  // Three points need six vertices, so a vector of five is refused and keeps its 7s.
  std::vector<Vertex2F> tooFew(5, Vertex2F{7, 7});
  testing::internal::CaptureStdout();
  kite::ccVertexLineToPolygon(points, 2, tooFew, 0, 3);
  kite::ccVertexLineToPolygon(points, 2, vertices, 2, 2);  // past the last point
  // Both refusals print the function name, and only that name is matched.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ccVertexLineToPolygon"),
            std::string::npos);
  for (const Vertex2F& v : tooFew) EXPECT_EQ(v.x, 7);
  for (const Vertex2F& v : vertices) EXPECT_EQ(v.x, 7);
}

TEST(VertexLine, LineIntersectParameterAlongAB) {
  float t = -1;
  // The diagonals of the 4 by 4 square meet at (2, 2), halfway along AB.
  EXPECT_TRUE(kite::ccVertexLineIntersect(0, 0, 4, 4, 0, 4, 4, 0, &t));
  EXPECT_FLOAT_EQ(t, 0.5f);
  // The vertical line x = 5 meets the extension of AB at (5, 1), four lengths of AB past A, so t
  // can fall outside 0 to 1.
  EXPECT_TRUE(kite::ccVertexLineIntersect(1, 1, 2, 1, 5, 0, 5, 3, &t));
  EXPECT_FLOAT_EQ(t, 4);
  // Parallel lines, a single-point AB and a single-point CD all give false.
  EXPECT_FALSE(kite::ccVertexLineIntersect(0, 0, 1, 1, 0, 1, 1, 2, &t));
  EXPECT_FALSE(kite::ccVertexLineIntersect(1, 1, 1, 1, 0, 1, 1, 2, &t));
  EXPECT_FALSE(kite::ccVertexLineIntersect(0, 0, 1, 1, 3, 3, 3, 3, &t));
}

}  // namespace
