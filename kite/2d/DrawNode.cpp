/*
 * Builds a CPU-side list of coloured triangles in node space and draws it with one glDrawArrays
 * call from a custom render command. Each draw method turns its shape into vertices and goes
 * through reserve, which grows the array up to a size cap, then either append or a direct write;
 * either way it sets _dirty. onDraw uploads the whole capacity to the GL buffer only while _dirty
 * is set. Per-vertex texture coordinates carry the offsets that the length-texture program turns
 * into coverage. init must run before drawing, since it creates the buffer and, when the context
 * supports one, the vertex array object that holds the attribute layout.
 */
#include "kite/2d/DrawNode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kite/base/Log.h"
#include "kite/renderer/GLExtensions.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"

namespace kite {

namespace {

// The most vertices one node holds: its buffer's byte size must fit a GLsizeiptr and an int.
constexpr int64_t kMaxVertices = std::numeric_limits<int>::max() / sizeof(V2F_C4B_T2F);

// Packs position, colour and texture coordinate into one interleaved vertex in the layout that
// setAttributePointers describes.
V2F_C4B_T2F vertex(const Point& position, const Color4B& color, const Point& texCoord) {
  return {{position.x, position.y}, color, {texCoord.x, texCoord.y}};
}

}  // namespace

DrawNode::DrawNode() = default;

// A GL name of 0 means init never created that object, so only real objects are deleted; binding 0
// afterwards leaves no deleted array bound.
DrawNode::~DrawNode() {
  if (_vbo) glDeleteBuffers(1, &_vbo);
  if (_vao) {
    glext::vertexArrays().deleteVertexArrays(1, &_vao);
    GL::bindVAO(0);
  }
}

DrawNode* DrawNode::create() {
  auto* node = new DrawNode();
  // When init fails the node is deleted rather than autoreleased, so the caller gets null and owns
  // nothing.
  if (node->init()) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

bool DrawNode::init() {
  _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  setShaderProgram(
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
  // With nothing held and capacity 0, reserve(512) grows by max(0, 512), so the first upload below
  // already has 512 vertices of storage.
  reserve(kDefaultCapacity);

  _useVAO = glext::hasVertexArrayObjects();
  if (_useVAO) {
    glext::vertexArrays().genVertexArrays(1, &_vao);
    GL::bindVAO(_vao);
  }
  glGenBuffers(1, &_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  // GPU storage is sized to the full capacity, not the used count; onDraw does the same, so the GL
  // buffer always matches _bufferCapacity.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(V2F_C4B_T2F)) * _bufferCapacity, _buffer.data(),
               GL_STREAM_DRAW);
  if (_useVAO) {
    // Inside the vertex array object: its own attribute state, not the cached one.
    for (GLuint index = 0; index < 3; ++index) glEnableVertexAttribArray(index);
  } else {
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
  }
  // With a VAO bound, these pointers are recorded in it; without one, other drawing may change
  // them, so onDraw sets them again.
  setAttributePointers();
  // Unbinding GL_ARRAY_BUFFER does not change the VAO, because each attribute pointer has already
  // captured the buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (_useVAO) GL::bindVAO(0);
  _dirty = true;
  return true;
}

void DrawNode::setAttributePointers() {
  // All three attributes read from the same interleaved struct, so the stride is a whole vertex
  // and each offset is a field's position inside it.
  constexpr GLsizei stride = sizeof(V2F_C4B_T2F);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, vertices)));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, colors)));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORDS, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, texCoords)));
}

// Either doubles the capacity or, when count is larger than the capacity, grows it by count,
// capped at kMaxVertices. Example: capacity 512 with 500 held and count 18 needs 518, so capacity
// becomes 1024; capacity 512 with count 2000 becomes 2512. _bufferCount is not advanced, so the
// caller must commit the vertices.
V2F_C4B_T2F* DrawNode::reserve(int count) {
  const int64_t needed = int64_t(_bufferCount) + count;
  // The sum is taken in 64 bits so a huge count cannot overflow int before this check.
  if (count < 0 || needed > kMaxVertices) {
    log("DrawNode: %d more vertices do not fit (%d held)", count, _bufferCount);
    return nullptr;
  }
  if (needed > _bufferCapacity) {
    const int64_t grown = int64_t(_bufferCapacity) + std::max(_bufferCapacity, count);
    _bufferCapacity = int(std::min(grown, kMaxVertices));
    // resize may move the storage, so any pointer returned by an earlier reserve is invalid after
    // growth.
    _buffer.resize(size_t(_bufferCapacity));
  }
  return _buffer.data() + _bufferCount;
}

