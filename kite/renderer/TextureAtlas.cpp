/*
 * Keeps quads in a CPU array of _capacity entries and mirrors them into a GL vertex buffer,
 * optionally wrapped in a vertex array object. A second buffer holds indices for indexedQuads()
 * quads. Editing methods work on the CPU array and set _dirty. drawNumberOfQuads uploads from quad
 * 0 to the draw's end when the quads are dirty or the draw reaches past the last upload, then
 * draws. Capacity may exceed MAX_CAPACITY up to MAX_TOTAL_CAPACITY; the 16-bit indices then cover
 * MAX_CAPACITY quads and are reused for each run of that many.
 */
#include "kite/renderer/TextureAtlas.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/renderer/GLExtensions.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/QuadVertexLayout.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

TextureAtlas* TextureAtlas::create(const std::string& file, ssize_t capacity) {
  // On success the atlas is autoreleased for the caller; on failure its only reference is
  // released.
  auto* atlas = new TextureAtlas();
  if (atlas->initWithFile(file, capacity)) {
    atlas->autorelease();
    return atlas;
  }
  atlas->release();
  return nullptr;
}

TextureAtlas* TextureAtlas::createWithTexture(Texture2D* texture, ssize_t capacity) {
  auto* atlas = new TextureAtlas();
  if (atlas->initWithTexture(texture, capacity)) {
    atlas->autorelease();
    return atlas;
  }
  atlas->release();
  return nullptr;
}

TextureAtlas::TextureAtlas() = default;

TextureAtlas::~TextureAtlas() {
  std::free(_quads);
  std::free(_indices);
  if (_buffersMade) {
    // Both buffers are generated together, so one flag guards both deletions; the VAO binding is
    // reset so no deleted name stays bound.
    glDeleteBuffers(2, _buffersVBO);
    if (_VAOname) {
      glext::vertexArrays().deleteVertexArrays(1, &_VAOname);
      GL::bindVAO(0);
    }
  }
  if (_texture) _texture->release();
}

std::string TextureAtlas::getDescription() const {
  return StringUtils::format("<TextureAtlas | totalQuads = %d>", int(_totalQuads));
}

bool TextureAtlas::initWithFile(const std::string& file, ssize_t capacity) {
  TextureCache* cache = Director::getInstance()->getTextureCache();
  Texture2D* texture = cache ? cache->addImage(file) : nullptr;
  if (!texture) {
    log("TextureAtlas: no texture for \"%s\"", loggedText(file).c_str());
    return false;
  }
  return initWithTexture(texture, capacity);
}

bool TextureAtlas::initWithTexture(Texture2D* texture, ssize_t capacity) {
  // Capacity 0 is allowed and leaves both arrays null.
  if (capacity < 0 || capacity > MAX_TOTAL_CAPACITY) {
    log("TextureAtlas: capacity %zd is outside 0 to %zd", capacity, MAX_TOTAL_CAPACITY);
    return false;
  }
  // A second initialisation starts from nothing.
  std::free(_quads);
  std::free(_indices);
  _quads = nullptr;
  _indices = nullptr;

  _totalQuads = 0;
  _capacity = capacity;
  // The texture is retained before allocation and released again if allocation fails.
  setTexture(texture);

  if (capacity > 0) {
    // calloc zeroes every quad, so unused slots start as empty quads.
    _quads = static_cast<V3F_C4B_T2F_Quad*>(std::calloc(size_t(capacity), kQuadBytes));
    _indices = static_cast<GLushort*>(std::calloc(size_t(indexedQuads()), kIndexBytesPerQuad));
    if (!_quads || !_indices) {
      log("TextureAtlas: no memory for %zd quads", capacity);
      std::free(_quads);
      std::free(_indices);
      _quads = nullptr;
      _indices = nullptr;
      _capacity = 0;
      setTexture(nullptr);
      return false;
    }
  }
  // Indices depend only on the quad count, so they are written here and again only on resize.
  setupIndices();

  Renderer* renderer = Director::getInstance()->getRenderer();
  // The renderer's choice is read at init; later draws follow these recorded flags.
  _useVAO = renderer->usesVertexArrayObject();
  _useMapBuffer = renderer->usesBufferMapping();
  if (_useVAO) {
    setupVBOandVAO();
  } else {
    setupVBO();
  }
  _dirty = true;
  return true;
}

