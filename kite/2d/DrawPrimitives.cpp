/*
 * Draws immediately through one file-level State. The first draw, or init, fetches the
 * uniform-colour program, retains it and caches its uniform locations; free releases it so that
 * the next draw fetches it again. Each draw goes through prepare, which activates the program with
 * its built-in matrices and a colour, and then through submit, which points the position attribute
 * at the caller's memory and calls glDrawArrays. Circles and curves are first sampled into a heap
 * array allocated without throwing, so a failed allocation draws nothing.
 */
#include "kite/2d/DrawPrimitives.h"

#include <cmath>
#include <memory>
#include <new>

#include "kite/base/Director.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"

namespace kite::DrawPrimitives {

namespace {

static_assert(sizeof(Point) == 2 * sizeof(GLfloat), "points are passed to GL as they are");

// Shared by every call; the colour and point size persist until they are changed.
struct State {
  GLProgram* program = nullptr;  // retained
  GLint colorLocation = -1;
  GLint pointSizeLocation = -1;
  GLfloat pointSize = 1.0f;
  Color4F color{1, 1, 1, 1};
  bool initialized = false;
};

State state;

void lazyInit() {
  if (state.initialized) return;
  state.program = ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
  // Without a program, initialized stays false, so each later draw tries to fetch it again.
  if (!state.program) return;
  state.program->retain();
  state.colorLocation = state.program->getUniformLocation("u_color");
  state.pointSizeLocation = state.program->getUniformLocation("u_pointSize");
  state.initialized = true;
}

// Null when the program is missing.
GLProgram* prepare(const Color4F& color) {
  lazyInit();
  if (!state.program) return nullptr;
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION);
  state.program->use();
  state.program->setUniformsForBuiltins();
  // The colour is sent on every draw, so the colour of drawSolidPoly or drawSolidRect does not
  // persist: the next plain draw sends state.color again.
  state.program->setUniformLocationWith4fv(state.colorLocation, &color.r, 1);
  return state.program;
}

void submit(GLenum mode, const Point* points, size_t count) {
  // Client-side array: no buffer may be bound.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, points);
  glDrawArrays(mode, 0, GLsizei(count));
  // When the director has no renderer only the statistics are skipped; the draw has already been
  // issued.
  if (Renderer* renderer = Director::getInstance()->getRenderer()) {
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(count);
  }
}

void draw(GLenum mode, const Point* points, size_t count) {
  if (prepare(state.color)) submit(mode, points, count);
}

// A zeroed array of `count` points; null when it cannot be had.
std::unique_ptr<Point[]> allocatePoints(size_t count) {
  // With std::nothrow a failed allocation returns null instead of throwing, and every caller then
  // draws nothing.
  return std::unique_ptr<Point[]>(new (std::nothrow) Point[count]);
}

// Rim points j = 0 .. segments, then the centre.
std::unique_ptr<Point[]> circlePoints(const Point& center, float radius, float angle,
                                      unsigned int segments, float scaleX, float scaleY) {
  // segments + 2 slots: segments + 1 rim points, the last one a full turn after the first so the
  // ring closes, and then the centre.
  std::unique_ptr<Point[]> points = allocatePoints(size_t(segments) + 2);
  if (!points) return points;
  // 6.2831855 is 2π as a float. Example: 4 segments place rim points at angle + 0, π/2, π, 3π/2
  // and 2π.
  const float step = 6.2831855f / float(segments);
  for (size_t j = 0; j <= segments; ++j) {
    const float a = float(j) * step + angle;
    points[j] =
        Point(std::cos(a) * radius * scaleX + center.x, std::sin(a) * radius * scaleY + center.y);
  }
  points[size_t(segments) + 1] = center;
  return points;
}

}  // namespace

void init() { lazyInit(); }

