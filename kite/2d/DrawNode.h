#pragma once

#include <GLES2/gl2.h>

#include <span>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/math/BlendFunc.h"
#include "kite/math/VertexTypes.h"
#include "kite/renderer/CustomCommand.h"

namespace kite {

// Accumulates coloured shapes (dots, thick segments, polygons, triangles, Bézier fans) as
// triangles in node space in one growing vertex array, and draws them all with a single
// draw call from a custom render command. Round caps, dots and soft polygon edges come
// from per-vertex texture coordinates that the "ShaderPositionLengthTextureColor" program
// turns into coverage. Shapes stay until `clear`. Owns its GL vertex buffer (and vertex
// array object when the context has them). `create` returns an autoreleased node.
// Main thread only, with the GL context current.
class DrawNode : public Node {
 public:
  // Vertices a new node holds before growing.
  static constexpr int kDefaultCapacity = 512;

  static DrawNode* create();

  ~DrawNode() override;

  bool init() override;

  // A disc of the given radius.
  void drawDot(const Point& position, float radius, const Color4F& color);
  // A segment of thickness 2 × radius with half-disc ends.
  void drawSegment(const Point& from, const Point& to, float radius, const Color4F& color);
  // A convex polygon in a consistent winding, filled and, when the border colour is not
  // transparent and the width positive, outlined with a band of 2 × borderWidth centred on
  // its edges. Without an outline its edges get a half-unit soft fringe. Fewer than two
  // vertices draw nothing.
  void drawPolygon(const Point* vertices, int count, const Color4F& fillColor, float borderWidth,
                   const Color4F& borderColor);
  void drawTriangle(const Point& p1, const Point& p2, const Point& p3, const Color4F& color);
  // The area between the curve and its chord, as a fan of segments + 1 triangles.
  void drawQuadraticBezier(const Point& from, const Point& control, const Point& to,
                           unsigned int segments, const Color4F& color);
  void drawCubicBezier(const Point& from, const Point& control1, const Point& control2,
                       const Point& to, unsigned int segments, const Color4F& color);

  // Forgets every shape; the vertex array keeps its capacity.
  void clear();

  const BlendFunc& getBlendFunc() const { return _blendFunc; }
  void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }

  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  // The vertices written so far and the room the array has.
  std::span<const V2F_C4B_T2F> getVertices() const {
    return {_buffer.data(), size_t(_bufferCount)};
  }
  int getVertexCapacity() const { return _bufferCapacity; }

 protected:
  DrawNode();

  // Run by the renderer.
  void onDraw(Renderer* renderer, const kmMat4& transform, bool transformUpdated);

 private:
  // Makes room for `count` more vertices and returns where they go.
  V2F_C4B_T2F* reserve(int count);
  void append(const V2F_C4B_T2F* vertices, int count);
  // A fan of `segments` + 1 triangles from `from` over the points curvePoint(t), t stepping
  // from 0 by 1 / segments, each closing on the previous point (`to` for the first).
  template <class CurvePoint>
  void drawCurveFan(const Point& from, const Point& to, unsigned int segments, const Color4F& color,
                    CurvePoint curvePoint);
  void setAttributePointers();

  GLuint _vao = 0;
  GLuint _vbo = 0;
  int _bufferCapacity = 0;
  int _bufferCount = 0;
  std::vector<V2F_C4B_T2F> _buffer;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  CustomCommand _customCommand;
  bool _dirty = false;
  bool _useVAO = false;
};

}  // namespace kite