// Capacities above MAX_CAPACITY get indices for MAX_CAPACITY quads only, reused for each run when
// drawing.
ssize_t TextureAtlas::indexedQuads() const { return std::min(_capacity, MAX_CAPACITY); }

void TextureAtlas::setupIndices() { fillQuadIndices(_indices, size_t(indexedQuads())); }

void TextureAtlas::setupVBOandVAO() {
  // The buffers and the VAO are generated once per atlas; later calls only re-specify their data.
  if (!_buffersMade) {
    glext::vertexArrays().genVertexArrays(1, &_VAOname);
    glGenBuffers(2, _buffersVBO);
    _buffersMade = true;
  }
  GL::bindVAO(_VAOname);
  glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kQuadBytes * size_t(_capacity)), _quads,
               GL_DYNAMIC_DRAW);
  // The enabled attributes, the pointers set next and the element buffer bound after are all
  // recorded in the VAO.
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORDS);
  setQuadAttributePointers();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kIndexBytesPerQuad * size_t(indexedQuads())),
               _indices, GL_STATIC_DRAW);
  // The VAO is unbound before the element buffer, since unbinding GL_ELEMENT_ARRAY_BUFFER while
  // the VAO is bound would remove it from the VAO.
  GL::bindVAO(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The whole capacity was just uploaded, so draws inside it need no refill until the quads
  // change.
  _uploadedQuads = _capacity;
}

void TextureAtlas::setupVBO() {
  if (!_buffersMade) {
    glGenBuffers(2, _buffersVBO);
    _buffersMade = true;
  }
  mapBuffers();
}

void TextureAtlas::mapBuffers() {
  // Unbinding any VAO first keeps the element-buffer binding below from being recorded into one.
  GL::bindVAO(0);
  glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kQuadBytes * size_t(_capacity)), _quads,
               GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kIndexBytesPerQuad * size_t(indexedQuads())),
               _indices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  _uploadedQuads = _capacity;
}

void TextureAtlas::setTexture(Texture2D* texture) {
  if (texture == _texture) return;
  if (texture) texture->retain();
  if (_texture) _texture->release();
  _texture = texture;
}

V3F_C4B_T2F_Quad* TextureAtlas::getQuads() {
  // The caller may write through the pointer, so the quads are treated as changed and the next
  // draw re-uploads.
  _dirty = true;
  return _quads;
}

bool TextureAtlas::checkRange(ssize_t index, ssize_t amount, ssize_t limit,
                              const char* operation) const {
  // Comparing amount with limit - index avoids forming index + amount. With limit 4, index 3 and
  // amount 2, 2 > 4 - 3, so the range is refused and logged.
  if (index >= 0 && amount >= 0 && index <= limit && amount <= limit - index) return true;
  log("TextureAtlas::%s: index %zd and amount %zd outside 0 to %zd (%zd quads used, capacity "
      "%zd)",
      operation, index, amount, limit, _totalQuads, _capacity);
  return false;
}

void TextureAtlas::updateQuad(V3F_C4B_T2F_Quad* quad, ssize_t index) {
  if (!quad || !checkRange(index, 1, _capacity, "updateQuad")) return;
  // The index may lie past the used quads; the count grows to cover it, and any quads in between
  // keep their old contents.
  _totalQuads = std::max(index + 1, _totalQuads);
  _quads[index] = *quad;
  _dirty = true;
}

void TextureAtlas::insertQuad(V3F_C4B_T2F_Quad* quad, ssize_t index) {
  // The first check needs a free slot; the second lets index equal _totalQuads, which appends.
  if (!quad || !checkRange(_totalQuads, 1, _capacity, "insertQuad") ||
      !checkRange(index, 0, _totalQuads, "insertQuad")) {
    return;
  }
  const ssize_t moved = _totalQuads - index;
  ++_totalQuads;
  // With 5 quads and index 2, quads 2 to 4 move to 3 to 5 before the new one is written at 2.
  if (moved > 0) std::memmove(&_quads[index + 1], &_quads[index], kQuadBytes * size_t(moved));
  _quads[index] = *quad;
  _dirty = true;
}

void TextureAtlas::removeQuadAtIndex(ssize_t index) { removeQuadsAtIndex(index, 1); }

