/*
 * Draws part of a sprite as a progress indicator, either as a radial sweep or as a bar.
 * setPercentage clamps the value and rebuilds the vertices through updateRadial or updateBar. Both
 * map points in the sprite's unit square to positions and texture coordinates by interpolating
 * between the sprite quad's bottom-left and top-right corners. The type, direction and sprite
 * setters clear the vertices, so the next progress update builds them from scratch. draw queues a
 * custom command whose onDraw sends the vertices to GL as client-side arrays, as a triangle fan or
 * as one or two triangle strips.
 */
#include "kite/2d/ProgressTimer.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>

#include "kite/2d/Sprite.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"

namespace kite {

namespace {

constexpr int kProgressTextureCoordsCount = 4;
// Corner bits: not reversed, corner i is (bit 2i+1, bit 2i); reversed, (bit 7-2i, bit 6-2i).
constexpr unsigned kProgressTextureCoords = 0x4b;
// Two pi as a float, for the full turn used by the radial sweep.
constexpr float kTwoPi = 6.2831855f;

static_assert(sizeof(V2F_C4B_T2F) == 20 && offsetof(V2F_C4B_T2F, colors) == 8 &&
                  offsetof(V2F_C4B_T2F, texCoords) == 12,
              "vertices are handed to GL as they are");

}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
  auto* timer = new ProgressTimer();
  // The result of initWithSprite is ignored; it always returns true.
  timer->initWithSprite(sprite);
  timer->autorelease();
  return timer;
}