void DrawNode::append(const V2F_C4B_T2F* vertices, int count) {
  V2F_C4B_T2F* at = reserve(count);
  if (!at) return;
  // count is non-negative here, because reserve rejected negative counts.
  std::memcpy(at, vertices, sizeof(V2F_C4B_T2F) * size_t(count));
  _bufferCount += count;
  _dirty = true;
}

void DrawNode::drawDot(const Point& position, float radius, const Color4F& color) {
  const Color4B c(color);
  // The quad covers the disc's bounding square, with texture coordinates from -1 to 1 across it,
  // so the shader gets each fragment's position relative to the centre in units of radius.
  const V2F_C4B_T2F a = vertex(Point(position.x - radius, position.y - radius), c, Point(-1, -1));
  const V2F_C4B_T2F b = vertex(Point(position.x - radius, position.y + radius), c, Point(-1, 1));
  const V2F_C4B_T2F cc = vertex(Point(position.x + radius, position.y + radius), c, Point(1, 1));
  const V2F_C4B_T2F d = vertex(Point(position.x + radius, position.y - radius), c, Point(1, -1));
  // Two triangles, a-b-cc and a-cc-d, cover the square.
  const V2F_C4B_T2F triangles[6] = {a, b, cc, a, cc, d};
  append(triangles, 6);
}

void DrawNode::drawSegment(const Point& from, const Point& to, float radius, const Color4F& color) {
  const Color4B c(color);
  const Point& a = from;
  const Point& b = to;
  // n is perpendicular to the segment, and applying getPerp again gives t, the segment direction
  // reversed. Scaled by radius, these place s2 to s5 beside the ends and s0, s1, s6, s7 one radius
  // past them. Example: from (0,0) to (10,0) with radius 2 and n = (0,1) gives s0 = (12,-2), s1 =
  // (12,2), s6 = (-2,-2) and s7 = (-2,2).
  const Point n = (b - a).getPerp().normalize();
  const Point t = n.getPerp();
  const Point nw = n * radius;
  const Point tw = t * radius;
  const Point s0 = b - (nw + tw);
  const Point s1 = b + (nw - tw);
  const Point s2 = b - nw;
  const Point s3 = b + nw;
  const Point s4 = a - nw;
  const Point s5 = a + nw;
  const Point s6 = a - (nw - tw);
  const Point s7 = a + nw + tw;
  // The texture coordinates are the corner offsets in units of radius (±n, ±t), so the shader sees
  // distance from the centre line and, in the caps, from the end point.
  const V2F_C4B_T2F triangles[18] = {
      // The cap at `to`.
      vertex(s0, c, -(n + t)),
      vertex(s1, c, n - t),
      vertex(s2, c, -n),
      // The body.
      vertex(s3, c, n),
      vertex(s1, c, n - t),
      vertex(s2, c, -n),
      vertex(s3, c, n),
      vertex(s4, c, -n),
      vertex(s2, c, -n),
      vertex(s3, c, n),
      vertex(s4, c, -n),
      vertex(s5, c, n),
      vertex(s6, c, t - n),
      vertex(s4, c, -n),
      vertex(s5, c, n),
      // The cap at `from`.
      vertex(s6, c, t - n),
      vertex(s7, c, n + t),
      vertex(s5, c, n),
  };
  append(triangles, 18);
}