void TextureAtlas::removeQuadsAtIndex(ssize_t index, ssize_t amount) {
  if (!checkRange(index, amount, _totalQuads, "removeQuadsAtIndex")) return;
  // Quads after the removed run close the gap: with 10 quads, removing 2 at index 3 moves quads 5
  // to 9 down to 3 to 7.
  const ssize_t after = _totalQuads - index - amount;
  _totalQuads -= amount;
  if (after > 0) {
    std::memmove(&_quads[index], &_quads[index + amount], kQuadBytes * size_t(after));
  }
  _dirty = true;
}

void TextureAtlas::increaseTotalQuadsWith(ssize_t amount) {
  // Only the count changes; the quads taken into use keep whatever the array holds.
  if (!checkRange(_totalQuads, amount, _capacity, "increaseTotalQuadsWith")) return;
  _totalQuads += amount;
}

void TextureAtlas::moveQuadsFromIndex(ssize_t oldIndex, ssize_t amount, ssize_t newIndex) {
  if (!checkRange(oldIndex, amount, _totalQuads, "moveQuadsFromIndex") ||
      !checkRange(newIndex, amount, _totalQuads, "moveQuadsFromIndex")) {
    return;
  }
  if (oldIndex == newIndex || amount == 0) return;
  // The run is copied aside because the shift below overwrites its slots. Moving 2 quads from 2 to
  // 5 among 8 shifts quads 4 to 6 down to 2 to 4 and writes the run at 5 and 6, giving q0 q1 q4 q5
  // q6 q2 q3 q7.
  const std::vector<V3F_C4B_T2F_Quad> run(&_quads[oldIndex], &_quads[oldIndex + amount]);
  if (newIndex < oldIndex) {
    std::memmove(&_quads[newIndex + amount], &_quads[newIndex],
                 kQuadBytes * size_t(oldIndex - newIndex));
  } else {
    std::memmove(&_quads[oldIndex], &_quads[oldIndex + amount],
                 kQuadBytes * size_t(newIndex - oldIndex));
  }
  std::memcpy(&_quads[newIndex], run.data(), kQuadBytes * size_t(amount));
  _dirty = true;
}

void TextureAtlas::moveQuadsFromIndex(ssize_t index, ssize_t newIndex) {
  if (!checkRange(index, 0, _totalQuads, "moveQuadsFromIndex")) return;
  // Moves every quad from index to the end so they start at newIndex, which must fit within
  // capacity; memmove allows the ranges to overlap. _totalQuads and _dirty are left as they are.
  const ssize_t amount = _totalQuads - index;
  if (!checkRange(newIndex, amount, _capacity, "moveQuadsFromIndex")) return;
  if (amount > 0) std::memmove(&_quads[newIndex], &_quads[index], kQuadBytes * size_t(amount));
}

void TextureAtlas::fillWithEmptyQuadsFromIndex(ssize_t index, ssize_t amount) {
  if (!checkRange(index, amount, _capacity, "fillWithEmptyQuadsFromIndex")) return;
  // Value-initialised quads are all zero.
  if (amount > 0) std::fill_n(&_quads[index], amount, V3F_C4B_T2F_Quad{});
}

bool TextureAtlas::resizeCapacity(ssize_t newCapacity) {
  if (newCapacity < 0 || newCapacity > MAX_TOTAL_CAPACITY) {
    log("TextureAtlas: capacity %zd is outside 0 to %zd", newCapacity, MAX_TOTAL_CAPACITY);
    return false;
  }
  if (newCapacity == _capacity) return true;

  const ssize_t oldCapacity = _capacity;
  // Shrinking drops the quads past the new capacity.
  _totalQuads = std::min(_totalQuads, newCapacity);
  _capacity = newCapacity;

  bool ok = true;
  if (newCapacity == 0) {
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
  } else {
    auto* quads =
        static_cast<V3F_C4B_T2F_Quad*>(std::realloc(_quads, kQuadBytes * size_t(newCapacity)));
    // realloc leaves the old block in place on failure, so a pointer is replaced only on success
    // and the failure path below can still free it.
    if (quads) _quads = quads;
    auto* indices = static_cast<GLushort*>(
        std::realloc(_indices, kIndexBytesPerQuad * size_t(std::min(newCapacity, MAX_CAPACITY))));
    if (indices) _indices = indices;
    ok = quads && indices;
    if (ok && newCapacity > oldCapacity) {
      // Growth zeroes the new slots, as calloc does in initWithTexture.
      std::fill_n(&_quads[oldCapacity], newCapacity - oldCapacity, V3F_C4B_T2F_Quad{});
    }
  }

  // Any allocation failure leaves an empty atlas with capacity 0, and the GL buffers are re-sent
  // at size 0 to match.
  if (!ok) {
    log("TextureAtlas: no memory for %zd quads", newCapacity);
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
    _totalQuads = 0;
    _capacity = 0;
    if (_buffersMade) mapBuffers();
    return false;
  }

  setupIndices();
  // The GL buffer sizes follow the new capacity.
  if (_buffersMade) mapBuffers();
  _dirty = true;
  return true;
}

