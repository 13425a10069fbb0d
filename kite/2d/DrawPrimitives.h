#pragma once

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <functional>

#include "kite/math/Color.h"
#include "kite/math/Geometry.h"

// Immediate-mode drawing of points, lines, rectangles, polygons, circles, Bézier curves and
// splines. Each call issues its GL draw at once, with the model-view matrix on top of the
// km GL matrix stack, so it belongs inside a custom render command (or other code that
// runs while the renderer draws), never in `visit`. All calls share one program
// ("ShaderPosition_uColor", fetched on first use), one colour (opaque white at start) and
// one point size (1). Each draw adds one draw call and its vertices to the director's
// renderer statistics. Main thread only, with the GL context current.

namespace kite::DrawPrimitives {

// Fetches the program and its uniform locations; the draw calls do it when needed.
void init();
// Drops the program; the next draw fetches it again (after the shader cache was rebuilt,
// for one).
void free();

void drawPoint(const Point& point);
void drawPoints(const Point* points, unsigned int numberOfPoints);
void drawLine(const Point& origin, const Point& destination);
// The outline of the axis-aligned rectangle with opposite corners origin and destination.
void drawRect(const Point& origin, const Point& destination);
// Filled in the given colour; the shared colour is left as it is.
void drawSolidRect(const Point& origin, const Point& destination, const Color4F& color);
void drawPoly(const Point* vertices, unsigned int numberOfPoints, bool closePolygon);
// Filled as a triangle fan in the given colour; the shared colour is left as it is.
void drawSolidPoly(const Point* vertices, unsigned int numberOfPoints, const Color4F& color);
// `angle` in radians is where the rim starts; with `drawLineToCenter` the line ends at the
// centre.
void drawCircle(const Point& center, float radius, float angle, unsigned int segments,
                bool drawLineToCenter, float scaleX, float scaleY);
void drawCircle(const Point& center, float radius, float angle, unsigned int segments,
                bool drawLineToCenter);
void drawSolidCircle(const Point& center, float radius, float angle, unsigned int segments,
                     float scaleX, float scaleY);
void drawSolidCircle(const Point& center, float radius, float angle, unsigned int segments);
void drawQuadBezier(const Point& origin, const Point& control, const Point& destination,
                    unsigned int segments);
void drawCubicBezier(const Point& origin, const Point& control1, const Point& control2,
                     const Point& destination, unsigned int segments);

// The cardinal spline through `count` control points; `controlPointAt` answers the point at
// an index already clamped to 0 .. count - 1. Nothing is drawn without control points.
void drawCardinalSpline(ssize_t count, const std::function<Point(ssize_t)>& controlPointAt,
                        float tension, unsigned int segments);
// The same over a control point array (a PointArray: `count` and
// `getControlPointAtIndex`).
template <class ControlPoints>
void drawCardinalSpline(ControlPoints* config, float tension, unsigned int segments) {
  if (!config) return;
  drawCardinalSpline(
      ssize_t(config->count()),
      [config](ssize_t index) { return config->getControlPointAtIndex(index); }, tension, segments);
}
// The cardinal spline of tension 0.5.
template <class ControlPoints>
void drawCatmullRom(ControlPoints* points, unsigned int segments) {
  drawCardinalSpline(points, 0.5f, segments);
}

// The shared colour.
void drawColor4F(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void drawColor4B(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
// In points: the size in pixels is `size` × the director's content scale factor.
void setPointSize(GLfloat size);

}  // namespace kite::DrawPrimitives