void DrawNode::drawPolygon(const Point* vertices, int count, const Color4F& fillColor,
                           float borderWidth, const Color4F& borderColor) {
  // Returns before any index is taken modulo count.
  if (!vertices || count < 2) return;
  // 9 × count - 6 is the total number of vertices: 3 × (count - 2) for the fill plus 6 × count for
  // the edge bands. Example: 4 vertices give 6 + 24 = 30.
  if (int64_t(count) * 9 - 6 > kMaxVertices) {
    log("DrawNode::drawPolygon: %d vertices are too many", count);
    return;
  }

  struct Extrusion {
    Point offset;
    Point normal;
  };
  std::vector<Extrusion> extrude(static_cast<size_t>(count));
  // offset is the miter vector at each vertex: the incoming (na) and outgoing (nb) edge normals,
  // summed and divided by 1 + na·nb. Its dot product with each normal is 1, so moving a distance w
  // along it keeps both adjacent edges w away. Example: a right-angle corner has na·nb = 0, so
  // offset = na + nb, of length √2.
  for (int i = 0; i < count; ++i) {
    const Point& previous = vertices[(i - 1 + count) % count];
    const Point& current = vertices[i];
    const Point& next = vertices[(i + 1) % count];
    const Point na = (current - previous).getPerp().normalize();
    const Point nb = (next - current).getPerp().normalize();
    const double scale = 1.0 / (double(na.x) * nb.x + double(na.y) * nb.y + 1.0);
    extrude[size_t(i)].offset =
        Point(float((double(na.x) + nb.x) * scale), float((double(na.y) + nb.y) * scale));
    extrude[size_t(i)].normal = nb;
  }

  // A border needs both a visible colour and a positive width; otherwise the edge band becomes a
  // half-unit fringe in the fill colour.
  const bool outline = borderColor.a > 0 && borderWidth > 0;
  const Color4B fill(fillColor);
  const Color4B border(borderColor);
  std::vector<V2F_C4B_T2F> triangles;
  triangles.reserve(size_t(count) * 9 - 6);

  // Without a border the fill is pulled in by half a unit, to the inner side of the fringe band;
  // with a border the fill reaches the true edge and the band covers it.
  const float inset = outline ? 0.0f : 0.5f;
  const Point zero;
  // A fan from vertex 0 with count - 2 triangles, which covers only a convex polygon.
  for (int i = 0; i + 2 < count; ++i) {
    triangles.push_back(vertex(vertices[0] - extrude[0].offset * inset, fill, zero));
    triangles.push_back(
        vertex(vertices[i + 1] - extrude[size_t(i + 1)].offset * inset, fill, zero));
    triangles.push_back(
        vertex(vertices[i + 2] - extrude[size_t(i + 2)].offset * inset, fill, zero));
  }

  const float width = outline ? borderWidth : 0.5f;
  const Color4B& edgeColor = outline ? border : fill;
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    const Point& normal = extrude[size_t(i)].normal;
    // Across the band the texture coordinate runs from -normal to +normal for a border, and from
    // zero to +normal for the fringe.
    const Point innerTex = outline ? -normal : zero;
    const Point innerI = vertices[i] - extrude[size_t(i)].offset * width;
    const Point innerJ = vertices[j] - extrude[size_t(j)].offset * width;
    const Point outerI = vertices[i] + extrude[size_t(i)].offset * width;
    const Point outerJ = vertices[j] + extrude[size_t(j)].offset * width;
    triangles.push_back(vertex(innerI, edgeColor, innerTex));
    triangles.push_back(vertex(innerJ, edgeColor, innerTex));
    triangles.push_back(vertex(outerJ, edgeColor, normal));
    triangles.push_back(vertex(innerI, edgeColor, innerTex));
    triangles.push_back(vertex(outerI, edgeColor, normal));
    triangles.push_back(vertex(outerJ, edgeColor, normal));
  }
  append(triangles.data(), int(triangles.size()));
}

void DrawNode::drawTriangle(const Point& p1, const Point& p2, const Point& p3,
                            const Color4F& color) {
  const Color4B c(color);
  const Point zero;
  const V2F_C4B_T2F triangle[3] = {vertex(p1, c, zero), vertex(p2, c, zero), vertex(p3, c, zero)};
  append(triangle, 3);
}

