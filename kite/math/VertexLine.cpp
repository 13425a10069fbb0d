/*
 * Turns a polyline into the side vertices of a triangle strip and intersects lines for it. The
 * first pass moves each point by half the stroke, both ways, along a direction chosen from its
 * neighbours, so the strip is `stroke` wide. The second pass tests each pair of consecutive side
 * pairs with ccVertexLineIntersect and swaps the later pair where the strip would twist.
 */
#include "kite/math/VertexLine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kite/base/Log.h"

namespace kite {

namespace {

constexpr float kSharpAngle = 1.2217305f;     // 70 degrees
constexpr float kStraightAngle = 2.9670596f;  // 170 degrees

Point vertexToPoint(const Vertex2F& v) { return {v.x, v.y}; }

}  // namespace

void ccVertexLineToPolygon(std::span<const Point> points, float stroke,
                           std::span<Vertex2F> vertices, unsigned int offset, unsigned int count) {
  const size_t total = size_t(offset) + count;
  if (total <= 1) return;
  if (points.size() < total || vertices.size() < 2 * total) {
    log("ccVertexLineToPolygon: %zu points and %zu vertices cannot hold a line of %zu points",
        points.size(), vertices.size(), total);
    return;
  }
  const float half = stroke * 0.5f;

  for (size_t i = offset; i < total; ++i) {
    const Point p1 = points[i];
    Point v;
    if (i == 0) {
      v = (p1 - points[1]).normalize().getPerp();
    } else if (i == total - 1) {
      v = (points[i - 1] - p1).normalize().getPerp();
    } else {
      const Point u2 = (points[i + 1] - p1).normalize();
      const Point u0 = (points[i - 1] - p1).normalize();
      // The clamp stops rounding from pushing the dot product past ±1, where acos gives NaN; for
      // example, collinear points give u2·u0 = -1 and an angle of π.
      const float angle = std::acos(std::clamp(u2.dot(u0), -1.0f, 1.0f));
      if (angle < kSharpAngle) {
        v = u2.getMidpoint(u0).normalize().getPerp();
      } else if (angle < kStraightAngle) {
        v = u2.getMidpoint(u0).normalize();
      } else {
        // Near 180 degrees u2 and u0 almost cancel, so their midpoint is too short to normalise
        // reliably; the chord from the previous point to the next is used instead.
        v = (points[i + 1] - points[i - 1]).normalize().getPerp();
      }
    }
    const Point side = v * half;
    vertices[2 * i] = {p1.x + side.x, p1.y + side.y};
    vertices[2 * i + 1] = {p1.x - side.x, p1.y - side.y};
  }

  // Where consecutive side pairs cross, the strip would twist: swap the later pair.
  for (size_t i = offset == 0 ? 0 : offset - 1; i + 1 < total; ++i) {
    // Starting one pair before offset also checks the join between the last earlier pair and the
    // first new one.
    const Point p1 = vertexToPoint(vertices[2 * i]);
    const Point p2 = vertexToPoint(vertices[2 * i + 1]);
    const Point p3 = vertexToPoint(vertices[2 * i + 2]);
    const Point p4 = vertexToPoint(vertices[2 * i + 3]);
    float s;
    // s is where diagonal p1-p4 meets p2-p3, measured along p1-p4; an untwisted quad has them
    // crossing with s in [0, 1].
    if (!ccVertexLineIntersect(p1.x, p1.y, p4.x, p4.y, p2.x, p2.y, p3.x, p3.y, &s) || s < 0 ||
        s > 1) {
      std::swap(vertices[2 * i + 2], vertices[2 * i + 3]);
    }
  }
}

bool ccVertexLineIntersect(float Ax, float Ay, float Bx, float By, float Cx, float Cy, float Dx,
                           float Dy, float* T) {
  if ((Ax == Bx && Ay == By) || (Cx == Dx && Cy == Dy)) return false;

  Bx -= Ax;
  By -= Ay;
  Cx -= Ax;
  Cy -= Ay;
  Dx -= Ax;
  Dy -= Ay;

  // A and B differ here, so distAB is positive. Example: A(0,0), B(2,0), C(1,-1), D(1,1) give T =
  // (1 + 0) / 2 = 0.5.
  const float distAB = std::sqrt(Bx * Bx + By * By);
  const float cosine = Bx / distAB;
  const float sine = By / distAB;
  const float rotatedCx = Cx * cosine + Cy * sine;
  const float rotatedCy = Cy * cosine - Cx * sine;
  const float rotatedDx = Dx * cosine + Dy * sine;
  const float rotatedDy = Dy * cosine - Dx * sine;
  // With A moved to the origin and AB rotated onto the x-axis, equal y for C and D means CD is
  // parallel to AB.
  if (rotatedCy == rotatedDy) return false;

  if (T) *T = (rotatedDx + (rotatedCx - rotatedDx) * rotatedDy / (rotatedDy - rotatedCy)) / distAB;
  return true;
}

}  // namespace kite
