/*
 * Keeps one coloured, textured quad per particle and turns each particle step into vertex data.
 * Standing alone, the system owns a zeroed quad array, a 16-bit index array and two GL buffers,
 * plus a vertex array object when the renderer uses them. updateQuadWithParticle writes the quads,
 * postStep copies them into the vertex buffer, and draw hands the quad array to the renderer as
 * one quad command. When batched, quadFor sends writes into the batch atlas's run starting at
 * _atlasIndex, and the own arrays and buffers are freed. Capacity changes and batch moves redo the
 * arrays first, then the indices, buffers and texture coordinates, in that order.
 */
#include "kite/2d/particles/ParticleSystemQuad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kite/2d/SpriteFrame.h"
#include "kite/2d/particles/ParticleBatchNode.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/renderer/GLExtensions.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/QuadVertexLayout.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// Colour channels stay within a byte even when a particle's colour drifted past 0 or 1.
inline GLubyte channelByte(float value) {
  // This also catches NaN, since every comparison with NaN is false. For example, 1.2 * 255 = 306
  // gives 255, and -0.1 * 255 gives 0.
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  // Truncates rather than rounds, so 127.9 becomes 127.
  return static_cast<GLubyte>(value);
}

// Whether the GL buffers can be made: there is a context once the director has a view.
bool hasGL() { return Director::getInstance()->getOpenGLView() != nullptr; }

}  // namespace

ParticleSystemQuad* ParticleSystemQuad::create() {
  auto* system = new ParticleSystemQuad();
  // On failure the node was never autoreleased, so it is deleted directly.
  if (system->init()) {
    system->autorelease();
    return system;
  }
  delete system;
  return nullptr;
}

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& filename) {
  auto* system = new ParticleSystemQuad();
  if (system->initWithFile(filename)) {
    system->autorelease();
    return system;
  }
  delete system;
  return nullptr;
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int numberOfParticles) {
  auto* system = new ParticleSystemQuad();
  if (system->initWithTotalParticles(numberOfParticles)) {
    system->autorelease();
    return system;
  }
  delete system;
  return nullptr;
}

// The arrays come from calloc and realloc, so they are freed with std::free. deleteBuffers skips
// zero names, so a batched system with no buffers passes through harmlessly.
ParticleSystemQuad::~ParticleSystemQuad() {
  std::free(_quads);
  std::free(_indices);
  deleteBuffers();
}

std::string ParticleSystemQuad::getDescription() const {
  return StringUtils::format("<ParticleSystemQuad | Tag = %d, Total Particles = %d>", _tag,
                             _totalParticles);
}

bool ParticleSystemQuad::initWithTotalParticles(int numberOfParticles) {
  // The base initialisation must run first. allocateQuads sizes both arrays from _totalParticles,
  // and setupIndices and setupBuffers read the arrays it made.
  if (!ParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
  if (!allocateQuads()) return false;
  setupIndices();
  // Buffers are made only when there is a GL view. Otherwise _buffersVBO stays zero and postStep
  // does nothing.
  setupBuffers();
  setShaderProgram(
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  return true;
}

bool ParticleSystemQuad::allocateQuads() {
  std::free(_quads);
  std::free(_indices);
  _quads = nullptr;
  _indices = nullptr;
  // A capacity of zero leaves both arrays null and still succeeds; later steps test for null.
  if (_totalParticles == 0) return true;
  // calloc zeroes the memory, so every quad starts with all vertices, colours and texture
  // coordinates at zero.
  _quads = static_cast<V3F_C4B_T2F_Quad*>(std::calloc(size_t(_totalParticles), kQuadBytes));
  _indices = static_cast<GLushort*>(std::calloc(size_t(_totalParticles), kIndexBytesPerQuad));
  // If either allocation fails, both are freed, so the pair is always both set or both null.
  if (!_quads || !_indices) {
    log("ParticleSystemQuad: no memory for %d quads", _totalParticles);
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
    return false;
  }
  return true;
}

void ParticleSystemQuad::setupIndices() {
  if (!_indices) return;
  // 16-bit indices address the first 16384 quads; the renderer draws from its own buffer
  // with its own indices, so larger systems never use these past that point.
  fillQuadIndices(_indices, size_t(_totalParticles));
}

void ParticleSystemQuad::setupBuffers() {
  // With no GL context or no quads there is nothing to upload. draw still passes _quads straight
  // to the quad command.
  if (!hasGL() || !_quads) return;
  if (Director::getInstance()->getRenderer()->usesVertexArrayObject()) {
    setupVBOandVAO();
  } else {
    setupVBO();
  }
}

void ParticleSystemQuad::deleteBuffers() {
  // The test avoids a GL call when no buffers were ever made, for example before any context
  // exists.
  if (_buffersVBO[0] || _buffersVBO[1]) glDeleteBuffers(2, _buffersVBO);
  _buffersVBO[0] = _buffersVBO[1] = 0;
  if (_VAOname) {
    glext::vertexArrays().deleteVertexArrays(1, &_VAOname);
    // The vertex array binding is reset after the deletion so no deleted name stays bound.
    GL::bindVAO(0);
    _VAOname = 0;
  }
  _bufferCapacity = 0;
}

void ParticleSystemQuad::setupVBOandVAO() {
  // Earlier buffers are deleted first, so calling this again after a capacity change replaces them
  // instead of leaking them.
  deleteBuffers();
  GL::bindVAO(0);
  glext::vertexArrays().genVertexArrays(1, &_VAOname);
  GL::bindVAO(_VAOname);
  glGenBuffers(2, _buffersVBO);

  constexpr GLsizei stride = sizeof(V3F_C4B_T2F);
  glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kQuadBytes * size_t(_totalParticles)), _quads,
               GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
  // Only two position components are read per vertex, while the stride still spans the whole
  // vertex.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, vertices)));
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
  // Colours are four unsigned bytes normalised to 0..1 by GL_TRUE, matching channelByte's output.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, colors)));
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORDS);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORDS, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, texCoords)));

  // The element buffer binding is recorded in the VAO, so it must be bound while the VAO is still
  // bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kIndexBytesPerQuad * size_t(_totalParticles)),
               _indices, GL_STATIC_DRAW);

  // The VAO is unbound before the element buffer; unbinding the element buffer while the VAO is
  // bound would clear it from the VAO.
  GL::bindVAO(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Records the size just allocated. If _totalParticles later shrinks, postStep's min keeps the
  // copy inside this buffer.
  _bufferCapacity = _totalParticles;
}