void TextureAtlas::drawQuads() { drawNumberOfQuads(_totalQuads, 0); }

void TextureAtlas::drawNumberOfQuads(ssize_t numberOfQuads, ssize_t start) {
  if (numberOfQuads <= 0 || !_buffersMade) return;
  // Never past the quads the buffers hold.
  if (start < 0 || start >= _capacity) return;
  // Draws are clamped to the capacity: with capacity 100, start 90 and 20 quads asked, 10 are
  // drawn.
  numberOfQuads = std::min(numberOfQuads, _capacity - start);
  const ssize_t end = start + numberOfQuads;

  // Texture name 0 is bound when the atlas has no texture.
  GL::bindTexture2D(_texture ? _texture->getName() : 0);

  // The buffer holds the quads up to `_uploadedQuads`; it is refilled from quad 0 when
  // the quads changed or the draw reaches past it.
  const bool refill = _dirty || end > _uploadedQuads;
  // One draw call per run of MAX_CAPACITY quads: the run's first quad is vertex 0 for the
  // 16-bit indices, so each run after the first moves the attribute pointers.
  const bool oneRun = end <= MAX_CAPACITY;
  ssize_t runs = 0;
  const auto drawRuns = [&] {
    for (ssize_t first = start; first < end; ++runs) {
      // Each run covers quads first to runEnd inside one block of MAX_CAPACITY. With M for
      // MAX_CAPACITY, start M - 2 and end M + 3, the first run draws 2 quads from offset M - 2
      // with base 0. The second draws 3 quads from offset 0 with the pointers moved to base M.
      const ssize_t runBase = first / MAX_CAPACITY * MAX_CAPACITY;
      const ssize_t runEnd = std::min(end, runBase + MAX_CAPACITY);
      if (!oneRun) setQuadAttributePointers(runBase);
      // Six indices per quad; the last argument is a byte offset into the bound index buffer.
      glDrawElements(GL_TRIANGLES, GLsizei((runEnd - first) * 6), GL_UNSIGNED_SHORT,
                     reinterpret_cast<const GLvoid*>(size_t(first - runBase) * kIndexBytesPerQuad));
      first = runEnd;
    }
  };

  if (_useVAO) {
    if (refill) {
      // Only quads 0 to end are sent, so _uploadedQuads records end.
      const auto bytes = GLsizeiptr(kQuadBytes * size_t(end));
      glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
      bool uploaded = false;
      if (_useMapBuffer) {
        // Re-specifying with null data gives fresh storage before mapping. A failed map, or an
        // unmap that does not return GL_TRUE, falls back to a plain glBufferData below.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        void* mapped = glext::mapBuffer().mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
        if (mapped) {
          std::memcpy(mapped, _quads, size_t(bytes));
          uploaded = glext::mapBuffer().unmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
        }
      }
      if (!uploaded) glBufferData(GL_ARRAY_BUFFER, bytes, _quads, GL_DYNAMIC_DRAW);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      _uploadedQuads = end;
      _dirty = false;
    }
    GL::bindVAO(_VAOname);
    // The array buffer is bound so setQuadAttributePointers can point into it for each run.
    if (!oneRun) glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    drawRuns();
    if (!oneRun) {
      setQuadAttributePointers();  // the vertex array object keeps them for the next draw
      glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    GL::bindVAO(0);
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    if (refill) {
      // mapBuffers sized this buffer for the whole capacity, so a partial update from offset 0
      // fits.
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(kQuadBytes * size_t(end)), _quads);
      _uploadedQuads = end;
      _dirty = false;
    }
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    setQuadAttributePointers();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    drawRuns();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }

  Renderer* renderer = Director::getInstance()->getRenderer();
  // Counts one batch per draw call and six vertices per quad drawn.
  renderer->addDrawnBatches(size_t(runs));
  renderer->addDrawnVertices(size_t(numberOfQuads * 6));
}

}  // namespace kite