void free() {
  // The cached locations are reset as well, so a refetched program never receives stale locations.
  if (state.program) state.program->release();
  state.program = nullptr;
  state.colorLocation = -1;
  state.pointSizeLocation = -1;
  state.initialized = false;
}

void drawPoint(const Point& point) { drawPoints(&point, 1); }

void drawPoints(const Point* points, unsigned int numberOfPoints) {
  GLProgram* program = prepare(state.color);
  if (!program) return;
  // Only point draws set the point size; the value is in pixels, already scaled by setPointSize.
  program->setUniformLocationWith1f(state.pointSizeLocation, state.pointSize);
  submit(GL_POINTS, points, numberOfPoints);
}

void drawLine(const Point& origin, const Point& destination) {
  const Point points[2] = {origin, destination};
  draw(GL_LINES, points, 2);
}

// Four separate line draws, so four draw calls are counted in the statistics.
void drawRect(const Point& origin, const Point& destination) {
  drawLine(Point(origin.x, origin.y), Point(destination.x, origin.y));
  drawLine(Point(destination.x, origin.y), Point(destination.x, destination.y));
  drawLine(Point(destination.x, destination.y), Point(origin.x, destination.y));
  drawLine(Point(origin.x, destination.y), Point(origin.x, origin.y));
}

void drawSolidRect(const Point& origin, const Point& destination, const Color4F& color) {
  const Point corners[4] = {origin, Point(destination.x, origin.y), destination,
                            Point(origin.x, destination.y)};
  // The corners go around the rectangle, so the fan's triangles 0-1-2 and 0-2-3 cover it.
  drawSolidPoly(corners, 4, color);
}

void drawPoly(const Point* vertices, unsigned int numberOfPoints, bool closePolygon) {
  draw(closePolygon ? GL_LINE_LOOP : GL_LINE_STRIP, vertices, numberOfPoints);
}

void drawSolidPoly(const Point* vertices, unsigned int numberOfPoints, const Color4F& color) {
  if (prepare(color)) submit(GL_TRIANGLE_FAN, vertices, numberOfPoints);
}

void drawCircle(const Point& center, float radius, float angle, unsigned int segments,
                bool drawLineToCenter, float scaleX, float scaleY) {
  std::unique_ptr<Point[]> points = circlePoints(center, radius, angle, segments, scaleX, scaleY);
  if (!points) return;
  // With drawLineToCenter the centre slot is included, so the strip returns from the rim to the
  // centre. Example: 8 segments draw 10 points instead of 9.
  const size_t count = size_t(segments) + (drawLineToCenter ? 2 : 1);
  draw(GL_LINE_STRIP, points.get(), count);
}

void drawCircle(const Point& center, float radius, float angle, unsigned int segments,
                bool drawLineToCenter) {
  drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f);
}

void drawSolidCircle(const Point& center, float radius, float angle, unsigned int segments,
                     float scaleX, float scaleY) {
  std::unique_ptr<Point[]> points = circlePoints(center, radius, angle, segments, scaleX, scaleY);
  if (!points) return;
  // A fan from rim point 0 over the segments + 1 rim points; the centre slot is left out.
  draw(GL_TRIANGLE_FAN, points.get(), size_t(segments) + 1);
}

void drawSolidCircle(const Point& center, float radius, float angle, unsigned int segments) {
  drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f);
}

void drawQuadBezier(const Point& origin, const Point& control, const Point& destination,
                    unsigned int segments) {
  std::unique_ptr<Point[]> points = allocatePoints(size_t(segments) + 1);
  if (!points) return;
  float t = 0;
  // Samples t = 0, 1/segments and so on below 1, then stores destination exactly as the last
  // point. With 0 segments only destination is stored, and a one-point strip is drawn.
  for (size_t i = 0; i < segments; ++i) {
    const float u = 1 - t;
    points[i] = Point(u * u * origin.x + 2.0f * u * t * control.x + t * t * destination.x,
                      u * u * origin.y + 2.0f * u * t * control.y + t * t * destination.y);
    t += 1.0f / float(segments);
  }
  points[segments] = destination;
  draw(GL_LINE_STRIP, points.get(), size_t(segments) + 1);
}