// Without vertex arrays, no attribute pointers are stored here; only the two buffers are filled.
void ParticleSystemQuad::setupVBO() {
  deleteBuffers();
  glGenBuffers(2, _buffersVBO);
  glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kQuadBytes * size_t(_totalParticles)), _quads,
               GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kIndexBytesPerQuad * size_t(_totalParticles)),
               _indices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  _bufferCapacity = _totalParticles;
}

void ParticleSystemQuad::setTexCoordsForRect(const Rect& pointRect) {
  // The rect is in points. Scaling gives pixels, which are divided by the texture's pixel size to
  // get 0..1 coordinates. For example, scale 2, x 16 and width 32 on a 128-pixel-wide texture give
  // left = 32/128 = 0.25 and right = 0.25 + 64/128 = 0.75.
  const float scale = Director::getInstance()->getContentScaleFactor();
  const Rect rect(pointRect.origin.x * scale, pointRect.origin.y * scale,
                  pointRect.size.width * scale, pointRect.size.height * scale);

  // With no texture, the divisor is the unscaled rect size.
  float wide = pointRect.size.width;
  float high = pointRect.size.height;
  if (_texture) {
    wide = float(_texture->getPixelsWide());
    high = float(_texture->getPixelsHigh());
  }
  // A degenerate rectangle maps nothing rather than dividing by zero.
  if (wide == 0 || high == 0) wide = high = 1;

  const float left = rect.origin.x / wide;
  const float bottom = rect.origin.y / high;
  const float right = left + rect.size.width / wide;
  const float top = bottom + rect.size.height / high;
  // Texture rows run downwards.
  const float texTop = bottom;
  const float texBottom = top;

  V3F_C4B_T2F_Quad* quads = nullptr;
  int start = 0;
  int end = 0;
  // Batched, the coordinates go to the system's run of _totalParticles quads in the atlas. The run
  // must fit inside the atlas, or nothing changes.
  if (_batchNode) {
    TextureAtlas* atlas = _batchNode->getTextureAtlas();
    if (!atlas || _atlasIndex < 0 || _atlasIndex + _totalParticles > atlas->getCapacity()) return;
    quads = atlas->getQuads();
    start = _atlasIndex;
    end = _atlasIndex + _totalParticles;
  } else {
    quads = _quads;
    // Unbatched, min keeps the loop inside the allocated array.
    end = std::min(_totalParticles, _allocatedParticles);
  }
  if (!quads) return;
  for (int i = start; i < end; ++i) {
    quads[i].bl.texCoords = {left, texBottom};
    quads[i].br.texCoords = {right, texBottom};
    quads[i].tl.texCoords = {left, texTop};
    quads[i].tr.texCoords = {right, texTop};
  }
}

