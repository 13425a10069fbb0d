/*
 * Keeps a fading ribbon in fixed-size buffers. Creation checks the fade and sizes every buffer
 * once. The position setters move only the ribbon's head and leave the node where it is. Each
 * update ages the points and moves the survivors down over the ones that faded out, appends the
 * head when it has moved far enough, then rebuilds the texture coordinates. Drawing queues a
 * custom command whose `onDraw` points GL straight at the buffers and draws them as one triangle
 * strip.
 */
#include "kite/2d/MotionStreak.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/math/VertexLine.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// Squared distance, so it can be compared with `_minSeg`, which is stored squared.
float distanceSq(const Point& a, const Point& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

// A refused fade, such as 0, deletes the half-built streak and returns null.
MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   const std::string& path) {
  auto* streak = new MotionStreak();
  if (streak->initWithFade(fade, minSeg, stroke, color, path)) {
    streak->autorelease();
    return streak;
  }
  delete streak;
  return nullptr;
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   Texture2D* texture) {
  auto* streak = new MotionStreak();
  if (streak->initWithFade(fade, minSeg, stroke, color, texture)) {
    streak->autorelease();
    return streak;
  }
  delete streak;
  return nullptr;
}

MotionStreak::~MotionStreak() {
  if (_texture) _texture->release();
}