void drawCubicBezier(const Point& origin, const Point& control1, const Point& control2,
                     const Point& destination, unsigned int segments) {
  std::unique_ptr<Point[]> points = allocatePoints(size_t(segments) + 1);
  if (!points) return;
  float t = 0;
  for (size_t i = 0; i < segments; ++i) {
    const float u = 1 - t;
    const float u3 = powf(u, 3);
    points[i] = Point(u3 * origin.x + 3.0f * u * u * t * control1.x +
                          3.0f * u * t * t * control2.x + t * t * t * destination.x,
                      u3 * origin.y + 3.0f * u * u * t * control1.y +
                          3.0f * u * t * t * control2.y + t * t * t * destination.y);
    t += 1.0f / float(segments);
  }
  points[segments] = destination;
  draw(GL_LINE_STRIP, points.get(), size_t(segments) + 1);
}

void drawCardinalSpline(ssize_t count, const std::function<Point(ssize_t)>& controlPointAt,
                        float tension, unsigned int segments) {
  if (count <= 0 || !controlPointAt) return;
  std::unique_ptr<Point[]> points = allocatePoints(size_t(segments) + 1);
  if (!points) return;
  // Indices are clamped, so the pieces at either end reuse the first or last point as their
  // missing neighbour.
  auto at = [&](ssize_t index) {
    return controlPointAt(index < 0 ? 0 : (index >= count ? count - 1 : index));
  };
  // The range 0 to 1 is split into count pieces, each 1/count wide; piece p blends control points
  // p - 1 to p + 2.
  const float deltaT = 1.0f / float(count);
  for (size_t i = 0; i <= segments; ++i) {
    // With no segments the one point drawn is the last control point.
    const float dt = segments == 0 ? 1.0f : float(i) / float(segments);
    ssize_t p;
    float lt;
    // dt = 1 would give p = count, past the last point, so it is pinned to the end of the last
    // piece.
    if (dt == 1) {
      p = count - 1;
      lt = 1;
    } else {
      // Example: count 4 gives deltaT = 0.25; dt = 0.6 gives p = 2 and lt = (0.6 - 0.5) / 0.25 =
      // 0.4, so points 1 to 4 are blended, with 4 clamped to 3.
      p = ssize_t(dt / deltaT);
      lt = (dt - deltaT * float(p)) / deltaT;
    }
    const Point p0 = at(p - 1);
    const Point p1 = at(p);
    const Point p2 = at(p + 1);
    const Point p3 = at(p + 2);
    // s scales the tangent terms. The weights give exactly p1 at lt = 0 (b2 = 1, the others 0) and
    // exactly p2 at lt = 1 (b3 = 1), so consecutive pieces join.
    const float s = (1 - tension) / 2;
    const float t2 = lt * lt;
    const float t3 = t2 * lt;
    const float b1 = s * (-t3 + 2 * t2 - lt);
    const float b2 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
    const float b3 = s * (t3 - 2 * t2 + lt) + (-2 * t3 + 3 * t2);
    const float b4 = s * (t3 - t2);
    points[i] = p0 * b1 + p1 * b2 + p2 * b3 + p3 * b4;
  }
  draw(GL_LINE_STRIP, points.get(), size_t(segments) + 1);
}

void drawColor4F(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { state.color = Color4F(r, g, b, a); }

void drawColor4B(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  // Each byte maps into 0 to 1 by dividing by 255; for example, 128 becomes about 0.502.
  state.color = Color4F(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

void setPointSize(GLfloat size) {
  // The size is scaled once, here, so a later change of the content scale factor does not affect
  // the stored value.
  state.pointSize = size * Director::getInstance()->getContentScaleFactor();
}

}  // namespace kite::DrawPrimitives