void ParticleSystemQuad::setTexCoordsForTexture() {
  if (!_texture) return;
  const Size size = _texture->getContentSize();
  setTexCoordsForRect(Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* texture, const Rect& rect) {
  // The base setTexture is called only when the GL texture name differs or either side is null.
  // The coordinates are recomputed every time.
  if (!_texture || !texture || texture->getName() != _texture->getName()) {
    ParticleSystem::setTexture(texture);
  }
  setTexCoordsForRect(rect);
}

void ParticleSystemQuad::setTexture(Texture2D* texture) {
  // A null texture maps a zero rect. setTexCoordsForRect then divides by 1, and every coordinate
  // becomes 0.
  const Size size = texture ? texture->getContentSize() : Size();
  setTextureWithRect(texture, Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::setDisplayFrame(SpriteFrame* spriteFrame) {
  if (!spriteFrame) return;
  Texture2D* texture = spriteFrame->getTexture();
  // GL names are compared, not pointers, so another Texture2D object for the same GL texture
  // leaves the mapping unchanged.
  if (!_texture || !texture || texture->getName() != _texture->getName()) setTexture(texture);
}

V3F_C4B_T2F_Quad* ParticleSystemQuad::quadFor(const Particle* particle) {
  if (_batchNode) {
    TextureAtlas* atlas = _batchNode->getTextureAtlas();
    // A particle's atlasIndex is relative to the system's run. For example, a run at 40 and
    // particle index 3 give atlas quad 43, which is rejected if it lies past the atlas capacity.
    const ssize_t index = ssize_t(_atlasIndex) + ssize_t(particle->atlasIndex);
    if (!atlas || index < 0 || index >= atlas->getCapacity()) return nullptr;
    return atlas->getQuads() + index;
  }
  // Unbatched, the quad is picked by _particleIndex rather than by any field of the particle.
  if (!_quads || _particleIndex >= _allocatedParticles) return nullptr;
  return &_quads[_particleIndex];
}

void ParticleSystemQuad::updateQuadWithParticle(Particle* particle, const Point& newPosition) {
  V3F_C4B_T2F_Quad* quad = quadFor(particle);
  if (!quad) return;

  const Color4F& c = particle->color;
  Color4B color;
  // Premultiplied output scales each colour channel by alpha. For example, r 1 and a 0.5 give red
  // 127 and alpha 127.
  if (_opacityModifyRGB) {
    color = Color4B(channelByte(c.r * c.a * 255), channelByte(c.g * c.a * 255),
                    channelByte(c.b * c.a * 255), channelByte(c.a * 255));
  } else {
    color = Color4B(channelByte(c.r * 255), channelByte(c.g * 255), channelByte(c.b * 255),
                    channelByte(c.a * 255));
  }
  quad->bl.colors = color;
  quad->br.colors = color;
  quad->tl.colors = color;
  quad->tr.colors = color;

  // The quad is a square of side particle->size, centred on newPosition.
  const float size2 = particle->size / 2;
  const float x = newPosition.x;
  const float y = newPosition.y;
  if (particle->rotation != 0) {
    const float x1 = -size2;
    const float y1 = -size2;
    const float x2 = size2;
    const float y2 = size2;
    // Degrees become radians. The negation makes a positive rotation turn clockwise with y
    // pointing up.
    const float r = -particle->rotation * 3.14159265358979323846f / 180.0f;
    const float cr = std::cos(r);
    const float sr = std::sin(r);
    // Each corner offset (±size2, ±size2) goes through the 2D rotation matrix and is then moved to
    // the position. For example, size 10 and rotation 90 give cr≈0 and sr=-1, so the bl offset
    // (-5,-5) becomes (-5,5).
    quad->bl.vertices.x = x1 * cr - y1 * sr + x;
    quad->bl.vertices.y = x1 * sr + y1 * cr + y;
    quad->br.vertices.x = x2 * cr - y1 * sr + x;
    quad->br.vertices.y = x2 * sr + y1 * cr + y;
    quad->tr.vertices.x = x2 * cr - y2 * sr + x;
    quad->tr.vertices.y = x2 * sr + y2 * cr + y;
    quad->tl.vertices.x = x1 * cr - y2 * sr + x;
    quad->tl.vertices.y = x1 * sr + y2 * cr + y;
  } else {
    quad->bl.vertices.x = x - size2;
    quad->bl.vertices.y = y - size2;
    quad->br.vertices.x = x + size2;
    quad->br.vertices.y = y - size2;
    quad->tl.vertices.x = x - size2;
    quad->tl.vertices.y = y + size2;
    quad->tr.vertices.x = x + size2;
    quad->tr.vertices.y = y + size2;
  }
}

void ParticleSystemQuad::postStep() {
  // This is skipped when no vertex buffer exists: no GL view, batched, or zero capacity.
  if (!_buffersVBO[0] || !_quads) return;
  // All _totalParticles quads are sent, not only the live ones, capped at the buffer's capacity.
  const int count = std::min(_totalParticles, _bufferCapacity);
  glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(kQuadBytes * size_t(count)), _quads);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleSystemQuad::draw(Renderer* renderer, const kmMat4& transform, bool) {
  // There is nothing to draw with no live particles, and a batched system is drawn by its batch
  // node.
  if (_particleIndex < 1 || _batchNode || !_quads) return;
  Texture2D* texture = _texture;
  if (!texture) {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    texture = cache ? cache->getWhiteTexture() : nullptr;
  }
  // The count is bounded by the allocated quads, so the command never reads past _quads.
  const int count = std::min(_particleIndex, _allocatedParticles);
  // A texture name of 0 is sent when neither a texture nor the cache's white texture is available.
  _quadCommand.init(_globalZOrder, texture ? texture->getName() : 0, _shaderProgram, _blendFunc,
                    _quads, count, transform);
  renderer->addCommand(&_quadCommand);
}

void ParticleSystemQuad::setTotalParticles(int totalParticles) {
  if (capacityFixedByBatch(totalParticles, "ParticleSystemQuad::setTotalParticles")) return;
  if (totalParticles < 0) {
    log("ParticleSystemQuad: refusing a capacity of %d particles", totalParticles);
    return;
  }
  if (totalParticles > MAX_TOTAL_PARTICLES) {
    log("ParticleSystemQuad: capacity %d cut to %d particles", totalParticles, MAX_TOTAL_PARTICLES);
    totalParticles = MAX_TOTAL_PARTICLES;
  }

  if (totalParticles > _allocatedParticles) {
    const size_t count = size_t(totalParticles);
    // Each realloc result is kept as soon as it succeeds, so a block that moved is not lost when a
    // later realloc fails.
    auto* particles = static_cast<Particle*>(std::realloc(_particles, count * sizeof(Particle)));
    if (particles) _particles = particles;
    auto* quads = static_cast<V3F_C4B_T2F_Quad*>(std::realloc(_quads, count * kQuadBytes));
    if (quads) _quads = quads;
    auto* indices = static_cast<GLushort*>(std::realloc(_indices, count * kIndexBytesPerQuad));
    if (indices) _indices = indices;
    if (!particles || !quads || !indices) {
      log("ParticleSystemQuad: no memory to grow to %d particles", totalParticles);
      return;
    }
    // Growing discards every particle and quad. All three arrays are zeroed over the new size, not
    // just the added part.
    std::memset(static_cast<void*>(_particles), 0, count * sizeof(Particle));
    std::memset(static_cast<void*>(_quads), 0, count * kQuadBytes);
    std::memset(_indices, 0, count * kIndexBytesPerQuad);
    _allocatedParticles = _totalParticles = totalParticles;
    // The zeroed records hold no live particle any more.
    _particleCount = 0;
    _particleIndex = 0;
    // Order matters here. The indices are filled before setupBuffers uploads them, and the texture
    // coordinates are reapplied because the quads were just zeroed.
    setupIndices();
    setupBuffers();
    setTexCoordsForTexture();
  } else {
    // Shrinking keeps the arrays and buffers. _allocatedParticles stays larger, so a later grow up
    // to that size also lands here and reallocates nothing.
    _totalParticles = totalParticles;
  }
  // The rate lets a full system emit for one lifetime. For example, 300 particles with life 2 give
  // 150 per second.
  _emissionRate = float(_totalParticles) / _life;
  resetSystem();
}

void ParticleSystemQuad::setBatchNode(ParticleBatchNode* batchNode) {
  if (_batchNode == batchNode) return;
  // The old batch is kept so its texture can be read after the base class switches.
  ParticleBatchNode* oldBatch = _batchNode;
  ParticleSystem::setBatchNode(batchNode);

  // Leaving a batch: fresh zeroed quads are made and given the old batch's texture coordinates,
  // and only then are the GL buffers filled from them.
  if (!batchNode) {
    allocateQuads();
    setupIndices();
    setTexture(oldBatch->getTexture());
    setupBuffers();
  } else if (!oldBatch) {
    TextureAtlas* atlas = batchNode->getTextureAtlas();
    if (atlas && _quads && _atlasIndex >= 0 &&
        _atlasIndex + _totalParticles <= atlas->getCapacity()) {
      std::memcpy(atlas->getQuads() + _atlasIndex, _quads, kQuadBytes * size_t(_totalParticles));
    }
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
    deleteBuffers();
  }
}

}  // namespace kite