template <class CurvePoint>
void DrawNode::drawCurveFan(const Point& from, const Point& to, unsigned int segments,
                            const Color4F& color, CurvePoint curvePoint) {
  const int64_t count = 3 * (int64_t(segments) + 1);
  // The count is checked in 64 bits before it is narrowed to int for reserve.
  V2F_C4B_T2F* at = count <= kMaxVertices ? reserve(int(count)) : nullptr;
  if (!at) return;
  const Color4B c(color);
  const Point zero;
  Point last = to;
  float t = 0;
  // Runs segments + 1 times. Example: 4 segments give t = 0, 0.25, 0.5, 0.75 and 1, up to float
  // rounding, and 15 vertices.
  for (unsigned int i = 0; i <= segments; ++i) {
    const Point p = curvePoint(t);
    *at++ = vertex(from, c, zero);
    *at++ = vertex(last, c, zero);
    *at++ = vertex(p, c, zero);
    last = p;
    t += 1.0f / float(segments);
  }
  // reserve does not advance the count, so it is committed only after every vertex has been
  // written.
  _bufferCount += int(count);
  _dirty = true;
}

void DrawNode::drawQuadraticBezier(const Point& from, const Point& control, const Point& to,
                                   unsigned int segments, const Color4F& color) {
  // B(t) = u²·from + 2ut·control + t²·to, with u = 1 - t.
  drawCurveFan(from, to, segments, color, [&](float t) {
    const float u = 1 - t;
    return Point(u * u * from.x + 2.0f * u * t * control.x + t * t * to.x,
                 u * u * from.y + 2.0f * u * t * control.y + t * t * to.y);
  });
}

void DrawNode::drawCubicBezier(const Point& from, const Point& control1, const Point& control2,
                               const Point& to, unsigned int segments, const Color4F& color) {
  // B(t) = u³·from + 3u²t·control1 + 3ut²·control2 + t³·to.
  drawCurveFan(from, to, segments, color, [&](float t) {
    const float u = 1 - t;
    const float u3 = powf(u, 3);
    return Point(u3 * from.x + 3.0f * u * u * t * control1.x + 3.0f * u * t * t * control2.x +
                     t * t * t * to.x,
                 u3 * from.y + 3.0f * u * u * t * control1.y + 3.0f * u * t * t * control2.y +
                     t * t * t * to.y);
  });
}

// Only the count is reset; old vertices stay in _buffer and are still uploaded, but glDrawArrays
// draws only _bufferCount of them.
void DrawNode::clear() {
  _bufferCount = 0;
  _dirty = true;
}

void DrawNode::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  // The renderer calls func later, when it processes the command, so transform is captured by
  // value; _customCommand is a member, so the address passed to addCommand stays valid.
  _customCommand.init(_globalZOrder);
  _customCommand.func = [this, renderer, transform, transformUpdated] {
    onDraw(renderer, transform, transformUpdated);
  };
  renderer->addCommand(&_customCommand);
}

void DrawNode::onDraw(Renderer* renderer, const kmMat4& transform, bool) {
  if (!_shaderProgram || !_vbo) return;
  _shaderProgram->use();
  _shaderProgram->setUniformsForBuiltins(transform);
  GL::blendFunc(_blendFunc.src, _blendFunc.dst);

  // The whole capacity is re-uploaded, not just _bufferCount, so the GL buffer follows
  // _bufferCapacity after any growth.
  if (_dirty) {
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(V2F_C4B_T2F)) * _bufferCapacity, _buffer.data(),
                 GL_STREAM_DRAW);
    _dirty = false;
  }
  // With a VAO, the attribute setup from init is reused; without one it is redone on every draw,
  // because other drawing shares the attribute state.
  if (_useVAO) {
    GL::bindVAO(_vao);
  } else {
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    setAttributePointers();
  }
  glDrawArrays(GL_TRIANGLES, 0, _bufferCount);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  renderer->addDrawnBatches(1);
  renderer->addDrawnVertices(size_t(_bufferCount));
}

}  // namespace kite