ProgressTimer::~ProgressTimer() {
  if (_sprite) _sprite->release();
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
  // Runs before any sprite is set, so the progress update returns early; vertices are built only
  // by a later progress update once a sprite is present.
  setPercentage(0);
  _vertexData.clear();
  setAnchorPoint(Point(0.5f, 0.5f));
  _type = Type::RADIAL;
  _reverseDirection = false;
  setMidpoint(Point(0.5f, 0.5f));
  setBarChangeRate(Point(1, 1));
  setSprite(sprite);
  setShaderProgram(
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
  return true;
}

void ProgressTimer::setPercentage(float percentage) {
  // The raw argument is compared before clamping, so 150 stores 100.
  if (_percentage == percentage) return;
  _percentage = std::clamp(percentage, 0.0f, 100.0f);
  updateProgress();
}

void ProgressTimer::setSprite(Sprite* sprite) {
  if (_sprite == sprite) return;
  if (sprite) sprite->retain();
  if (_sprite) _sprite->release();
  _sprite = sprite;
  // The timer takes the sprite's content size. The vertices are cleared, so draw skips until
  // updateProgress rebuilds them.
  setContentSize(_sprite ? _sprite->getContentSize() : Size::ZERO);
  _vertexData.clear();
}

void ProgressTimer::setType(Type type) {
  if (type == _type) return;
  // A full rebuild is needed because updateRadial reuses its fixed vertices when the vertex count
  // is unchanged.
  _vertexData.clear();
  _type = type;
}

void ProgressTimer::setReverseDirection(bool reverse) {
  if (reverse == _reverseDirection) return;
  _vertexData.clear();
  _reverseDirection = reverse;
}

void ProgressTimer::setMidpoint(const Point& midpoint) {
  // Both coordinates are clamped to [0, 1], the unit square of the sprite.
  _midpoint = Point(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressTimer::setAnchorPoint(const Point& anchorPoint) { Node::setAnchorPoint(anchorPoint); }

void ProgressTimer::setColor(const Color3B& color) {
  if (!_sprite) return;
  _sprite->setColor(color);
  updateColor();
}

const Color3B& ProgressTimer::getColor() const {
  return _sprite ? _sprite->getColor() : Node::getColor();
}

void ProgressTimer::setOpacity(uint8_t opacity) {
  if (!_sprite) return;
  _sprite->setOpacity(opacity);
  updateColor();
}

uint8_t ProgressTimer::getOpacity() const {
  return _sprite ? _sprite->getOpacity() : Node::getOpacity();
}

void ProgressTimer::updateColor() {
  if (!_sprite) return;
  // Every vertex takes the color of the sprite quad's top-left corner, so setColor and setOpacity
  // change the sprite first and then copy the color into the vertices.
  const Color4B color = _sprite->getQuad().tl.colors;
  for (V2F_C4B_T2F& vertex : _vertexData) vertex.colors = color;
}

Tex2F ProgressTimer::textureCoordFromAlphaPoint(Point alpha) const {
  if (!_sprite) return {0, 0};
  const V3F_C4B_T2F_Quad& quad = _sprite->getQuad();
  const Tex2F min = quad.bl.texCoords;
  const Tex2F max = quad.tr.texCoords;
  // For a rotated texture rect the axes are swapped, so alpha still follows the on-screen axes.
  if (_sprite->isTextureRectRotated()) std::swap(alpha.x, alpha.y);
  // Linear in each axis: alpha x 0.25 with u from 0 to 1 gives u 0.25.
  return {min.u * (1 - alpha.x) + max.u * alpha.x, min.v * (1 - alpha.y) + max.v * alpha.y};
}

Vertex2F ProgressTimer::vertexFromAlphaPoint(Point alpha) const {
  if (!_sprite) return {0, 0};
  const V3F_C4B_T2F_Quad& quad = _sprite->getQuad();
  const Vertex3F min = quad.bl.vertices;
  const Vertex3F max = quad.tr.vertices;
  return {min.x * (1 - alpha.x) + max.x * alpha.x, min.y * (1 - alpha.y) + max.y * alpha.y};
}

V2F_C4B_T2F ProgressTimer::vertexAt(const Point& alpha) const {
  V2F_C4B_T2F vertex{};
  vertex.vertices = vertexFromAlphaPoint(alpha);
  vertex.texCoords = textureCoordFromAlphaPoint(alpha);
  vertex.colors = _sprite ? _sprite->getQuad().tl.colors : Color4B();
  return vertex;
}

Point ProgressTimer::boundaryTexCoord(int index) const {
  if (index < 0 || index >= kProgressTextureCoordsCount) return Point::ZERO;
  const unsigned bits = kProgressTextureCoords;
  if (_reverseDirection) {
    // Reversed reads the bits from the other end, so the corners come in the opposite order.
    return Point(float((bits >> (7 - (index << 1))) & 1),
                 float((bits >> (7 - ((index << 1) + 1))) & 1));
  }
  return Point(float((bits >> ((index << 1) + 1)) & 1), float((bits >> (index << 1)) & 1));
}

void ProgressTimer::updateProgress() {
  if (_type == Type::RADIAL) {
    updateRadial();
  } else {
    updateBar();
  }
}

void ProgressTimer::updateRadial() {
  if (!_sprite) return;
  const float alpha = _percentage / 100.0f;
  // Not reversed, the angle is the remaining part of a full turn: 25% gives 0.75 × 2π. Reversed,
  // it is the filled part.
  const float angle = kTwoPi * (_reverseDirection ? alpha : 1.0f - alpha);
  const Point topMid(_midpoint.x, 1);
  const Point percentagePt = topMid.rotateByAngle(_midpoint, angle);

  int index = 0;
  Point hit;
  if (alpha == 0) {
    hit = topMid;
    index = 0;
  } else if (alpha == 1) {
    hit = topMid;
    index = 4;
  } else {
    // The edge the sweep line meets first; the top edge is split at 12 o'clock.
    float minT = FLT_MAX;
    // Five segments are tested, each from corner i to corner i − 1 (via (i + 3) % 4), with the top
    // edge split into segments 0 and 4. The ray from the midpoint through percentagePt hits one of
    // them first, at the smallest t ≥ 0. Its index counts the corners the sweep has passed.
    for (int i = 0; i <= kProgressTextureCoordsCount; ++i) {
      Point edgeA = boundaryTexCoord(i % kProgressTextureCoordsCount);
      Point edgeB = boundaryTexCoord((i + 3) % kProgressTextureCoordsCount);
      if (i == 0) {
        edgeB = edgeA * _midpoint.x + edgeB * (1 - _midpoint.x);
      } else if (i == 4) {
        edgeA = edgeA * _midpoint.x + edgeB * (1 - _midpoint.x);
      }
      float s = 0;
      float t = 0;
      if (Point::isLineIntersect(edgeA, edgeB, _midpoint, percentagePt, &s, &t)) {
        // The split top-edge segments count only if the hit lies inside them, since the line also
        // crosses the other half.
        if ((i == 0 || i == 4) && !(0 <= s && s <= 1)) continue;
        if (t >= 0 && t < minT) {
          minT = t;
          index = i;
        }
      }
    }
    // minT is the fraction along the midpoint-to-percentagePt ray where it reaches the chosen
    // edge.
    hit = _midpoint + (percentagePt - _midpoint) * minT;
  }

  // Fan layout: the midpoint, the top middle, index corners, then the hit point. Index 2 gives 5
  // vertices; 100% gives 7, ending back at the top middle; 0% gives 3 that make no area.
  const size_t count = size_t(index) + 3;
  const bool sameCount = _vertexData.size() == count;
  // With an unchanged count, only the last vertex, the hit point, is rewritten.
  if (!sameCount) {
    _vertexData.assign(count, V2F_C4B_T2F{});
    _vertexData[0] = vertexAt(_midpoint);
    _vertexData[1] = vertexAt(topMid);
    for (int i = 0; i < index; ++i) _vertexData[size_t(i) + 2] = vertexAt(boundaryTexCoord(i));
  }
  _vertexData[count - 1] = vertexAt(hit);
  updateColor();
}

void ProgressTimer::updateBar() {
  if (!_sprite) return;
  const float alpha = _percentage / 100.0f;
  // Half-extent of the filled box per axis. A rate of 0 keeps that axis full. Rate (1, 0) at 40%
  // gives (0.2, 0.5), so midpoint (0.5, 0.5) spans x from 0.3 to 0.7 and y from 0 to 1.
  const Point offset = Point((1 - _barChangeRate.x) + alpha * _barChangeRate.x,
                             (1 - _barChangeRate.y) + alpha * _barChangeRate.y) *
                       0.5f;
  Point min = _midpoint - offset;
  Point max = _midpoint + offset;
  // A box past an edge is shifted back inside the square, keeping its size: midpoint x 0 with
  // half-width 0.2 becomes 0 to 0.4.
  if (min.x < 0) {
    max.x += -min.x;
    min.x = 0;
  }
  if (max.x > 1) {
    min.x -= max.x - 1;
    max.x = 1;
  }
  if (min.y < 0) {
    max.y += -min.y;
    min.y = 0;
  }
  if (max.y > 1) {
    min.y -= max.y - 1;
    max.y = 1;
  }

  if (!_reverseDirection) {
    if (_vertexData.size() != 4) _vertexData.assign(4, V2F_C4B_T2F{});
    _vertexData[0] = vertexAt(Point(min.x, max.y));
    _vertexData[1] = vertexAt(Point(min.x, min.y));
    _vertexData[2] = vertexAt(Point(max.x, max.y));
    _vertexData[3] = vertexAt(Point(max.x, min.y));
  } else {
    // Reversed uses two strips: vertices 0–3 run from the left edge to the box's left side, and
    // 4–7 from the box's right side to the right edge. The box itself is left unfilled. The outer
    // edges are written only when the layout changes.
    if (_vertexData.size() != 8) {
      _vertexData.assign(8, V2F_C4B_T2F{});
      _vertexData[0] = vertexAt(Point(0, 1));
      _vertexData[1] = vertexAt(Point(0, 0));
      _vertexData[6] = vertexAt(Point(1, 1));
      _vertexData[7] = vertexAt(Point(1, 0));
    }
    _vertexData[2] = vertexAt(Point(min.x, max.y));
    _vertexData[3] = vertexAt(Point(min.x, min.y));
    _vertexData[4] = vertexAt(Point(max.x, max.y));
    _vertexData[5] = vertexAt(Point(max.x, min.y));
  }
  updateColor();
}

void ProgressTimer::draw(Renderer* renderer, const kmMat4& transform, bool) {
  if (_vertexData.empty() || !_sprite) return;
  _customCommand.init(_globalZOrder);
  // The transform is captured by value because the command runs after draw returns.
  _customCommand.func = [this, renderer, transform] {
    onDraw(transform);
    const size_t count = _vertexData.size();
    // Two batches for the reversed bar, matching its two draw calls in onDraw.
    renderer->addDrawnBatches(_type == Type::BAR && _reverseDirection ? 2 : 1);
    renderer->addDrawnVertices(count);
  };
  renderer->addCommand(&_customCommand);
}

void ProgressTimer::onDraw(const kmMat4& transform) {
  if (_vertexData.empty() || !_sprite || !_shaderProgram) return;
  _shaderProgram->use();
  _shaderProgram->setUniformsForBuiltins(transform);
  const BlendFunc& blend = _sprite->getBlendFunc();
  GL::blendFunc(blend.src, blend.dst);
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
  GL::bindTexture2D(_sprite->getTexture() ? _sprite->getTexture()->getName() : 0);

  // Client-side arrays: no buffer may be bound.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The vertex vector's storage is read directly; the static_assert above fixes the layout these
  // offsets and the stride depend on.
  const auto* base = reinterpret_cast<const char*>(_vertexData.data());
  const GLsizei stride = sizeof(V2F_C4B_T2F);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(V2F_C4B_T2F, vertices));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORDS, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(V2F_C4B_T2F, texCoords));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        base + offsetof(V2F_C4B_T2F, colors));

  const GLsizei count = GLsizei(_vertexData.size());
  if (_type == Type::RADIAL) {
    glDrawArrays(GL_TRIANGLE_FAN, 0, count);
  } else if (!_reverseDirection) {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
  } else {
    // Both calls draw 4 vertices, starting at 0 and at 4.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count / 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 4, count / 2);
  }
}

}  // namespace kite