// Without a director or texture cache the texture is null, which the other overload accepts; the
// strip is then drawn with texture 0.
bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                                const std::string& path) {
  Director* director = Director::getInstance();
  TextureCache* cache = director ? director->getTextureCache() : nullptr;
  Texture2D* texture = cache ? cache->addImage(path) : nullptr;
  return initWithFade(fade, minSeg, stroke, color, texture);
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                                Texture2D* texture) {
  // Written as a negated range test so that a NaN fade, for which every comparison is false, is
  // refused too.
  if (!(fade > 0 && fade <= kMaxFade)) {
    log("MotionStreak: a fade of %g seconds is outside (0, %g]", double(fade), double(kMaxFade));
    return false;
  }
  // Calls `Node::setPosition` directly because the override here moves only the head. The node
  // stays at the origin with its anchor ignored.
  Node::setPosition(Point(0, 0));
  setAnchorPoint(Point(0, 0));
  ignoreAnchorPointForPosition(true);
  _startingPositionInitialized = false;
  _positionR = Point(0, 0);
  _fastMode = true;
  // Example: stroke 10 with minSeg -1 gives 2, squared to 4 below.
  _minSeg = (minSeg == -1.0f) ? stroke / 5.0f : minSeg;
  _minSeg *= _minSeg;
  _stroke = stroke;
  _fadeDelta = 1.0f / fade;

  // Example: fade 0.5 gives 30 + 2 = 32 points, and so 64 vertices.
  _maxPoints = static_cast<unsigned int>(static_cast<int>(fade * 60.0f) + 2);
  _nuPoints = 0;
  _previousNuPoints = 0;
  // These are the only sizings; `update` appends only while `_nuPoints < _maxPoints`, so the
  // buffers never grow.
  _pointState.assign(_maxPoints, 0.0f);
  _pointVertexes.assign(_maxPoints, Point());
  _vertices.assign(size_t(_maxPoints) * 2, Vertex2F{0, 0});
  _texCoords.assign(size_t(_maxPoints) * 2, Tex2F{0, 0});
  _colorPointer.assign(size_t(_maxPoints) * 8, 0);

  _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  setShaderProgram(
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
  setTexture(texture);
  setColor(color);
  scheduleUpdate();
  return true;
}

// --- The head ---

void MotionStreak::setPosition(const Point& position) {
  // Until the first call here, `update` returns at once and no point is recorded.
  _startingPositionInitialized = true;
  _positionR = position;
}

void MotionStreak::setPosition(float x, float y) { setPosition(Point(x, y)); }

void MotionStreak::getPosition(float* x, float* y) const {
  *x = _positionR.x;
  *y = _positionR.y;
}

void MotionStreak::setPositionX(float x) { setPosition(Point(x, _positionR.y)); }

void MotionStreak::setPositionY(float y) { setPosition(Point(_positionR.x, y)); }

// --- Texture and colour ---

void MotionStreak::setTexture(Texture2D* texture) {
  if (_texture == texture) return;
  if (texture) texture->retain();
  if (_texture) _texture->release();
  _texture = texture;
}

void MotionStreak::tintWithColor(const Color3B& color) {
  setColor(color);
  // Sets only the RGB of both vertices of each live point; alpha stays tied to life in `update`.
  for (unsigned int i = 0; i < _nuPoints * 2; ++i) {
    uint8_t* rgb = &_colorPointer[i * 4];
    rgb[0] = color.r;
    rgb[1] = color.g;
    rgb[2] = color.b;
  }
}

void MotionStreak::reset() { _nuPoints = 0; }

// --- Per frame ---

void MotionStreak::update(float delta) {
  if (!_startingPositionInitialized) return;
  // Turns seconds into life units. Example: fade 2 gives `_fadeDelta` 0.5, so a 1/60 s frame takes
  // 1/120 off each point.
  delta *= _fadeDelta;

  // Age every point; survivors move down over the ones that faded out.
  unsigned int moved = 0;
  for (unsigned int i = 0; i < _nuPoints; ++i) {
    _pointState[i] -= delta;
    if (_pointState[i] <= 0) {
      ++moved;
      continue;
    }
    // Survivors keep their order; each is copied down by the number of faded points before it.
    const unsigned int to = i - moved;
    if (moved > 0) {
      _pointState[to] = _pointState[i];
      _pointVertexes[to] = _pointVertexes[i];
      _vertices[to * 2] = _vertices[i * 2];
      _vertices[to * 2 + 1] = _vertices[i * 2 + 1];
      for (unsigned int c = 0; c < 3; ++c) {
        _colorPointer[to * 8 + c] = _colorPointer[i * 8 + c];
        _colorPointer[to * 8 + 4 + c] = _colorPointer[i * 8 + 4 + c];
      }
    }
    // Example: life 0.5 gives alpha 127 on both of the point's vertices.
    const auto alpha = static_cast<uint8_t>(_pointState[to] * 255.0f);
    _colorPointer[to * 8 + 3] = alpha;
    _colorPointer[to * 8 + 7] = alpha;
  }
  _nuPoints -= moved;

  bool append = _nuPoints < _maxPoints;
  if (append && _nuPoints > 0) {
    // With `_minSeg` 4, a head 1.5 units from the last point (2.25 < 4) is not appended. The point
    // before the last uses double the squared limit.
    const bool tooNearLast = distanceSq(_pointVertexes[_nuPoints - 1], _positionR) < _minSeg;
    const bool tooNearBefore =
        _nuPoints > 1 && distanceSq(_pointVertexes[_nuPoints - 2], _positionR) < _minSeg * 2.0f;
    append = !tooNearLast && !tooNearBefore;
  }
  if (append) {
    const unsigned int n = _nuPoints;
    _pointVertexes[n] = _positionR;
    _pointState[n] = 1.0f;
    uint8_t* colours = &_colorPointer[n * 8];
    for (uint8_t* vertex : {colours, colours + 4}) {
      vertex[0] = _displayedColor.r;
      vertex[1] = _displayedColor.g;
      vertex[2] = _displayedColor.b;
      vertex[3] = 255;
    }
    // Fast mode asks for the polygon from the new point only (start n, count 1), or from point 0
    // with count 2 when the second point arrives. Slow mode below rebuilds every point each frame.
    if (_fastMode) {
      if (n > 1) {
        ccVertexLineToPolygon(_pointVertexes, _stroke, _vertices, n, 1);
      } else if (n == 1) {
        ccVertexLineToPolygon(_pointVertexes, _stroke, _vertices, 0, 2);
      }
    }
    ++_nuPoints;
  }

  if (!_fastMode) ccVertexLineToPolygon(_pointVertexes, _stroke, _vertices, 0, _nuPoints);

  // Texture coordinates depend only on the count. Example: 4 points give v = 0, 0.25, 0.5, 0.75,
  // with u = 0 and 1 on the two sides.
  if (_nuPoints && _previousNuPoints != _nuPoints) {
    const float texDelta = 1.0f / float(_nuPoints);
    for (unsigned int i = 0; i < _nuPoints; ++i) {
      _texCoords[i * 2] = Tex2F{0, texDelta * float(i)};
      _texCoords[i * 2 + 1] = Tex2F{1, texDelta * float(i)};
    }
    _previousNuPoints = _nuPoints;
  }
}

void MotionStreak::draw(Renderer* renderer, const kmMat4& transform, bool) {
  // Fewer than two points give no strip.
  if (_nuPoints <= 1) return;
  _customCommand.init(_globalZOrder);
  // `transform` is captured by value because `onDraw` runs later, when the renderer processes its
  // commands.
  _customCommand.func = [this, renderer, transform] { onDraw(renderer, transform); };
  renderer->addCommand(&_customCommand);
}

void MotionStreak::onDraw(Renderer* renderer, const kmMat4& transform) {
  if (!_shaderProgram) return;
  _shaderProgram->use();
  _shaderProgram->setUniformsForBuiltins(transform);
  GL::bindVAO(0);
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
  GL::blendFunc(_blendFunc.src, _blendFunc.dst);
  GL::bindTexture2D(_texture ? _texture->getName() : 0);

  // With no array buffer bound, the attribute pointers below read from the vectors in client
  // memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0,
                        _vertices.data());
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORDS, 2, GL_FLOAT, GL_FALSE, 0,
                        _texCoords.data());
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
                        _colorPointer.data());
  // Two strip vertices for each point.
  const GLsizei vertices = GLsizei(_nuPoints) * 2;
  glDrawArrays(GL_TRIANGLE_STRIP, 0, vertices);
  renderer->addDrawnBatches(1);
  renderer->addDrawnVertices(size_t(vertices));
}

}  // namespace kite
